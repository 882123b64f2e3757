#include "padron/traerconstancia.h"

#include <curl/curl.h>

#include <exception>

#include "common/files.h"
#include "common/run_context.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/dialogs.h"

namespace vorn {
namespace {

constexpr long kTimeoutMs = 5000;

enum class FailurePhase {
  kConnect,    // never connected: reported with the transport's message, then recovered
  kNoAnswer,   // connected, but the request went out incomplete or no status line came back
  kOther,      // anything else: recovered without further detail
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

FailurePhase PhaseOf(const HttpOutcome& outcome) {
  switch (outcome.error_code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return FailurePhase::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      // libcurl tells the phase only in its message.
      if (StartsWith(outcome.error_text, "Connection timed out") || StartsWith(outcome.error_text, "Resolving timed out") ||
          StartsWith(outcome.error_text, "Failed to connect"))
        return FailurePhase::kConnect;
      return outcome.status == 0 ? FailurePhase::kNoAnswer : FailurePhase::kOther;
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return FailurePhase::kNoAnswer;
    case CURLE_RECV_ERROR:
      return outcome.status == 0 ? FailurePhase::kNoAnswer : FailurePhase::kOther;
    default:
      return FailurePhase::kOther;
  }
}

HttpExchange CertificateRequest(const Settings& settings, const std::string& cuit) {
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

std::optional<std::string> TRAERCONSTANCIA(const RunContext& ctx, const std::string& cuit, long* status) {
  return TRAERCONSTANCIA(
      ctx, cuit, [&ctx](const HttpExchange& exchange) { return PerformHttp(ctx.settings(), exchange); }, status);
}

std::optional<std::string> TRAERCONSTANCIA(const RunContext& ctx, const std::string& cuit,
                                           const HttpPerformer& perform, long* status) {
  if (status) *status = 0;
  if (IsBlank(cuit)) return std::string();
  try {
    HttpOutcome outcome = perform(CertificateRequest(ctx.settings(), cuit));
    if (outcome.ok) {
      if (status) *status = outcome.status;
      return std::move(outcome.body);
    }
    switch (PhaseOf(outcome)) {
      case FailurePhase::kNoAnswer:
        return std::nullopt;
      case FailurePhase::kConnect:
        ctx.dialogs().MSGEXCLAMATION("Error de conexi\xF3n:\r\n" + outcome.error_text, ctx.CVERSION);
        LogError(ctx, "ERROR EN PDF: " + outcome.error_text);
        break;
      case FailurePhase::kOther:
        break;
    }
  } catch (const std::exception&) {
    // Any fault of the download is recovered below; it is neither shown nor logged itself.
  }
  ctx.dialogs().ALERT("ERROR AL RECUPERAR DATOS;" + cuit);
  LogError(ctx, "ERROR INDETERMINADO EN PDF AL RECUPERAR DATOS " + cuit);
  return std::string();
}

}  // namespace vorn
