// Feeds arbitrary ticket files and WSAA answers to the access-ticket check (ObtainTicket), with a
// fixed clock and scripted dialogs, and the ticket file's text to the verdict on its own.
//
// Input: see ticket_input.h; WSAA's answers go out as the HTTP client hands them over, before
// entities are undone. Once the answers run out WSAA keeps giving the last one (nothing at all
// without any).
//
// The signer is not under test here, and OpenSSL's key decoding took nine tenths of every run:
// this target brings its own SignFileCms, which writes a fixed signature or fails as a key
// that does not match would. The certificate extraction with the openssl tool must never run (it
// is slow): the PEM files always exist, and PATH names no folder.
//
// A ticket that WSAA issues but that cannot be stored (the folder 0x80) still serves the run,
// after a box that names the ticket file: its token and sign are then those of WSAA's last answer.
// Without a ticket of its own the check asks on its own once per service id: once for the older
// id and, when WSAA refuses that as not authorized, once for the newer one, never turning back.
// WSAA out of reach ends the check with the transport's fault, unless a ticket still good serves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/obtain_ticket.h"
#include "auth/ticket_expiry.h"
#include "auth/ticket_file.h"
#include "auth/ticket_verdict.h"
#include "common/codepage.h"
#include "common/fault.h"
#include "common/run_parameters.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/dialogs_script.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/work_folder.h"
#include "report/run.h"
#include "report/run_report.h"
#include "scratch_folder.h"
#include "signer/cms_signer.h"
#include "soap/flatten_answer.h"
#include "soap/soap_calls.h"
#include "ticket_input.h"

namespace {

constexpr const char* kCuit = "20123456786";
constexpr const char* kMismatchedCuit = "20999999999";  // signing with its files fails
const std::vector<std::string> kKept = {"20123456786_test.crt", "20123456786_test.key", "20999999999_test.crt",
                                        "20999999999_test.key"};

int sign_result = 1;          // what SignFileCms answers for the current input
std::string last_signed_tra;  // what SignFileCms was last given to sign

[[noreturn]] void Fail() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Fail();
}

class FixedClock final : public vorn::Clock {
 public:
  explicit FixedClock(std::int64_t now) : now_(now) {}
  std::int64_t NowMillis() const override { return now_; }

 private:
  std::int64_t now_;
};

// WSAA as the input scripts it. Each answer goes out as the 8-bit text widened to UTF-8, which
// the SOAP call narrows back to the same bytes. The service id each request asks for is read from
// the TRA that was signed for it.
class ScriptedWsaa final : public vorn::HttpClient {
 public:
  ScriptedWsaa(std::vector<std::string_view> answers, bool create_fails, std::size_t call_limit)
      : answers_(std::move(answers)), create_fails_(create_fails), call_limit_(call_limit) {}

  vorn::HttpOutcome Exchange(const vorn::HttpExchange& exchange) override {
    vorn::HttpOutcome outcome;
    if (create_fails_) {
      outcome.failure = vorn::HttpFailure::kUnavailable;
      return outcome;
    }
    Check(exchange.body.find("<in0>") != std::string::npos);
    // Beyond the limit the check is asking WSAA over and over without the user's consent.
    Check(++calls_ <= call_limit_);
    services_.push_back(ServiceOf(last_signed_tra));
    last_ = answers_.empty() ? std::string_view() : answers_[std::min(calls_, answers_.size()) - 1];
    if (last_ == "!") {
      outcome.failure = vorn::HttpFailure::kConnect;
      outcome.code = 7;
      outcome.detail = "Couldn't connect to server";
      return outcome;
    }
    outcome.status = 200;
    outcome.content_type = "text/xml; charset=utf-8";
    outcome.body = vorn::Cp437ToUtf8(last_);
    return outcome;
  }

  std::size_t calls() const { return calls_; }
  std::string_view last() const { return last_; }
  const std::vector<std::string>& services() const { return services_; }

 private:
  static std::string ServiceOf(const std::string& tra) {
    const std::size_t begin = tra.find("<service>");
    const std::size_t end = tra.find("</service>");
    return begin == std::string::npos || end == std::string::npos || end < begin
               ? std::string()
               : tra.substr(begin + 9, end - begin - 9);
  }

  std::vector<std::string_view> answers_;
  bool create_fails_;
  std::size_t call_limit_;
  std::size_t calls_ = 0;
  std::string_view last_;
  std::vector<std::string> services_;
};

// The verdict's rules that hold whatever the text: only a whole ticket is used or kept, with the
// token and sign it holds; freshness saves any whole ticket but a refused one; a refused token is
// never used.
void CheckVerdict(std::string_view text, std::int64_t now) {
  const vorn::PairList pairs = vorn::FlattenAnswer(text, vorn::AnswerFilter::kTicket);
  const vorn::TicketVerdict stored = vorn::JudgeTicket(text, pairs, {false, "", now});
  const vorn::TicketVerdict fresh = vorn::JudgeTicket(text, pairs, {true, "", now});
  using Kind = vorn::TicketVerdict::Kind;
  const bool whole = stored.kind == Kind::kUse || stored.kind == Kind::kRenewKeeping || stored.kind == Kind::kRenew;
  Check(whole == (fresh.kind == Kind::kUse));
  Check(whole == stored.box.empty() && fresh.box == stored.box);
  if (!whole) return Check(fresh == stored);
  Check(text.size() >= 1200 && !pairs.Find("FAULTSTRING") && pairs.Find("EXPIRATIONTIME"));
  Check(fresh.token == pairs.Find("TOKEN")->value && fresh.sign == pairs.Find("SIGN")->value);
  if (stored.kind != Kind::kRenew) Check(stored.token == fresh.token && stored.sign == fresh.sign);
  const vorn::TicketVerdict refused = vorn::JudgeTicket(text, pairs, {true, fresh.token, now});
  Check(fresh.token.empty() ? refused.kind == Kind::kUse : refused.kind == Kind::kRenew);
}

void WriteBytes(const std::string& file, std::string_view bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), std::fclose);
  if (out) std::fwrite(bytes.data(), 1, bytes.size(), out.get());
}

int CountYes(const std::string& transcript) {
  int yes = 0;
  for (std::size_t at = transcript.find("\tyes\n"); at != std::string::npos; at = transcript.find("\tyes\n", at + 1))
    ++yes;
  return yes;
}

// The answer as the loginCms call hands it to the check (one level of entities undone).
std::string AsReceived(std::string_view answer, const vorn::Settings& settings) {
  vorn::ScriptDialogs quiet("", "");
  ScriptedWsaa once({answer}, false, 1);
  const vorn::RunParameters params;
  const vorn::Services services{&quiet, nullptr, &once, &settings};
  vorn::RunReport report(quiet, "", "");
  return vorn::CallLoginCms(vorn::Run{params, services, report}, "", "").answer;
}

}  // namespace

int vorn::SignFileCms(const std::string& file_to_sign, const std::string& cert_file, const std::string& key_file,
                      const std::string& out_file, const std::string& /*password*/) {
  last_signed_tra = vorn::ReadFileWithEndByte(file_to_sign);
  Check(!last_signed_tra.empty() && vorn::FileExists(cert_file) && vorn::FileExists(key_file));
  if (sign_result != 1) return sign_result;
  WriteBytes(out_file, std::string_view("0\x82\x01\x00signed\0\x1A", 12));
  return 1;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  vorn::fuzz::EnterScratchFolder(argc, argv);
  vorn::SetProcessTimeZone("America/Argentina/Buenos_Aires");
  ::setenv("PATH", (vorn::fuzz::ScratchFolder() + "/no-programs").c_str(), 1);
  // The requests' work folders are made here, where each input's end can look for leftovers.
  ::setenv("TMPDIR", vorn::fuzz::ScratchFolder().c_str(), 1);
  for (const std::string& file : kKept) WriteBytes(file, "-----BEGIN NOTHING-----\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<vorn::fuzz::TicketInput> input =
      vorn::fuzz::DecodeTicketInput(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!input) return 0;
  const std::vector<std::string_view>& pieces = input->answers;
  const std::string_view ticket = input->ticket;
  FixedClock clock(vorn::fuzz::TicketClockMillis(input->clock_choice()));
  CheckVerdict(ticket, vorn::PackedNow(clock));

  const int yes_available = __builtin_popcount(input->yes_bits);

  vorn::ScriptDialogs dialogs(input->YesNoAnswers(), "");
  // Up to one request of its own per service id (no ticket yet, or one that is due), and one for
  // every Yes of the user.
  ScriptedWsaa wsaa(pieces, input->no_request(), 2 + static_cast<std::size_t>(yes_available));
  const vorn::Settings settings;
  const vorn::Services services{&dialogs, &clock, &wsaa, &settings};

  vorn::RunParameters params;
  params.version = "VORNPADRON 2.0 20200922";
  params.debug = input->debug();
  params.environment = vorn::Environment::kHomologation;
  params.pfx_file = "absent.p12";  // never newer than the PEM files
  params.output_folder = input->missing_folder() ? "missing/" : "";
  params.error_file = "vorncuiterro.txt";
  vorn::RunReport report(dialogs, params.version, params.error_file);
  const vorn::Run run{params, services, report};

  const std::string cuit = input->mismatched_key() ? kMismatchedCuit : kCuit;
  sign_result = input->mismatched_key() ? 5 : 1;
  auto ticket_file_of = [&](const std::string& service) {
    return vorn::TicketFileName(params.output_folder, cuit, params.environment, service);
  };
  const std::string ticket_file = ticket_file_of(vorn::kDefaultService);
  const bool had_file = !input->without_ticket_file();
  if (had_file) WriteBytes(ticket_file, ticket);
  const std::string before = vorn::ReadFileBytes(ticket_file);

  vorn::TicketOutcome outcome;
  try {
    outcome = vorn::ObtainTicket(run, cuit);
  } catch (const vorn::FaultError& error) {
    // Only when no request can be made at all, and the box has said so.
    Check(error.fault().reported && (input->no_request()));
  }

  const int yes_given = CountYes(dialogs.transcript());
  // The newer id is asked for only after WSAA refused the older one as not authorized, and once
  // the check has turned to it, the older id is not asked for again.
  const std::vector<std::string>& asked = wsaa.services();
  const auto first_newer = std::find(asked.begin(), asked.end(), vorn::kNewerService);
  const bool newer_id = first_newer != asked.end();
  Check(std::find(first_newer, asked.end(), vorn::kDefaultService) == asked.end());
  Check(wsaa.calls() <= 1 + static_cast<std::size_t>(yes_given) + newer_id);
  // WSAA out of reach is the outcome only when the last request failed in the transport.
  if (outcome.unreachable) Check(!outcome.ticket && wsaa.calls() > 0 && wsaa.last() == "!");
  if (outcome.ticket) {
    // The run goes on with the token and sign of the ticket that stays stored, or of WSAA's
    // answer when it could not be stored.
    const vorn::AccessTicket& in_hand = *outcome.ticket;
    Check(!vorn::IsBlank(in_hand.token) && !vorn::IsBlank(in_hand.sign));
    Check(in_hand.service == (newer_id ? vorn::kNewerService : vorn::kDefaultService));
    const std::string in_use = ticket_file_of(in_hand.service);
    const bool unstored = dialogs.transcript().find("\tNO SE PUDO GRABAR " + in_use + "\n") != std::string::npos;
    Check(unstored || !input->missing_folder());
    Check(!unstored || (wsaa.calls() > 0 && wsaa.last() != "!"));
    const vorn::PairList pairs = vorn::FlattenAnswer(
        unstored ? AsReceived(wsaa.last(), settings) : vorn::ReadFileWithEndByte(in_use), vorn::AnswerFilter::kTicket);
    const std::optional<vorn::Pair> token = pairs.Find("TOKEN");
    const std::optional<vorn::Pair> sign = pairs.Find("SIGN");
    Check(token && sign && token->value == in_hand.token && sign->value == in_hand.sign);
  }
  if (wsaa.calls() == 0 && yes_given == 0) Check(vorn::ReadFileBytes(ticket_file) == before);
  // However the check ended, no request left its work folder behind.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    Check(entry.path().filename().string().rfind(vorn::kWorkFolderPrefix, 0) != 0);
  }

  vorn::fuzz::ClearScratchFolder(kKept);
  return 0;
}
