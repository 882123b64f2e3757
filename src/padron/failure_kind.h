// Why a CUIT has no data: decided where the answer (or its absence) is read, and written as the
// "error" of the CUIT's JSON object.
#ifndef VORN_PADRON_FAILURE_KIND_H_
#define VORN_PADRON_FAILURE_KIND_H_

namespace vorn {

// The names are part of the JSON file's contract: add, never rename.
enum class FailureKind {
  kInvalidCuit,    // "cuit_invalida": the list's line is no CUIT
  kNotFound,       // "no_encontrada": AFIP knows no such person
  kNotAuthorized,  // "no_autorizado": AFIP refuses to answer for the represented CUIT
  kTicket,         // "ticket": no access ticket (certificate, password, WSAA's refusal)
  kCommunication,  // "comunicacion": the request brought no answer (connection, TLS, timeout)
  kUnavailable,    // "servicio_no_disponible": not asked, the service had stopped answering
  kAfipError,      // "error_afip": AFIP answered with an error about the person
  kInvalidAnswer,  // "respuesta_invalida": an empty or unreadable answer, or another CUIT's
};

const char* FailureKindName(FailureKind kind);

}  // namespace vorn

#endif  // VORN_PADRON_FAILURE_KIND_H_
