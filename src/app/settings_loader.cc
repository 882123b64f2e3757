#include "app/settings_loader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/host_setting.h"
#include "app/param_line.h"
#include "common/text.h"
#include "platform/files.h"

namespace vorn {
namespace {

using TextField = std::string Settings::*;
using NumberField = std::int64_t Settings::*;

struct Key {
  const char* name;
  std::variant<TextField, NumberField> field;
  // Largest value a number may take; above it the value would overflow where it is used.
  std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // A text's own rule: the value as stored, or nullopt when it is refused.
  std::optional<std::string> (*text_rule)(std::string_view) = nullptr;
};

// The represented CUIT goes into the request envelope and names the ticket file, so it is held to
// the same rule as the queried CUIT; empty means "from the certificate".
std::optional<std::string> RepresentedCuitRule(std::string_view value) {
  if (value.empty()) return std::string();
  return CuitDigits(value);
}

// A host goes between "https://" and the request's path: a scheme, a user:password@ or a path in
// it would change where the request goes or what it carries (and would be printed in the
// diagnosis report).
std::optional<std::string> HostRule(std::string_view value) {
  if (!IsHostSetting(value)) return std::nullopt;
  return std::string(value);
}

// The service id goes into the login ticket request and names the ticket file: only the ids of the
// padron service, or none for the default choice between them.
std::optional<std::string> ServiceRule(std::string_view value) {
  if (!value.empty() && value != kDefaultService && value != kNewerService) return std::nullopt;
  return std::string(value);
}

// Timeouts reach libcurl in milliseconds as a long, 32 bits wide on Windows: a larger number of
// seconds would wrap round to some short, arbitrary time limit.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<long>::max() / 1000;

constexpr Key kKeys[] = {
    {.name = "wsaa_host_prod", .field = &Settings::wsaa_host_prod, .text_rule = &HostRule},
    {.name = "wsaa_host_homo", .field = &Settings::wsaa_host_homo, .text_rule = &HostRule},
    {.name = "padron_host_prod", .field = &Settings::padron_host_prod, .text_rule = &HostRule},
    {.name = "padron_host_homo", .field = &Settings::padron_host_homo, .text_rule = &HostRule},
    {.name = "constancia_host", .field = &Settings::constancia_host, .text_rule = &HostRule},
    {.name = "cuit_representada", .field = &Settings::cuit_representada, .text_rule = &RepresentedCuitRule},
    {.name = "service", .field = &Settings::service, .text_rule = &ServiceRule},
    {"timezone", &Settings::timezone},
    {"ca_file", &Settings::ca_file},
    {"tls_ciphers", &Settings::tls_ciphers},
    {"connect_timeout", &Settings::connect_timeout, kMaxSeconds},
    {"timeout", &Settings::timeout, kMaxSeconds},
    {"proxy", &Settings::proxy},
    {"max_answer", &Settings::max_answer},
    {"ui", &Settings::ui},
    {"ui_log", &Settings::ui_log},
    {"ui_answers", &Settings::ui_answers},
};

const Key* FindKey(std::string_view name) {
  for (const Key& key : kKeys)
    if (name == key.name) return &key;
  return nullptr;
}

// A whole number from 1 to max, written with nothing around it.
bool ParsePositive(std::string_view text, std::int64_t max, std::int64_t& out) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0 || value > max) return false;
  out = value;
  return true;
}

bool Assign(Settings& settings, const Key& key, std::string_view value) {
  if (auto* text = std::get_if<TextField>(&key.field)) {
    std::optional<std::string> stored = key.text_rule ? key.text_rule(value) : std::string(value);
    if (!stored) return false;
    settings.*(*text) = std::move(*stored);
    return true;
  }
  return ParsePositive(value, key.max, settings.*std::get<NumberField>(key.field));
}

void Apply(LoadedSettings& loaded, const Key& key, std::string_view value, const std::string& source) {
  if (!Assign(loaded.settings, key, value))
    loaded.errors.push_back("CONFIGURACION INVALIDA EN " + source + ": " + key.name + "=" +
                            BlankControlBytes(std::string(value)));
}

bool ValidUi(const std::string& ui) { return ui == "auto" || ui == "gui" || ui == "terminal" || ui == "script"; }

}  // namespace

LoadedSettings ParseSettings(const std::string& ini_text, const std::string& source, const EnvironmentLookup& env) {
  LoadedSettings loaded;
  size_t start = 0;
  while (start < ini_text.size()) {
    size_t end = ini_text.find('\n', start);
    if (end == std::string::npos) end = ini_text.size();
    std::string_view line = TrimValue(std::string_view(ini_text).substr(start, end - start));
    while (!line.empty() && IsBlankChar(line.back())) line.remove_suffix(1);
    start = end + 1;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = TrimValue(line.substr(0, equals));
    while (!name.empty() && IsBlankChar(name.back())) name.remove_suffix(1);
    std::string_view value = TrimValue(line.substr(equals + 1));
    if (const Key* key = FindKey(name)) Apply(loaded, *key, value, source);
  }
  for (const Key& key : kKeys) {
    std::string variable = "VORNPADRON_" + UpperAscii(key.name);
    if (const char* value = env(variable.c_str())) Apply(loaded, key, value, variable);
  }
  if (!ValidUi(loaded.settings.ui)) {
    loaded.errors.push_back("CONFIGURACION INVALIDA: ui=" + BlankControlBytes(loaded.settings.ui));
    loaded.settings.ui = "auto";
  }
  return loaded;
}

LoadedSettings LoadSettings(const std::vector<std::string>& candidates, const EnvironmentLookup& env) {
  for (const std::string& file : candidates) {
    if (!FileExists(file)) continue;
    // Only a regular file counts: a folder would read as empty, silently leaving every setting at
    // its default, and a FIFO would stop the start.
    const std::optional<std::string> text = ReadRegularFile(file);
    if (!text) {
      LoadedSettings loaded = ParseSettings("", file, env);
      loaded.errors.insert(loaded.errors.begin(), "NO SE PUDO LEER " + file);
      return loaded;
    }
    LoadedSettings loaded = ParseSettings(*text, file, env);
    loaded.source = file;
    return loaded;
  }
  return ParseSettings("", "", env);
}

}  // namespace vorn
