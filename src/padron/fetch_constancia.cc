#include "padron/fetch_constancia.h"

#include <exception>

#include "common/settings.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "report/run.h"

namespace vorn {
namespace {

constexpr long kTimeoutMs = 5000;

HttpExchange ConstanciaRequest(const Settings& settings, const std::string& cuit) {
  HttpExchange exchange;
  exchange.method = "GET";
  exchange.url = "https://" + settings.constancia_host + "/sr-padron/v1/constancia/" + cuit;
  exchange.headers = {
      {"Host", settings.constancia_host},
      {"User-agent", "Mozilla/3.0 compatible"},
      {"Connection", "close"},
  };
  // Five seconds to connect and for each wait on the connection; a PDF that keeps arriving is
  // limited only by the timeout setting.
  exchange.connect_timeout_ms = kTimeoutMs;
  exchange.idle_timeout_ms = kTimeoutMs;
  return exchange;
}

}  // namespace

std::optional<std::string> FetchConstancia(const Run& run, const std::string& cuit, long* status) {
  if (status) *status = 0;
  if (IsBlank(cuit)) return std::string();
  try {
    HttpOutcome outcome = run.http().Exchange(ConstanciaRequest(run.settings(), cuit));
    switch (outcome.failure) {
      case HttpFailure::kNone:
        if (status) *status = outcome.status;
        return std::move(outcome.body);
      case HttpFailure::kNoAnswer: return std::nullopt;
      case HttpFailure::kTimeout:
        if (outcome.status == 0) return std::nullopt;
        break;
      case HttpFailure::kResolve:
      case HttpFailure::kConnect:
      case HttpFailure::kTls:
        // Never connected: reported with the transport's message, then recovered.
        run.report.Exclamation("Error de conexi\xF3n:\r\n" + BlankControlBytes(outcome.detail));
        run.report.LogError("ERROR EN PDF: " + outcome.detail);
        break;
      default: break;
    }
  } catch (const std::exception&) {
    // Any fault of the download is recovered below; it is neither shown nor logged itself.
  }
  run.dialogs().Alert("ERROR AL RECUPERAR DATOS;" + cuit);
  run.report.LogError("ERROR INDETERMINADO EN PDF AL RECUPERAR DATOS " + cuit);
  return std::string();
}

}  // namespace vorn
