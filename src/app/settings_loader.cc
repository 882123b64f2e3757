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
#include "common/argentina_zone.h"
#include "common/text.h"
#include "common/unicode_text.h"
#include "platform/files.h"
#include "platform/native_text.h"
#include "platform/paths.h"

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
  // A file name: relative to the settings file's folder when the file gives it.
  bool path = false;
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

// Ticket requests carry Argentina's local time, which WSAA checks against its own clock: a zone of
// another offset (or one the system does not know, read as UTC) gets every request refused.
std::optional<std::string> TimezoneRule(std::string_view value) {
  if (!IsArgentinaZone(value)) return std::nullopt;
  return std::string(value);
}

// A yes/no setting written as the parameter line writes its own: "S" or "N", in either case.
std::optional<std::string> YesNoRule(std::string_view value) {
  const std::string upper = UpperAscii(std::string(value));
  if (upper != "S" && upper != "N") return std::nullopt;
  return upper;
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
    {.name = "timezone", .field = &Settings::timezone, .text_rule = &TimezoneRule},
    {.name = "ca_file", .field = &Settings::ca_file, .path = true},
    {"tls_ciphers", &Settings::tls_ciphers},
    {"connect_timeout", &Settings::connect_timeout, kMaxSeconds},
    {"timeout", &Settings::timeout, kMaxSeconds},
    {"proxy", &Settings::proxy},
    {"max_answer", &Settings::max_answer},
    {"ui", &Settings::ui},
    {.name = "ui_log", .field = &Settings::ui_log, .path = true},
    {.name = "ui_answers", .field = &Settings::ui_answers, .path = true},
    {.name = "json", .field = &Settings::json, .text_rule = &YesNoRule},
    {"certificado_organizacion", &Settings::certificado_organizacion},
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

// The line goes into a box and the error file as one line.
std::string BadSetting(const std::string& source, std::string_view line) {
  return "CONFIGURACION INVALIDA EN " + source + ": " + BlankControlBytes(std::string(line));
}

void Apply(LoadedSettings& loaded, const Key& key, std::string_view value, const std::string& source) {
  if (!Assign(loaded.settings, key, value))
    loaded.errors.push_back(BadSetting(source, std::string(key.name) + "=" + std::string(value)));
}

// The folder part of a file name, separator included; empty for a name in the current folder.
std::string_view FolderOf(std::string_view file) {
  const size_t separator = file.find_last_of(kPathSeparator == '/' ? "/" : "\\/");
  return separator == std::string_view::npos ? std::string_view() : file.substr(0, separator + 1);
}

// The file's bytes as the program's 8-bit text, whatever an editor saved them in: UTF-16 with its
// byte order mark, UTF-8 with or without one, else the system's code page as they stand.
// nullopt when a character has no byte in the system's code page.
std::optional<std::string> SettingsText(std::string_view bytes) {
  const TextMark mark = TextMarkOf(bytes);
  bytes.remove_prefix(TextMarkSize(mark));
  if (mark == TextMark::kUtf16LittleEndian) return NativeFromUtf8(Utf16ToUtf8(bytes, ByteOrder::kLittleEndian));
  if (mark == TextMark::kUtf16BigEndian) return NativeFromUtf8(Utf16ToUtf8(bytes, ByteOrder::kBigEndian));
  // Text in a single-byte code page with letters beyond ASCII is almost never well-formed UTF-8.
  if (HasHighBytes(bytes) && IsUtf8(bytes)) return NativeFromUtf8(bytes);
  return std::string(bytes);
}

constexpr char kNotInCodePage[] = ": TIENE CARACTERES QUE LA PAGINA DE CODIGOS DEL SISTEMA NO REPRESENTA";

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
    // A misspelt key or a line without one would leave its setting at the default unnoticed: a
    // host at AFIP's real one, say.
    const size_t equals = line.find('=');
    std::string_view name = TrimValue(line.substr(0, equals));
    while (!name.empty() && IsBlankChar(name.back())) name.remove_suffix(1);
    const Key* key = equals == std::string_view::npos ? nullptr : FindKey(name);
    if (!key) {
      loaded.errors.push_back(BadSetting(source, line));
      continue;
    }
    const std::string_view value = TrimValue(line.substr(equals + 1));
    if (key->path && IsRelativePath(value)) {
      Apply(loaded, *key, std::string(FolderOf(source)) + std::string(value), source);
    } else {
      Apply(loaded, *key, value, source);
    }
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
    const std::optional<std::string> settings_text = SettingsText(*text);
    LoadedSettings loaded = ParseSettings(settings_text.value_or(""), file, env);
    if (!settings_text) loaded.errors.insert(loaded.errors.begin(), "NO SE PUDO LEER " + file + kNotInCodePage);
    loaded.source = file;
    return loaded;
  }
  return ParseSettings("", "", env);
}

}  // namespace vorn
