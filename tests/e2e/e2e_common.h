// What the end-to-end reliability, crash and secrets tests share: the simulators they run against,
// a fault-free reference run, and work folders prepared with a given access ticket.
#ifndef VORN_TESTS_E2E_E2E_COMMON_H_
#define VORN_TESTS_E2E_E2E_COMMON_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test::e2e {

inline constexpr const char* kTitle = "VORNPADRON 2.0 20200922";

// The query line of the runs: homologation, certif.pfx, not silent, the simulator's taxpayer.
std::string QueryLine();
// "vorna5_<demo user CUIT>_test.tkt".
std::string TicketName();
// Certificate and key PEM names for the demo user in homologation.
std::string CertName();
std::string KeyName();

// The simulator of these tests: it grants a ticket whenever asked (a delayed answer that arrives
// after the test moved on must not make it refuse the next request as already authenticated).
SimHarness& Sim();
// A simulator whose TLS certificate comes from a CA that vornpadron does not trust.
SimHarness& UntrustedSim();

// env with key set to value (replaced, not added twice).
EnvList With(EnvList env, const std::string& key, const std::string& value);

// A fault-free run in a fresh folder, made once per test process: its files are the reference
// for the runs that follow.
struct Reference {
  std::string error;  // why it could not be made
  std::string ticket, cert, key;
  std::string record_csv, tax_csv;
  std::string data_box;  // the transcript line of the data box
};
const Reference& GetReference();

enum class Ticket {
  kNone,       // no ticket file
  kValid,      // the reference ticket: hours left
  kRenewable,  // still valid, but inside the last ten minutes of its clock hour: renewed early
  kExpired,    // expired yesterday
};

// Fills folder with certif.pfx (no password), the PEM files of the reference (newer than the
// PKCS#12 file, so nothing is extracted) and the ticket file that `ticket` says. The ticket
// file's bytes, empty for kNone.
std::string PrepareFolder(const std::string& folder, Ticket ticket);

// Now as Argentina's wall clock reads it (UTC-3), in milliseconds since the epoch.
std::int64_t ArgentinaNowMillis();

// The reference ticket with its expiration set to the given Argentina time, written as WSAA
// writes it (2024-05-10T22:20:00.123-03:00).
std::string TicketExpiringAt(std::int64_t argentina_millis);

// Lines of a dialog transcript or an error file (LF or CR LF ends), without their ends.
std::vector<std::string> Lines(const std::string& text);

// The real program against the shared simulator (reset, a ticket whenever asked), run in a fresh
// folder that holds the demo user's certif.pfx without a password. Skipped when the program or
// the simulator is missing.
class SimFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;

  SimHarness& sim_ = SimHarness::Shared();
  TempDir dir_{false};
};

}  // namespace vorn::test::e2e

#endif  // VORN_TESTS_E2E_E2E_COMMON_H_
