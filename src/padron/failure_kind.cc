#include "padron/failure_kind.h"

namespace vorn {

const char* FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::kInvalidCuit: return "cuit_invalida";
    case FailureKind::kNotFound: return "no_encontrada";
    case FailureKind::kNotAuthorized: return "no_autorizado";
    case FailureKind::kTicket: return "ticket";
    case FailureKind::kCommunication: return "comunicacion";
    case FailureKind::kUnavailable: return "servicio_no_disponible";
    case FailureKind::kAfipError: return "error_afip";
    case FailureKind::kInvalidAnswer: return "respuesta_invalida";
  }
  return "respuesta_invalida";
}

}  // namespace vorn
