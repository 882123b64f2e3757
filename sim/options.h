// The command line of vornpadron-sim.
#ifndef VORN_SIM_OPTIONS_H_
#define VORN_SIM_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace vorn::sim {

struct ParsedOptions {
  SimOptions options;
  bool help = false;
};

// args without the program name. Nothing, with error set, when an option is unknown,
// lacks its value or has a bad one, or when certificate, key or CA is missing.
std::optional<ParsedOptions> ParseOptions(const std::vector<std::string>& args, std::string* error);

const char* Usage();

}  // namespace vorn::sim

#endif  // VORN_SIM_OPTIONS_H_
