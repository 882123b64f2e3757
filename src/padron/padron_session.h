// The padron service as both queries ask it: the envelope built with the ticket in use, posted,
// its dumps kept, the answer flattened, and a ticket that the service refuses renewed once.
#ifndef VORN_PADRON_PADRON_SESSION_H_
#define VORN_PADRON_PADRON_SESSION_H_

#include <functional>
#include <optional>
#include <string>

#include "auth/access_ticket.h"
#include "common/fault.h"
#include "padron/cuit_results.h"
#include "padron/interpret_answer.h"
#include "soap/flatten_answer.h"

namespace vorn {

struct Run;

struct PadronAnswer {
  enum class Kind {
    kAnswered,       // pairs: the flattened answer
    kUnreachable,    // no answer came; failure says why
    kStopped,        // the request's debug dump could not be made; the box has said so
    kRenewalFailed,  // the service refused the ticket and no new one came; pairs: the refusal,
                     // failure: set when WSAA could not be reached, else the boxes have said why
  };
  Kind kind = Kind::kAnswered;
  PairList pairs;
  std::optional<Fault> failure;
  bool empty = false;  // kAnswered: the answer was empty or blank
  // kAnswered, when the run writes JSON results: the answer in its own characters (UTF-8).
  std::string original{};
};

// What an answer that brought no data says of the CUIT: its kind, and as texts the notice of an
// empty answer first when it was empty, then the reports' lines.
CuitFailure RejectionOf(const PadronAnswer& answer, const AnswerMeaning& meaning);

// The failure of a CUIT whose request brought no answer.
CuitFailure CommunicationFailureOf(const Fault& fault);

// The failure of a CUIT that no access ticket could be had for; the error file says why.
CuitFailure NoTicketFailure();

// How the notices of a request itself (an empty answer) reach the user. A single query shows
// them in boxes as they happen; a list run, which must not wait for a click per request, finds
// them in the answer and writes them for the CUITs of the request.
enum class RequestNotices { kBoxes, kInAnswer };

// Builds a request's envelope from the ticket in use.
using EnvelopeBuilder = std::function<std::string(const AccessTicket&)>;

class PadronSession {
 public:
  PadronSession(const Run& run, std::string represented_cuit, AccessTicket ticket, RequestNotices notices);

  // One request. dump_name names the files of the input folder that keep it (debug mode,
  // "pedidoa5_<dump_name>.xml") and its answer (position 11, "respuestaa5_<dump_name>.xml"). A
  // ticket that the service refuses (expired, or a sign that does not verify the token) is
  // renewed once per session and the request repeated. An answer that cannot be kept is removed
  // and reported: a box for the first, an error-file line for each (files of the run, whatever
  // the notices). An empty answer: see RequestNotices.
  PadronAnswer Ask(const EnvelopeBuilder& envelope, const std::string& dump_name, AnswerFilter filter);

  // The service of the ticket in use (a renewal may change it).
  const std::string& service() const { return ticket_.service; }

 private:
  void ReportUnsavedDump(const std::string& file);

  const Run& run_;
  const std::string represented_cuit_;
  const std::string padron_url_;
  AccessTicket ticket_;
  const RequestNotices notices_;
  bool renewed_ = false;
  bool dump_reported_ = false;
};

}  // namespace vorn

#endif  // VORN_PADRON_PADRON_SESSION_H_
