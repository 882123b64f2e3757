// Unexpected faults. A failure that no part of the program handles (a transport failure, an
// exhausted resource) is raised here and ends in the one program-wide fault handler: stop box
// "Program Error", an entry in ErrorLog.htm, exit status 1. Only the handler in MAIN's caller,
// the certificate download (which recovers on its own) and the early renewal of an access ticket
// that is still valid (which keeps using it) catch it.
#ifndef VORN_COMMON_FAULT_H_
#define VORN_COMMON_FAULT_H_

#include <exception>
#include <string>

namespace vorn {

struct Fault {
  bool warning = false;     // errors end the run; there are no warnings today
  std::string subsystem;    // e.g. "HTTP", "OPENSSL"
  long code = 0;            // the foreign error code (CURLcode, errno, ...)
  std::string description;  // the foreign error text
  std::string operation;    // the file or operation concerned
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

// Ends the run at once with an exit status (the request object of a SOAP call could not be
// created). Caught only by MAIN's caller.
struct EndRun {
  int status = 1;
};

}  // namespace vorn

#endif  // VORN_COMMON_FAULT_H_
