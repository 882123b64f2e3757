/*
 * Supplies the end-to-end tests with simulators, one fault-free reference run and work folders
 * built from that run's files. GetReference() runs the program once against Sim() and keeps the
 * ticket, PEM files and CSV results. PrepareFolder() copies the ticket as it is or has
 * TicketExpiringAt() rewrite its expiration. Times here are epoch milliseconds already shifted to
 * UTC-3, so they must not be mixed with plain UTC ones.
 */
#include "e2e/e2e_common.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

namespace vorn::test::e2e {
namespace {

constexpr std::int64_t kHourMs = 3600000;
constexpr std::int64_t kArgentinaOffsetMs = -3 * kHourMs;  // UTC-3 all year round

// WSAA's form: 2024-05-10T22:20:00.123-03:00.
std::string ExpirationText(std::int64_t argentina_millis) {
  const std::time_t seconds = static_cast<std::time_t>(argentina_millis / 1000);
  std::tm t{};
  ::gmtime_r(&seconds, &t);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d-03:00", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(argentina_millis % 1000));
  return text;
}

// An expiration that the program renews early: later than now, within ten minutes, and in the
// same clock hour (an expiration in the next hour counts as far away). Close to the end of an hour
// the test waits for the next one, so the run still finds the ticket unexpired.
std::int64_t RenewableExpiration() {
  std::int64_t now = ArgentinaNowMillis();
  // One second before the next clock hour. The shift is a whole number of hours, so the remainder
  // is the same as in UTC.
  std::int64_t hour_end = now - now % kHourMs + kHourMs - 1000;
  // At 22:59:30 only 29 seconds remain to 22:59:59, so it sleeps 32 seconds and goes on at about
  // 23:00:02. A caller can therefore block for up to 43 seconds.
  if (hour_end - now < 40000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(hour_end - now + 3000));
    now = ArgentinaNowMillis();
    hour_end = now - now % kHourMs + kHourMs - 1000;
  }
  // At 22:20:00 this gives 22:25:00; at 22:57:00 the cap gives 22:59:59 instead of 23:02:00.
  return std::min(now + 5 * 60000, hour_end);
}

}  // namespace

std::int64_t ArgentinaNowMillis() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + kArgentinaOffsetMs;
}

std::string QueryLine() { return std::string("0,,certif.pfx,N,N,N,") + kDemoTaxpayerCuit; }
std::string TicketName() { return std::string("vorna5_") + kDemoUserCuit + "_test.tkt"; }
std::string CertName() { return std::string(kDemoUserCuit) + "_test.crt"; }
std::string KeyName() { return std::string(kDemoUserCuit) + "_test.key"; }

SimHarness& Sim() {
  static SimHarness sim({"--already-window", "-1"});
  return sim;
}

SimHarness& UntrustedSim() {
  static SimHarness sim(
      {"--cert", GetDemoCerts().other_server_cert, "--key", GetDemoCerts().other_server_key, "--already-window", "-1"});
  return sim;
}

// env is taken by value, so the caller's list stays unchanged.
EnvList With(EnvList env, const std::string& key, const std::string& value) {
  for (auto& [k, v] : env) {
    if (k == key) {
      v = value;
      return env;
    }
  }
  env.emplace_back(key, value);
  return env;
}

const Reference& GetReference() {
  // The static makes the run happen on the first call only, and a failure is kept as well: later
  // callers get the same error without a retry.
  static const Reference reference = [] {
    Reference r;
    if (::access(ProgramPath().c_str(), X_OK) != 0) {
      r.error = ProgramPath() + " is not built";
      return r;
    }
    SimHarness& sim = Sim();
    if (!sim.ok()) {
      r.error = sim.error();
      return r;
    }
    // The first call also resets the shared simulator, so set faults on Sim() after it, not
    // before.
    sim.Reset();
    TempDir dir(false);
    Spit(dir.file("certif.pfx"), Slurp(sim.certs().user_nopass_pfx));
    const ProgramRun run = RunProgram({QueryLine()}, dir.path(), sim.ProgramEnvironment());
    r.ticket = Slurp(dir.file(TicketName()));
    r.cert = Slurp(dir.file(CertName()));
    r.key = Slurp(dir.file(KeyName()));
    r.record_csv = Slurp(dir.file("vorncuit.csv"));
    r.tax_csv = Slurp(dir.file("vorncuitimp.csv"));
    const std::vector<std::string> boxes = Lines(run.ui_log);
    // QueryLine() is not silent, so a good run shows exactly one box, the data box.
    if (run.exit_status != 0 || boxes.size() != 1 || r.ticket.empty() || r.record_csv.empty()) {
      r.error = "the fault-free run failed: " + run.ui_log + run.output;
      return r;
    }
    r.data_box = boxes[0];
    return r;
  }();
  return reference;
}

std::string TicketExpiringAt(std::int64_t argentina_millis) {
  std::string ticket = GetReference().ticket;
  const std::string open = "<expirationTime>";
  const size_t begin = ticket.find(open);
  const size_t end = ticket.find("</expirationTime>");
  // A ticket without both tags, such as the empty one of a failed reference run, comes back
  // unchanged.
  if (begin == std::string::npos || end == std::string::npos) return ticket;
  return ticket.replace(begin + open.size(), end - begin - open.size(), ExpirationText(argentina_millis));
}

std::string PrepareFolder(const std::string& folder, Ticket ticket) {
  const Reference& ref = GetReference();
  std::filesystem::create_directories(folder);
  // Written before the PEM files, which must not be older than it.
  Spit(folder + "/certif.pfx", Slurp(GetDemoCerts().user_nopass_pfx));
  Spit(folder + "/" + CertName(), ref.cert);
  Spit(folder + "/" + KeyName(), ref.key);
  std::string bytes;
  switch (ticket) {
    // Returns before the write below, so not even an empty ticket file appears.
    case Ticket::kNone: return bytes;
    case Ticket::kValid: bytes = ref.ticket; break;
    case Ticket::kRenewable: bytes = TicketExpiringAt(RenewableExpiration()); break;
    case Ticket::kExpired: bytes = TicketExpiringAt(ArgentinaNowMillis() - 24 * kHourMs); break;
  }
  Spit(folder + "/" + TicketName(), bytes);
  return bytes;
}

// "a\r\n\nb\n" gives "a", "" and "b": blank lines are kept, a final line end adds none, and empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

void SimFolderTest::SetUp() {
  if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
  if (!sim_.ok()) GTEST_SKIP() << sim_.error();
  ASSERT_TRUE(sim_.Reset());
  ASSERT_TRUE(sim_.Configure("already_window=-1"));
  Spit(dir_.file("certif.pfx"), Slurp(sim_.certs().user_nopass_pfx));
}

}  // namespace vorn::test::e2e
