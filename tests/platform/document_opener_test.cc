/*
 * Checks how a document is handed to the system's opener, xdg-open, by putting a script of that
 * name first in PATH. The script notes its arguments in a file, from which the test learns what
 * was passed.
 */
#include "platform/document_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// getenv gives null for an unset variable, and a string must not be built from null.
std::string CurrentPath() { return std::getenv("PATH") ? std::getenv("PATH") : ""; }

TEST(DocumentOpenerTest, HandsThePathOverAsOneArgumentAndDoesNotWait) {
  test::TempDir dir;
  ::mkdir("bin", 0755);
  // A slow opener that records its arguments one per line.
  test::Spit("bin/xdg-open",
             "#!/bin/sh\nsleep 1\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
  ::chmod("bin/xdg-open", 0755);
  // The old PATH stays behind the new folder because the script itself needs sleep and mv.
  test::ScopedEnv path("PATH", dir.path() + "/bin:" + CurrentPath());

  const std::string pdf = "salida con blancos/constancia_20111111112.pdf; touch hacked";
  auto start = steady_clock::now();
  SystemDocumentOpener().Open(pdf);
  // The script sleeps for a second, so returning within 800 ms shows that Open did not wait for
  // it.
  EXPECT_LT(steady_clock::now() - start, milliseconds(800));

  std::string args;
  // Waits up to about five seconds. The script renames its finished file into place, so a
  // half-written list is not read.
  for (int i = 0; i < 100 && args.empty(); ++i) {
    std::this_thread::sleep_for(milliseconds(50));
    args = test::Slurp("bin/xdg-open.args");
  }
  EXPECT_EQ(args, pdf + "\n");
  // A shell reading the path as a command would have run what follows the semicolon and created
  // this file.
  EXPECT_FALSE(FileExists("hacked"));
}

TEST(DocumentOpenerTest, MissingOpenerIsIgnored) {
  test::TempDir dir;
  // PATH holds just an empty folder, so no opener can be found.
  test::ScopedEnv path("PATH", dir.path());
  SystemDocumentOpener().Open("constancia_20111111112.pdf");  // returns quietly
}

}  // namespace
}  // namespace vorn
