// Replays the ticket fuzzer's corpus: damaged ticket files and WSAA answers, at clocks around
// their expirations, must end the access-ticket check without a fault the check does not expect,
// ask WSAA again only when the user says Yes (or once more for the newer service id, after WSAA
// refused the older one as not authorized), and use only the token and sign of the ticket that
// stays stored, or of WSAA's answer when the ticket it holds could not be stored. Input layout:
// byte 0 switches (0x01 debug, 0x02 no ticket file, 0x1C the clock, 0x20 no request can be made,
// 0x40 a key that does not match the certificate, 0x80 a ticket folder that does not exist),
// byte 1 the yes/no answers (lowest bit first), then NUL-separated pieces: the ticket file, then
// WSAA's answers, the last one repeated, "!" a transport failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "auth/obtain_ticket.h"
#include "auth/ticket_file.h"
#include "common/fault.h"
#include "common/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "report/run.h"
#include "soap/flatten_answer.h"
#include "soap/soap_calls.h"
#include "support/fake_clock.h"
#include "support/fake_http.h"
#include "support/pki.h"
#include "support/signed_tra.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace vorn {
namespace {

using test::LocalMillis;
using test::Slurp;
using test::Spit;

std::int64_t ClockChoice(int choice) {
  switch (choice) {
    case 0: return LocalMillis(2024, 5, 10, 9, 0, 0, 0);
    case 1: return LocalMillis(2024, 5, 10, 10, 20, 0, 0);
    case 2: return LocalMillis(2024, 5, 10, 10, 19, 59, 999);
    case 3: return LocalMillis(2024, 5, 10, 10, 52, 0, 0);
    case 4: return LocalMillis(2024, 5, 10, 11, 0, 30, 0);
    case 5: return LocalMillis(2024, 5, 10, 20, 55, 0, 0);
    case 6: return LocalMillis(2024, 5, 10, 23, 59, 59, 999);
    default: return LocalMillis(2024, 5, 11, 9, 0, 0, 0);
  }
}

std::string FirstValue(const PairList& pairs, std::string_view name) {
  for (const Pair& pair : pairs)
    if (pair.name == name) return std::string(pair.value);
  return "(none)";
}

// The fake WSAA of a test run, noting the service id each request that reached it asked for.
class ServiceLog final : public HttpClient {
 public:
  explicit ServiceLog(test::FakeHttp& http) : http_(http) {}

  HttpOutcome Exchange(const HttpExchange& exchange) override {
    const size_t before = http_.requests().size();
    HttpOutcome outcome = http_.Exchange(exchange);
    if (http_.requests().size() > before) {
      services_.push_back(test::ServiceIn(test::SignedTraOf(exchange.body)));
    }
    return outcome;
  }

  const std::vector<std::string>& services() const { return services_; }

 private:
  test::FakeHttp& http_;
  std::vector<std::string> services_;
};

// A WSAA answer as the loginCms call hands it to the check.
std::string AsReceived(const std::string& answer) {
  test::TestRun replay;
  replay.http.Reply(answer);
  return CallLoginCms(replay.run(), "", "").answer;
}

TEST(TicketCorpusTest, EveryCorpusTicketEndsTheCheckCleanly) {
  ASSERT_TRUE(SetProcessTimeZone("America/Argentina/Buenos_Aires"));
  const auto& pki = test::TestPki();
  const std::filesystem::path corpus = std::filesystem::path(VORN_SOURCE_DIR) / "fuzz/corpus/ticket";
  size_t files = 0, usable_runs = 0, wsaa_calls = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string input = Slurp(entry.path().string());
    if (input.size() < 2) continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const unsigned switches = static_cast<unsigned char>(input[0]);
    const unsigned yes_bits = static_cast<unsigned char>(input[1]);
    std::vector<std::string> pieces;
    const std::string rest = input.substr(2);
    for (size_t start = 0; start <= rest.size();) {
      const size_t nul = std::min(rest.find('\0', start), rest.size());
      pieces.push_back(rest.substr(start, nul - start));
      start = nul + 1;
    }
    const std::string ticket = pieces.front();
    pieces.erase(pieces.begin());

    test::TempDir dir;
    const std::string cuit = (switches & 0x40) ? "20999999999" : "20123456786";
    Spit(cuit + "_test.crt", Slurp(pki.user_cert));
    Spit(cuit + "_test.key", Slurp((switches & 0x40) ? pki.other_key : pki.user_key));

    std::string answers;
    for (int i = 0; i < 8; ++i) answers += std::string(i ? "," : "") + ((yes_bits >> i) & 1 ? "yes" : "no");
    test::TestRun test_run(answers);
    test_run.clock.Set(ClockChoice((switches >> 2) & 7));
    test_run.http.set_create_fails(switches & 0x20);
    // Enough answers for every call the check may make: one of its own, one more for the newer
    // service id and one per Yes.
    constexpr size_t kScripted = 10;
    for (size_t i = 0; i < kScripted && !pieces.empty(); ++i) {
      const std::string& piece = pieces[std::min(i, pieces.size() - 1)];
      if (piece == "!") {
        test_run.http.FailSend();
      } else {
        test_run.http.Reply(piece);
      }
    }
    test_run.params.debug = switches & 0x01;
    test_run.params.pfx_file = "absent.p12";
    test_run.params.output_folder = (switches & 0x80) ? "missing/" : "";
    const std::string& folder = test_run.params.output_folder;
    const std::string ticket_file = TicketFileName(folder, cuit, Environment::kHomologation, kDefaultService);
    if (!(switches & 0x02) && !(switches & 0x80)) Spit(ticket_file, ticket);

    ServiceLog wsaa(test_run.http);
    // Inside a test body Run names GoogleTest's member function.
    const vorn::Run& made = test_run.run();
    Services services = made.services;
    services.http = &wsaa;
    const vorn::Run run{made.params, services, made.report};

    TicketOutcome outcome;
    try {
      outcome = ObtainTicket(run, cuit);
    } catch (const FaultError& error) {  // no request could be made at all, after its box
      EXPECT_TRUE(error.fault().reported);
      EXPECT_TRUE(switches & 0x20);
    }

    const std::string& transcript = test_run.transcript();
    size_t yes_given = 0;
    for (size_t at = transcript.find("\tyes\n"); at != std::string::npos; at = transcript.find("\tyes\n", at + 1))
      ++yes_given;
    const std::vector<std::string>& asked = wsaa.services();
    const size_t calls = asked.size();
    ASSERT_EQ(calls, test_run.http.requests().size());
    // The newer id is asked for only after the older one, and the check never turns back.
    const auto first_newer = std::find(asked.begin(), asked.end(), kNewerService);
    const bool newer_asked = first_newer != asked.end();
    EXPECT_EQ(std::count(first_newer, asked.end(), kDefaultService), 0) << transcript;
    EXPECT_LE(calls, 1 + yes_given + newer_asked) << transcript;
    // What the last request that reached WSAA brought.
    const std::string last =
        calls == 0 || pieces.empty() || calls > kScripted ? "" : pieces[std::min(calls, pieces.size()) - 1];
    if (outcome.unreachable) {
      EXPECT_FALSE(outcome.ticket);
      EXPECT_EQ(last, "!");
    }
    if (outcome.ticket) {
      const std::string in_use = TicketFileName(folder, cuit, Environment::kHomologation, outcome.ticket->service);
      const bool unstored = transcript.find("\tNO SE PUDO GRABAR " + in_use + "\n") != std::string::npos;
      EXPECT_TRUE(unstored || !(switches & 0x80)) << transcript;
      if (unstored) {
        EXPECT_TRUE(calls > 0 && last != "!");
      }
      const PairList pairs =
          FlattenAnswer(unstored ? AsReceived(last) : ReadFileWithEndByte(in_use), AnswerFilter::kTicket);
      EXPECT_EQ(outcome.ticket->token, FirstValue(pairs, "TOKEN"));
      EXPECT_EQ(outcome.ticket->sign, FirstValue(pairs, "SIGN"));
    }
    usable_runs += outcome.ticket.has_value();
    wsaa_calls += calls;
  }
  EXPECT_GT(files, 10u);
  // The corpus reaches both a usable ticket and WSAA.
  EXPECT_GT(usable_runs, 0u);
  EXPECT_GT(wsaa_calls, 0u);
}

}  // namespace
}  // namespace vorn
