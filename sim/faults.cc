/*
 * Translates endpoint and fault names to their enums and parses fault texts such as "delay:2@3"
 * into a FaultSpec. ParseFault works from the end: it cuts off the count, splits the rest into
 * name and argument at the first colon, then checks the argument for that kind. The first failure
 * returns nothing and, if error is not null, says why. A body file is read during parsing, so the
 * spec carries its bytes and later changes to the file have no effect.
 */
#include "sim/faults.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace vorn::sim {

namespace {

struct KindName {
  FaultKind kind;
  const char* name;
};

// A new FaultKind must be added here too, or FaultKindFromName cannot find it. The order is free,
// since the table is searched.
constexpr KindName kKinds[] = {
    {FaultKind::kNone, "none"},         {FaultKind::kDelay, "delay"}, {FaultKind::kDrop, "drop"},
    {FaultKind::kHtml500, "html500"},   {FaultKind::kEmpty, "empty"}, {FaultKind::kTruncated, "truncated"},
    {FaultKind::kOversize, "oversize"}, {FaultKind::kBody, "body"},   {FaultKind::kAlready, "already"},
};

// Indexed by the numeric value of Endpoint, so the order must follow the enum and the length must
// be kEndpointCount.
constexpr const char* kEndpointNames[] = {"wsaa", "padron", "constancia"};

// For an unsigned type from_chars takes no minus sign, so "-1" is refused instead of wrapping to a
// huge number.
bool ParseUnsigned(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Fractions such as "0.5" are accepted. The range test also turns away "inf" and "nan", which
// from_chars can parse.
bool ParseSeconds(std::string_view s, double& out) {
  if (s.empty()) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size() && out >= 0 && out <= 3600;
}

}  // namespace

const char* EndpointName(Endpoint endpoint) { return kEndpointNames[static_cast<int>(endpoint)]; }

std::optional<Endpoint> EndpointFromName(std::string_view name) {
  for (int i = 0; i < kEndpointCount; ++i) {
    if (name == kEndpointNames[i]) return static_cast<Endpoint>(i);
  }
  return std::nullopt;
}

std::optional<FaultKind> FaultKindFromName(std::string_view name) {
  for (const KindName& k : kKinds) {
    if (name == k.name) return k.kind;
  }
  return std::nullopt;
}

std::optional<FaultSpec> ParseFault(std::string_view text, std::string* error) {
  FaultSpec fault;
  // "delay:1.5@3" gives count 3 and leaves "delay:1.5" for the steps below. Without an @ the count
  // stays 0, which means until cleared.
  const size_t at = text.rfind('@');
  if (at != std::string_view::npos) {
    std::uint64_t count = 0;
    if (!ParseUnsigned(text.substr(at + 1), count) || count > 1000000) {
      if (error) *error = "bad count in fault " + std::string(text);
      return std::nullopt;
    }
    fault.count = static_cast<int>(count);
    text = text.substr(0, at);
  }
  const size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  const std::string_view arg = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  const auto kind = FaultKindFromName(name);
  if (!kind) {
    if (error) *error = "unknown fault kind " + std::string(name);
    return std::nullopt;
  }
  fault.kind = *kind;
  const bool needs_arg =
      fault.kind == FaultKind::kDelay || fault.kind == FaultKind::kOversize || fault.kind == FaultKind::kBody;
  // Compares the presence of the colon, not of text after it: "drop:" fails here, while "delay:"
  // gets through and fails in ParseSeconds on the empty argument.
  if (needs_arg != (colon != std::string_view::npos)) {
    if (error)
      *error = needs_arg ? "fault " + std::string(name) + " needs an argument"
                         : "fault " + std::string(name) + " takes no argument";
    return std::nullopt;
  }
  switch (fault.kind) {
    case FaultKind::kDelay:
      if (!ParseSeconds(arg, fault.seconds)) {
        if (error) *error = "bad delay " + std::string(arg);
        return std::nullopt;
      }
      break;
    case FaultKind::kOversize:
      // The limit is inclusive: 4294967296 bytes is the largest size accepted.
      if (!ParseUnsigned(arg, fault.size) || fault.size > (1ULL << 32)) {
        if (error) *error = "bad size " + std::string(arg);
        return std::nullopt;
      }
      break;
    case FaultKind::kBody: {
      std::ifstream in(std::string(arg), std::ios::binary);
      if (!in) {
        if (error) *error = "cannot read answer body file " + std::string(arg);
        return std::nullopt;
      }
      std::ostringstream bytes;
      bytes << in.rdbuf();
      fault.body = bytes.str();
      break;
    }
    default: break;
  }
  return fault;
}

}  // namespace vorn::sim
