// Settings from vornpadron.ini (the current folder's, else the one beside the program) and
// VORNPADRON_<KEY> environment variables, which take precedence.
#ifndef VORN_APP_SETTINGS_LOADER_H_
#define VORN_APP_SETTINGS_LOADER_H_

#include <functional>
#include <string>
#include <vector>

#include "common/settings.h"

namespace vorn {

inline constexpr const char* kSettingsFile = "vornpadron.ini";

struct LoadedSettings {
  Settings settings;
  std::vector<std::string> errors;  // one text per value that could not be used
  std::string source;               // the ini file read; empty when there was none
};

using EnvironmentLookup = std::function<const char*(const char*)>;

// Applies "key=value" lines ('#' or ';' start a comment line) and then the environment. A line
// with an unknown key or none is an error like a bad value. A relative file name in a line is
// taken from source's folder (the environment's from the current folder). source names the ini
// file in error texts.
LoadedSettings ParseSettings(const std::string& ini_text, const std::string& source, const EnvironmentLookup& env);

// The first of candidate ini files that exists is read, in UTF-16 or UTF-8 as its editor saved it
// (a byte order mark tells, or well-formed UTF-8), else in the system's code page; a file that
// exists but cannot be read is an error.
LoadedSettings LoadSettings(const std::vector<std::string>& candidates, const EnvironmentLookup& env);

}  // namespace vorn

#endif  // VORN_APP_SETTINGS_LOADER_H_
