// Download of a taxpayer's constancia (registration certificate, PDF) from AFIP's public service.
#ifndef VORN_PADRON_FETCH_CONSTANCIA_H_
#define VORN_PADRON_FETCH_CONSTANCIA_H_

#include <optional>
#include <string>

namespace vorn {

struct Run;

// GET https://<constancia_host>/sr-padron/v1/constancia/<cuit>. Returns the body of any answer,
// an error page included; empty text after a failure it has reported (boxes shown whatever the
// silent setting, lines in the error file); nullopt when the request could not be sent or no
// status line came back. Nothing escapes: every fault inside ends in the recovery report. status,
// when given, receives the HTTP status of the answer (0 without one).
std::optional<std::string> FetchConstancia(const Run& run, const std::string& cuit, long* status = nullptr);

}  // namespace vorn

#endif  // VORN_PADRON_FETCH_CONSTANCIA_H_
