// Replays the ticket fuzzer's corpus: damaged ticket files and WSAA answers, at clocks around
// their expirations, must end the access-ticket check without a fault the check does not expect,
// ask WSAA again only when the user says Yes (or once more for the newer service id, after WSAA
// refused the older one as not authorized), and use only the token and sign of the ticket that
// stays stored, or of WSAA's answer when the ticket it holds could not be stored. Each input is
// read as the fuzzer reads it (fuzz/ticket_input.h); WSAA's last answer is repeated.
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
#include "fuzz/ticket_input.h"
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
    const std::string bytes = Slurp(entry.path().string());
    const std::optional<fuzz::TicketInput> input = fuzz::DecodeTicketInput(bytes);
    if (!input) continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<std::string_view>& pieces = input->answers;
    const std::string ticket(input->ticket);

    test::TempDir dir;
    const std::string cuit = input->mismatched_key() ? "20999999999" : "20123456786";
    Spit(cuit + "_test.crt", Slurp(pki.user_cert));
    Spit(cuit + "_test.key", Slurp(input->mismatched_key() ? pki.other_key : pki.user_key));

    test::TestRun test_run(input->YesNoAnswers());
    test_run.clock.Set(fuzz::TicketClockMillis(input->clock_choice()));
    test_run.http.set_create_fails(input->no_request());
    // Enough answers for every call the check may make: one of its own, one more for the newer
    // service id and one per Yes.
    constexpr size_t kScripted = 10;
    for (size_t i = 0; i < kScripted && !pieces.empty(); ++i) {
      const std::string piece(pieces[std::min(i, pieces.size() - 1)]);
      if (piece == "!") {
        test_run.http.FailSend();
      } else {
        test_run.http.Reply(piece);
      }
    }
    test_run.params.debug = input->debug();
    test_run.params.pfx_file = "absent.p12";
    test_run.params.output_folder = input->missing_folder() ? "missing/" : "";
    const std::string& folder = test_run.params.output_folder;
    const std::string ticket_file = TicketFileName(folder, cuit, Environment::kHomologation, kDefaultService);
    if (!input->without_ticket_file() && !input->missing_folder()) Spit(ticket_file, ticket);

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
      EXPECT_TRUE(input->no_request());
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
    const std::string last = calls == 0 || pieces.empty() || calls > kScripted
                                 ? ""
                                 : std::string(pieces[std::min(calls, pieces.size()) - 1]);
    if (outcome.unreachable) {
      EXPECT_FALSE(outcome.ticket);
      EXPECT_EQ(last, "!");
    }
    if (outcome.ticket) {
      const std::string in_use = TicketFileName(folder, cuit, Environment::kHomologation, outcome.ticket->service);
      const bool unstored = transcript.find("\tNO SE PUDO GRABAR " + in_use + "\n") != std::string::npos;
      EXPECT_TRUE(unstored || !input->missing_folder()) << transcript;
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
