// The control API of the simulator, for tests and the demo: faults, settings, counters and the
// last request of each endpoint. Served only to loopback clients.
//   POST /_control/fault?endpoint=E&kind=K[&arg=A][&count=N][&status=S][&content_type=T][&file=F]
//        kind=body answers with the request's own body (or the bytes of file F)
//   POST /_control/config?[ticket_lifetime=S][&already_window=S][&clock_offset=S]
//   POST /_control/reset
//   GET  /_control/stats                  JSON
//   GET  /_control/count?endpoint=E       decimal
//   GET  /_control/last?endpoint=E        the last request's head and body, byte for byte
#ifndef VORN_SIM_CONTROL_H_
#define VORN_SIM_CONTROL_H_

#include <httplib.h>

#include "sim/sim_state.h"

namespace vorn::sim {

void RegisterControlRoutes(httplib::Server& server, SimState& state);

}  // namespace vorn::sim

#endif  // VORN_SIM_CONTROL_H_
