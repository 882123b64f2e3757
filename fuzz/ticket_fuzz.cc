// Feeds arbitrary ticket files and WSAA answers to the access-ticket check (ObtainTicket and
// CheckStoredTicket), with a fixed clock and scripted dialogs.
//
// Input: two bytes of switches, then NUL-separated pieces: the ticket file as stored, then WSAA's
// answers in order (as the request object hands them over, before entities are undone). Once the
// answers run out WSAA keeps giving the last one (nothing at all without any); the piece "!" is a
// transport failure instead of an answer.
// Byte 0: 0x01 debug mode, 0x02 no ticket file, 0x1C the clock (one of eight instants), 0x20 no
// request object can be created, 0x40 the certificate and key do not match, 0x80 the ticket's
// folder does not exist. Byte 1: the answers to the first eight yes/no boxes, lowest bit first
// (set: yes).
//
// The signer is not under test here, and OpenSSL's key decoding took nine tenths of every run:
// this target brings its own SignFileCms, which writes a fixed signature or fails as a key
// that does not match would. The certificate extraction with the openssl tool must never run (it
// is slow): the PEM files always exist, and PATH names no folder.
//
// A ticket that WSAA issues but that cannot be stored (the folder 0x80) still serves the run,
// after a box that names the ticket file: its token and sign are then those of WSAA's last answer.
// Without a ticket of its own the check asks on its own once per service id: once for the older
// id and, when WSAA refuses that as not authorized, once for the newer one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "auth/obtain_ticket.h"
#include "common/fault.h"
#include "platform/files.h"
#include "common/run_context.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/dialogs_script.h"
#include "scratch_folder.h"
#include "signer/cms_signer.h"
#include "soap/http_client.h"
#include "soap/flatten_answer.h"
#include "soap/soap_calls.h"

namespace {

constexpr const char* kCuit = "20123456786";
constexpr const char* kMismatchedCuit = "20999999999";  // signing with its files fails
const std::vector<std::string> kKept = {"20123456786_test.crt", "20123456786_test.key", "20999999999_test.crt",
                                        "20999999999_test.key"};

int sign_result = 1;  // what SignFileCms answers for the current input

[[noreturn]] void Fail() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Fail();
}

std::int64_t LocalMillis(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000 + millisecond;
}

// The instants around the expirations of the seed tickets (2024-05-10 10:30, 11:01, 21:00).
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

class FixedClock final : public vorn::Clock {
 public:
  explicit FixedClock(std::int64_t now) : now_(now) {}
  std::int64_t NowMillis() const override { return now_; }

 private:
  std::int64_t now_;
};

class ScriptedWsaa;

class ScriptedRequest final : public vorn::HttpRequest {
 public:
  explicit ScriptedRequest(ScriptedWsaa& wsaa) : wsaa_(wsaa) {}
  void Open(const std::string&, const std::string&) override {}
  void SetRequestHeader(const std::string&, const std::string&) override {}
  void Send(const std::string& body) override;
  int ReadyState() const override { return 4; }
  void WaitForResponse(int) override {}
  std::string ResponseText() const override { return answer_; }

 private:
  ScriptedWsaa& wsaa_;
  std::string answer_;
};

class ScriptedWsaa final : public vorn::HttpFactory {
 public:
  ScriptedWsaa(std::vector<std::string_view> answers, bool create_fails, std::size_t call_limit)
      : answers_(std::move(answers)), create_fails_(create_fails), call_limit_(call_limit) {}

  std::unique_ptr<vorn::HttpRequest> Create() override {
    if (create_fails_) return nullptr;
    return std::make_unique<ScriptedRequest>(*this);
  }

  std::string Answer() {
    // Beyond the limit the check is asking WSAA over and over without the user's consent.
    Check(++calls_ <= call_limit_);
    if (answers_.empty()) return {};
    std::string_view answer = answers_[std::min(calls_, answers_.size()) - 1];
    last_ = answer;
    if (answer == "!") vorn::RaiseFault({false, "HTTP", 7, "Couldn't connect to server", "loopback"});
    return std::string(answer);
  }

  std::size_t calls() const { return calls_; }
  std::string_view last() const { return last_; }

 private:
  std::vector<std::string_view> answers_;
  bool create_fails_;
  std::size_t call_limit_;
  std::size_t calls_ = 0;
  std::string_view last_;
};

void ScriptedRequest::Send(const std::string& body) {
  Check(body.find("<in0>") != std::string::npos);
  answer_ = wsaa_.Answer();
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
std::string AsReceived(std::string_view answer, vorn::Settings& settings) {
  vorn::ScriptDialogs quiet("", "");
  ScriptedWsaa once({answer}, false, 1);
  vorn::RunContext replay;
  replay.services = {&quiet, nullptr, &once, &settings};
  return vorn::CallLoginCms(replay, "");
}

}  // namespace

int vorn::SignFileCms(const std::string& file_to_sign, const std::string& cert_file, const std::string& key_file,
                          const std::string& out_file, const std::string& /*password*/) {
  Check(!vorn::ReadWholeFile(file_to_sign).empty() && vorn::FileExists(cert_file) && vorn::FileExists(key_file));
  if (sign_result != 1) return sign_result;
  WriteBytes(out_file, std::string_view("0\x82\x01\x00signed\0\x1A", 12));
  return 1;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  vorn::fuzz::EnterScratchFolder(argc, argv);
  vorn::SetProcessTimeZone("America/Argentina/Buenos_Aires");
  ::setenv("PATH", (vorn::fuzz::ScratchFolder() + "/no-programs").c_str(), 1);
  ::unsetenv("SOLICITARTKT");
  for (const std::string& file : kKept) WriteBytes(file, "-----BEGIN NOTHING-----\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t switches = data[0];
  const std::uint8_t yes_bits = data[1];
  std::vector<std::string_view> pieces;
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t nul = rest.find('\0', start);
    if (nul == std::string_view::npos) nul = rest.size();
    pieces.push_back(rest.substr(start, nul - start));
    start = nul + 1;
  }
  const std::string_view ticket = pieces.front();
  pieces.erase(pieces.begin());

  std::string answers;
  for (int i = 0; i < 8; ++i) answers += std::string(i ? "," : "") + ((yes_bits >> i) & 1 ? "yes" : "no");
  const int yes_available = __builtin_popcount(yes_bits);

  vorn::ScriptDialogs dialogs(answers, "");
  FixedClock clock(ClockChoice((switches >> 2) & 7));
  // Up to one request of its own per service id (no ticket yet, or one that is due), and one for
  // every Yes of the user.
  ScriptedWsaa wsaa(pieces, switches & 0x20, 2 + static_cast<std::size_t>(yes_available));
  vorn::Settings settings;

  vorn::RunContext ctx;
  ctx.services = {&dialogs, &clock, &wsaa, &settings};
  ctx.CVERSION = "VORNPADRON 2.0 20200922";
  ctx.LDEBUG = switches & 0x01;
  ctx.CTIPOSERVIDOR = "H";
  ctx.CFILEERROR = "vorncuiterro.txt";
  ctx.CCERTIFICADO = "absent.p12";  // never newer than the PEM files
  ctx.CPATHOUT = (switches & 0x80) ? "missing/" : "";
  const std::string cuit = (switches & 0x40) ? kMismatchedCuit : kCuit;
  sign_result = (switches & 0x40) ? 5 : 1;
  ctx.represented_cuit = cuit;
  const std::string ticket_file = ctx.CPATHOUT + "vorna5_" + cuit + "_test.tkt";
  const bool had_file = !(switches & 0x02);
  if (had_file) WriteBytes(ticket_file, ticket);
  const std::string before = vorn::ReadFileBytes(ticket_file);

  bool usable = false;
  try {
    usable = vorn::ObtainTicket(ctx, cuit, "H");
  } catch (const vorn::FaultError&) {
  } catch (const vorn::EndRun&) {
  }

  const int yes_given = CountYes(dialogs.transcript());
  // The newer id is in use only after WSAA refused the older one as not authorized.
  const bool newer_id = ctx.CSERVICIOWEB == vorn::kNewerService;
  Check(wsaa.calls() <= 1 + static_cast<std::size_t>(yes_given) + newer_id);
  if (usable) {
    // The run goes on with the token and sign of the ticket that stays stored, or of WSAA's
    // answer when it could not be stored.
    Check(!vorn::IsBlank(ctx.CTOKEN) && !vorn::IsBlank(ctx.CSIGN));
    const std::string in_use = newer_id ? ctx.CPATHOUT + "vorna5_" + cuit + "_" + vorn::kNewerService + "_test.tkt"
                                        : ticket_file;
    const bool unstored =
        dialogs.transcript().find("\tNO SE PUDO GRABAR " + in_use + "\n") != std::string::npos;
    Check(unstored || !(switches & 0x80));
    Check(!unstored || (wsaa.calls() > 0 && wsaa.last() != "!"));
    const vorn::PairList pairs =
        vorn::FlattenAnswer(ctx, unstored ? AsReceived(wsaa.last(), settings) : vorn::ReadWholeFile(in_use), "TA");
    const std::optional<vorn::Pair> token = pairs.Find("TOKEN");
    const std::optional<vorn::Pair> sign = pairs.Find("SIGN");
    Check(token && sign && token->value == ctx.CTOKEN && sign->value == ctx.CSIGN);
  }
  if (wsaa.calls() == 0 && yes_given == 0) Check(vorn::ReadFileBytes(ticket_file) == before);

  vorn::fuzz::ClearScratchFolder(kKept);
  return 0;
}
