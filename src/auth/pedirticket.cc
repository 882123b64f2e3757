#include "auth/pedirticket.h"

#include <cstdio>
#include <optional>

#include "auth/crearfilescert.h"
#include "auth/ticket_answers.h"
#include "auth/ticket_file.h"
#include "auth/ticket_signing.h"
#include "common/files.h"
#include "common/run_context.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "soap/soap_calls.h"

namespace vorn {
namespace {

// Whoever posts the signed TRA to WSAA while it is valid gets a ticket in the user's name: both
// work files are the user's alone and go on every way out of the request, an exception from the
// transport included. Debug mode keeps them to be looked at.
class WorkFiles {
 public:
  explicit WorkFiles(bool keep) : keep_(keep) {}
  ~WorkFiles() {
    if (keep_) return;
    RemoveFile(kSignedTraFile);
    RemoveFile(kTraFile);
  }
  WorkFiles(const WorkFiles&) = delete;
  WorkFiles& operator=(const WorkFiles&) = delete;

 private:
  bool keep_;
};

// An empty PEM file is what a run killed while writing it left behind (earlier versions wrote
// them in place): as useless as none, and never made again if it counted as present.
bool PemFileMissing(const std::string& file) {
  if (!FileExists(file)) return true;
  const std::optional<std::string> bytes = ReadRegularFile(file);
  return bytes && bytes->empty();
}

// The PEM files are made again when missing or older than the PKCS#12 file they come from.
bool EnsurePemFiles(RunContext& ctx, const std::string& cuit, const std::string& cert_file,
                    const std::string& key_file) {
  if (PemFileMissing(cert_file) || PemFileMissing(key_file)) {
    if (!CREARFILESCERT(ctx, cuit)) return false;
  }
  if (FileModifiedMillis(ctx.CCERTIFICADO) > FileModifiedMillis(cert_file)) {
    if (!CREARFILESCERT(ctx, cuit)) return false;
  }
  return true;
}

// Half away from zero, as llround does; written out because llround alone would make the
// program load the maths library at every start.
std::int64_t RoundedMillis(double hours) {
  const double millis = hours * 3600000.0;
  const auto whole = static_cast<std::int64_t>(millis);
  const double rest = millis - static_cast<double>(whole);  // exact below 2^53
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole;
}

// PEDIRTICKET up to WSAA's answer: 0 with the answer in *answer, 1 after a box.
int RequestTicketAnswer(RunContext& ctx, const std::string& represented_cuit, std::string* answer) {
  const std::string cert_file = PemFileName(ctx, represented_cuit, ".crt");
  const std::string key_file = PemFileName(ctx, represented_cuit, ".key");
  const std::int64_t now = ctx.clock().NowMillis();
  const std::string generation_time = TIME2TXT(now, -1);
  const std::string expiration_time = TIME2TXT(now, 1);

  WorkFiles work_files(ctx.LDEBUG);
  if (!EnsurePemFiles(ctx, represented_cuit, cert_file, key_file)) return 1;
  if (!WriteFreshFile(kTraFile, BuildTRA(ctx, generation_time, expiration_time), 0600)) {
    ctx.dialogs().MSGBOX("NO SE PUDO CREAR PEDIDO_TICKET.XML", ctx.CVERSION);
    return 1;
  }
  // Both signing routes write into the file made here and so keep its mode. When it cannot be
  // made, the signing cannot make it either and reports that itself.
  WriteFreshFile(kSignedTraFile, "", 0600);
  if (!SignTRA(ctx, cert_file, key_file)) return 1;

  // Every byte of the signature, a last 0x1A included: this is not a text file.
  *answer = LLAMARALWSAA(ctx, Base64(ReadWholeFile(kSignedTraFile)));
  return 0;
}

// The ticket still serves this run; the box tells why the next one will have to ask again.
void StoreTicketAnswer(RunContext& ctx, const std::string& ticket_file, std::string_view answer) {
  if (!WriteTicketFile(ticket_file, answer)) ctx.dialogs().MSGBOX("NO SE PUDO GRABAR " + ticket_file, ctx.CVERSION);
}

}  // namespace

std::string TIME2TXT(std::int64_t unix_millis, double hours) {
  LocalDateTime t = ToLocal(unix_millis + RoundedMillis(hours));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::string BuildTRA(const RunContext& ctx, const std::string& generation_time, const std::string& expiration_time) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<loginTicketRequest version=\"1.0\">\r\n"
         "  <header>\r\n"
         "    <destination>" + ctx.CDESTINATIONDN + "</destination>\r\n"
         "    <uniqueId>" + ctx.CIDUNICO + "</uniqueId>\r\n"
         "    <generationTime>" + generation_time + "</generationTime>\r\n"
         "    <expirationTime>" + expiration_time + "</expirationTime>\r\n"
         "  </header>\r\n"
         "  <service>" + ctx.CSERVICIOWEB + "</service>\r\n"
         "</loginTicketRequest>\r\n";
}

int PEDIRTICKET(RunContext& ctx, const std::string& ticket_file, const std::string& represented_cuit,
                std::string* answer) {
  std::string own;
  if (!answer) answer = &own;
  if (RequestTicketAnswer(ctx, represented_cuit, answer) != 0) return 1;
  // Anything else would take the place of a ticket that AFIP may still honour, and leave every
  // later run at the retry question without ever asking WSAA again.
  if (HoldsTicket(ctx, *answer)) StoreTicketAnswer(ctx, ticket_file, *answer);
  return 0;
}

}  // namespace vorn
