#include "auth/request_ticket.h"

#include <cstdio>
#include <optional>

#include "auth/pem_files.h"
#include "auth/ticket_answers.h"
#include "auth/ticket_file.h"
#include "auth/ticket_signing.h"
#include "auth/work_files.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/work_folder.h"
#include "report/run.h"
#include "soap/endpoints.h"
#include "soap/read_answer.h"
#include "soap/soap_calls.h"

namespace vorn {
namespace {

// An empty PEM file is what a run killed while writing it left behind (earlier versions wrote
// them in place): as useless as none, and never made again if it counted as present.
bool PemFileMissing(const std::string& file) {
  if (!FileExists(file)) return true;
  const std::optional<std::string> bytes = ReadRegularFile(file);
  return bytes && bytes->empty();
}

// The PEM files are made again when missing or older than the PKCS#12 file they come from.
bool EnsurePemFiles(const Run& run, const std::string& cuit, const SigningFiles& files, const WorkFiles& work) {
  if (PemFileMissing(files.cert) || PemFileMissing(files.key)) {
    if (!ExtractPemFiles(run, cuit, work.temp_pem())) return false;
  }
  if (FileModifiedMillis(run.params.pfx_file) > FileModifiedMillis(files.cert)) {
    if (!ExtractPemFiles(run, cuit, work.temp_pem())) return false;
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

// The request up to WSAA's answer; nullopt after a box.
std::optional<SoapReply> AskWsaa(const Run& run, const std::string& represented_cuit, const std::string& service) {
  const std::int64_t now = run.clock().NowMillis();
  const Endpoints endpoints = EndpointsFor(run.params.environment, run.settings());
  const std::string tra = BuildTra(endpoints.wsaa_destination, service, TraTimeText(now, -1), TraTimeText(now, 1));

  const WorkFiles work(run.params.debug);
  if (!work.ready()) {
    // Without its work folder the request cannot write its TRA; say where it was to be.
    run.report.Info("NO SE PUDO CREAR PEDIDO_TICKET.XML\r\nEN " + WorkFolderParent());
    return std::nullopt;
  }
  const SigningFiles files{work.tra(), work.signed_tra(), PemFileName(run, represented_cuit, ".crt"),
                           PemFileName(run, represented_cuit, ".key")};
  if (!EnsurePemFiles(run, represented_cuit, files, work)) return std::nullopt;
  if (!WriteFreshFile(files.tra, tra, 0600)) {
    run.report.Info("NO SE PUDO CREAR PEDIDO_TICKET.XML");
    return std::nullopt;
  }
  // Both signing routes write into the file made here and so keep its mode. When it cannot be
  // made, the signing cannot make it either and reports that itself.
  WriteFreshFile(files.signed_tra, "", 0600);
  if (!SignTra(run, files)) return std::nullopt;

  // Every byte of the signature, a last 0x1A included: this is not a text file.
  SoapReply reply = CallLoginCms(run, endpoints.wsaa_url, Base64(ReadFileBytes(files.signed_tra)));
  if (reply.no_request)
    run.report.EndAfterBox("NO se Pudo Crear el Objeto oWSAA;se Cancela el Programa", *reply.failure);
  if (reply.empty) run.dialogs().Info("Error;Respuesta esta VACIA", "");
  return reply;
}

}  // namespace

std::string TraTimeText(std::int64_t unix_millis, double hours) {
  LocalDateTime t = ToLocal(unix_millis + RoundedMillis(hours));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

// The text is laid out as the lines it makes.
// clang-format off
std::string BuildTra(const std::string& destination, const std::string& service, const std::string& generation_time,
                     const std::string& expiration_time) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<loginTicketRequest version=\"1.0\">\r\n"
         "  <header>\r\n"
         "    <destination>" + destination + "</destination>\r\n"
         "    <uniqueId>" + kTraUniqueId + "</uniqueId>\r\n"
         "    <generationTime>" + generation_time + "</generationTime>\r\n"
         "    <expirationTime>" + expiration_time + "</expirationTime>\r\n"
         "  </header>\r\n"
         "  <service>" + service + "</service>\r\n"
         "</loginTicketRequest>\r\n";
}
// clang-format on

std::optional<SoapReply> RequestTicket(const Run& run, const std::string& represented_cuit, const std::string& service,
                                       const std::string& ticket_file) {
  std::optional<SoapReply> reply = AskWsaa(run, represented_cuit, service);
  // Anything but a ticket would take the place of one that AFIP may still honour, and leave every
  // later run at the retry question without ever asking WSAA again. A ticket that cannot be
  // stored still serves this run; the box tells why the next one will have to ask again.
  if (reply && !reply->failure && reply->answer.size() >= kShortestTicket &&
      HoldsTicket(reply->answer.size(), ReadAnswer(run, reply->answer, AnswerFilter::kTicket)) &&
      !WriteTicketFile(ticket_file, reply->answer)) {
    run.report.Info("NO SE PUDO GRABAR " + ticket_file);
  }
  return reply;
}

}  // namespace vorn
