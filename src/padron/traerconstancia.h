// Download of a taxpayer's registration certificate (PDF) from AFIP's public certificate service.
#ifndef VORN_PADRON_TRAERCONSTANCIA_H_
#define VORN_PADRON_TRAERCONSTANCIA_H_

#include <functional>
#include <optional>
#include <string>

#include "soap/http_client.h"

namespace vorn {

struct RunContext;

using HttpPerformer = std::function<HttpOutcome(const HttpExchange&)>;

// GET https://<constancia_host>/sr-padron/v1/constancia/<cuit>. Returns the body of any answer,
// an error page included; empty text after a failure it has reported (boxes shown whatever the
// silent setting, lines in the error file); nullopt when the request could not be sent or no
// status line came back. Nothing escapes: every fault inside ends in the recovery report. status,
// when given, receives the HTTP status of the answer (0 without one).
std::optional<std::string> TRAERCONSTANCIA(const RunContext& ctx, const std::string& cuit, long* status = nullptr);

// The same over a given transport (tests).
std::optional<std::string> TRAERCONSTANCIA(const RunContext& ctx, const std::string& cuit,
                                           const HttpPerformer& perform, long* status = nullptr);

}  // namespace vorn

#endif  // VORN_PADRON_TRAERCONSTANCIA_H_
