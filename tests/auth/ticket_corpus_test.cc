// Replays the ticket fuzzer's corpus: damaged ticket files and WSAA answers, at clocks around
// their expirations, must end the access-ticket check without a fault the check does not expect,
// ask WSAA again only when the user says Yes, and use only the token and sign of the ticket that
// stays stored. Input layout: byte 0 switches (0x01 debug, 0x02 no ticket file, 0x1C the clock,
// 0x20 no request object, 0x40 a key that does not match the certificate, 0x80 a ticket folder
// that does not exist), byte 1 the yes/no answers (lowest bit first), then NUL-separated pieces:
// the ticket file, then WSAA's answers, the last one repeated, "!" a transport failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "auth/obtain_ticket.h"
#include "common/fault.h"
#include "platform/files.h"
#include "common/run_context.h"
#include "common/settings.h"
#include "platform/clock.h"
#include "platform/dialogs_script.h"
#include "soap/flatten_answer.h"
#include "support/fake_clock.h"
#include "support/fake_http.h"
#include "support/pki.h"
#include "support/temp_dir.h"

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

TEST(TicketCorpusTest, EveryCorpusTicketEndsTheCheckCleanly) {
  ASSERT_TRUE(SetProcessTimeZone("America/Argentina/Buenos_Aires"));
  ::unsetenv("SOLICITARTKT");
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
    ScriptDialogs dialogs(answers, "");
    test::FakeClock clock(ClockChoice((switches >> 2) & 7));
    test::FakeHttp http;
    http.set_create_fails(switches & 0x20);
    // Enough answers for every call the check may make: one of its own and one per Yes.
    for (size_t i = 0; i < 10 && !pieces.empty(); ++i) {
      const std::string& piece = pieces[std::min(i, pieces.size() - 1)];
      if (piece == "!") {
        http.FailSend();
      } else {
        http.Reply(piece);
      }
    }
    Settings settings;

    RunContext ctx;
    ctx.services = {&dialogs, &clock, &http, &settings};
    ctx.CVERSION = "VORNPADRON 2.0 20200922";
    ctx.LDEBUG = switches & 0x01;
    ctx.CTIPOSERVIDOR = "H";
    ctx.CFILEERROR = "vorncuiterro.txt";
    ctx.CCERTIFICADO = "absent.p12";
    ctx.CPATHOUT = (switches & 0x80) ? "missing/" : "";
    ctx.represented_cuit = cuit;
    const std::string ticket_file = ctx.CPATHOUT + "vorna5_" + cuit + "_test.tkt";
    if (!(switches & 0x02) && !(switches & 0x80)) Spit(ticket_file, ticket);

    bool usable = false;
    try {
      usable = ObtainTicket(ctx, cuit, "H");
    } catch (const FaultError&) {  // a transport failure on a request the check cannot do without
    } catch (const EndRun&) {      // no request object
    }

    const std::string& transcript = dialogs.transcript();
    size_t yes_given = 0;
    for (size_t at = transcript.find("\tyes\n"); at != std::string::npos; at = transcript.find("\tyes\n", at + 1))
      ++yes_given;
    EXPECT_LE(http.requests().size(), 1 + yes_given) << transcript;
    if (usable) {
      const PairList pairs = FlattenAnswer(ctx, ReadWholeFile(ticket_file), "TA");
      EXPECT_EQ(ctx.CTOKEN, FirstValue(pairs, "TOKEN"));
      EXPECT_EQ(ctx.CSIGN, FirstValue(pairs, "SIGN"));
    }
    usable_runs += usable;
    wsaa_calls += http.requests().size();
  }
  EXPECT_GT(files, 10u);
  // The corpus reaches both a usable ticket and WSAA.
  EXPECT_GT(usable_runs, 0u);
  EXPECT_GT(wsaa_calls, 0u);
}

}  // namespace
}  // namespace vorn
