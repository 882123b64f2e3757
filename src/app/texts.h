// The fixed texts of start-up: version, help, version box, debug summary.
#ifndef VORN_APP_TEXTS_H_
#define VORN_APP_TEXTS_H_

#include <string>

#include "app/param_line.h"

namespace vorn {

inline constexpr const char* kVersion = "VORNPADRON 2.0 20200922";

struct BuildStamp {
  std::string date;  // YYYYMMDD
  std::string time;  // hh:mm:ss
};

// The stamp fixed when this program was built.
BuildStamp ThisBuild();

std::string HelpTitle(const std::string& version, const BuildStamp& build);
std::string HelpText(const std::string& version, const BuildStamp& build);
std::string VersionText(const std::string& version, const BuildStamp& build);

// Ten labelled lines of the decoded positions; the password shows as a mask.
std::string DebugSummary(const ParamList& params);

}  // namespace vorn

#endif  // VORN_APP_TEXTS_H_
