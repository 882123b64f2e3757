/*
 * Follows a private work folder from creation under TMPDIR to removal with its contents. Each test
 * points TMPDIR at a temporary folder of its own, so the folders made stay inside it. Creation is
 * checked for place, owner and mode, and for its result when the parent is missing; removal is
 * checked against links that lead outside.
 */
#include "platform/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::Slurp;
using test::Spit;
using test::TempDir;

TEST(WorkFolderTest, EachFolderIsNewOwnerOnlyAndRecognisable) {
  TempDir dir;
  // Relative here but absolute in the next line: the test relies on dir being the current folder.
  fs::create_directory("tmp");
  ScopedEnv tmpdir("TMPDIR", dir.path() + "/tmp/");
  EXPECT_EQ(WorkFolderParent(), dir.path() + "/tmp");
  const mode_t previous = ::umask(0);  // the folder is private whatever the umask lets through
  const std::string first = MakePrivateWorkFolder();
  const std::string second = MakePrivateWorkFolder();
  ::umask(previous);
  for (const std::string& folder : {first, second}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(folder.rfind(dir.path() + "/tmp/vornpadron-work-", 0), 0u);
    // The closing slash lets file names be appended directly, as the removal test does with
    // "tempcrt.pem".
    EXPECT_EQ(folder.back(), '/');
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
  EXPECT_NE(first, second);
}

TEST(WorkFolderTest, NoFolderWhereTheTemporaryFolderIsMissing) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path() + "/missing");
  EXPECT_EQ(MakePrivateWorkFolder(), "");
}

// What a link inside points to is not the run's: the link goes, its target stays.
TEST(WorkFolderTest, RemovalTakesEverythingInsideButNothingALinkPointsTo) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path());
  const std::string folder = MakePrivateWorkFolder();
  ASSERT_NE(folder, "");
  fs::create_directories("outside/kept");
  Spit("outside/kept/file", "kept");
  fs::create_directories(folder + "a/b");
  Spit(folder + "tempcrt.pem", "key");
  Spit(folder + "a/b/deep", "x");
  // A removal that followed this link would delete outside/kept/file, which the Slurp below would
  // then miss.
  fs::create_directory_symlink(dir.path() + "/outside/kept", folder + "to-folder");
  fs::create_symlink(dir.path() + "/outside/kept/file", folder + "to-file");
  EXPECT_TRUE(RemoveFolderTree(folder));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(Slurp("outside/kept/file"), "kept");
  EXPECT_TRUE(RemoveFolderTree(folder));  // already gone
}

}  // namespace
}  // namespace vorn
