// Unexpected faults. A failure that no part of the program handles (a single query's transport
// failure, an exhausted resource) is raised here and ends in the one program-wide fault handler:
// stop box "Program Error", an entry in ErrorLog.htm, exit status 1. Expected failures are
// results, never exceptions; only the handler in RunMain's caller catches a fault.
#ifndef VORN_COMMON_FAULT_H_
#define VORN_COMMON_FAULT_H_

#include <exception>
#include <string>

namespace vorn {

struct Fault {
  std::string subsystem;    // e.g. "HTTP", "OPENSSL"
  long code = 0;            // the foreign error code (CURLcode, errno, ...)
  std::string description;  // the foreign error text
  std::string operation;    // the file or operation concerned
  // The user has been told already (no request object could be made): the handler only ends
  // the run with status 1.
  bool reported = false;
};

class FaultError : public std::exception {
 public:
  explicit FaultError(Fault fault) : fault_(std::move(fault)) {}
  const Fault& fault() const { return fault_; }
  const char* what() const noexcept override { return fault_.description.c_str(); }

 private:
  Fault fault_;
};

[[noreturn]] inline void RaiseFault(Fault fault) { throw FaultError(std::move(fault)); }

}  // namespace vorn

#endif  // VORN_COMMON_FAULT_H_
