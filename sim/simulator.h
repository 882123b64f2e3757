// The whole simulator: the three AFIP endpoints on one HTTPS port of 127.0.0.1, fault
// injection, and the control API (on the same port, and on a plain HTTP port for clients
// without TLS).
#ifndef VORN_SIM_SIMULATOR_H_
#define VORN_SIM_SIMULATOR_H_

#include <array>
#include <memory>
#include <string>

#include "sim/faults.h"
#include "sim/sim_state.h"

namespace vorn::sim {

struct SimOptions {
  int port = 0;  // 0: any free port
  std::string port_file;
  std::string control_port_file;  // empty: no plain control port
  std::string cert_file;
  std::string key_file;
  std::string ca_file;
  std::string data_dir;
  // The certificate portals' client CAs (portal.h); empty: no portal. With portal_optional, a
  // folder without them means no portal rather than an error (--certs of an older demo PKI).
  std::string portal_dir;
  bool portal_optional = false;
  SimConfig config;
  std::array<FaultSpec, kEndpointCount> faults;
  bool verbose = false;
  int parent_pid = 0;  // stop when this process is gone (0: never)
};

class Simulator {
 public:
  static std::unique_ptr<Simulator> Create(const SimOptions& options, std::string* error);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds the ports and writes the port files. False with error set.
  bool Bind(std::string* error);
  int port() const;
  int control_port() const;

  // Serves until Stop(); returns true when it stopped on request.
  bool Run();
  // From any thread: ends Run() after the answers in progress (delays are cut short).
  void Stop();

  SimState& state();

 private:
  struct Impl;
  explicit Simulator(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::sim

#endif  // VORN_SIM_SIMULATOR_H_
