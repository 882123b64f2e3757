#include "app/settings_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <variant>

#include "common/files.h"
#include "common/text.h"

namespace vorn {
namespace {

using TextField = std::string Settings::*;
using NumberField = std::int64_t Settings::*;

struct Key {
  const char* name;
  std::variant<TextField, NumberField> field;
};

constexpr Key kKeys[] = {
    {"wsaa_host_prod", &Settings::wsaa_host_prod},
    {"wsaa_host_homo", &Settings::wsaa_host_homo},
    {"padron_host_prod", &Settings::padron_host_prod},
    {"padron_host_homo", &Settings::padron_host_homo},
    {"constancia_host", &Settings::constancia_host},
    {"cuit_representada", &Settings::cuit_representada},
    {"service", &Settings::service},
    {"timezone", &Settings::timezone},
    {"ca_file", &Settings::ca_file},
    {"tls_ciphers", &Settings::tls_ciphers},
    {"connect_timeout", &Settings::connect_timeout},
    {"timeout", &Settings::timeout},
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

template <typename Number>
bool ParsePositive(std::string_view text, Number& out) {
  Number value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return false;
  out = value;
  return true;
}

bool Assign(Settings& settings, const Key& key, std::string_view value) {
  if (auto* text = std::get_if<TextField>(&key.field)) {
    settings.*(*text) = std::string(value);
    return true;
  }
  return ParsePositive(value, settings.*std::get<NumberField>(key.field));
}

void Apply(LoadedSettings& loaded, const Key& key, std::string_view value, const std::string& source) {
  if (!Assign(loaded.settings, key, value))
    loaded.errors.push_back("CONFIGURACION INVALIDA EN " + source + ": " + key.name + "=" + std::string(value));
}

// Only a regular file that opens for reading counts as readable. A folder would read as empty,
// silently leaving every setting at its default; O_NONBLOCK keeps a FIFO from stopping the start.
bool Readable(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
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
    loaded.errors.push_back("CONFIGURACION INVALIDA: ui=" + loaded.settings.ui);
    loaded.settings.ui = "auto";
  }
  return loaded;
}

LoadedSettings LoadSettings(const std::vector<std::string>& candidates, const EnvironmentLookup& env) {
  for (const std::string& file : candidates) {
    if (!FileExists(file)) continue;
    if (!Readable(file)) {
      LoadedSettings loaded = ParseSettings("", file, env);
      loaded.errors.insert(loaded.errors.begin(), "NO SE PUDO LEER " + file);
      return loaded;
    }
    LoadedSettings loaded = ParseSettings(ReadWholeFile(file), file, env);
    loaded.source = file;
    return loaded;
  }
  return ParseSettings("", "", env);
}

}  // namespace vorn
