// The program-wide fault handler: where every unexpected fault ends.
#ifndef VORN_APP_FAULT_HANDLER_H_
#define VORN_APP_FAULT_HANDLER_H_

#include <cstdint>
#include <string>

#include "common/fault.h"

namespace vorn {

class Clock;
class Dialogs;

// The stop box text describing a fault.
std::string DescribeFault(const Fault& fault);

// Shows the stop box "Program Error", puts the fault first in ErrorLog.htm (current folder),
// and returns the exit status 1; a fault already reported only gives the status.
// The entry is dated by clock.
int HandleFault(Dialogs& dialogs, const Clock& clock, const Fault& fault);

// One ErrorLog.htm entry, dated dd/mm/yyyy.
std::string FaultLogEntry(const Fault& fault, std::int64_t unix_millis);

}  // namespace vorn

#endif  // VORN_APP_FAULT_HANDLER_H_
