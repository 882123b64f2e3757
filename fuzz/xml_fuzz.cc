// Feeds arbitrary bytes to the XML reader and to FlattenAnswer. The bytes are the answer text as they
// come; the operation and debug mode are taken from the input's size, so that seeds stay plain
// XML files. Run from a scratch folder: debug mode writes valores.txt into the current folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "soap/flatten_answer.h"
#include "soap/xml_reader.h"

namespace {

constexpr vorn::AnswerFilter kFilters[] = {vorn::AnswerFilter::kTicket, vorn::AnswerFilter::kPersona,
                                           vorn::AnswerFilter::kPersonaList};

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsName(std::string_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char c : name)
    if (!IsNameStart(c) && !(c >= '0' && c <= '9') && c != ':' && c != '-' && c != '_') return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What every node list must satisfy, whatever the input.
void CheckNodes(const vorn::XmlDocument& doc) {
  std::uint32_t previous_depth = 0;
  bool first = true;
  for (const vorn::XmlNode& n : doc.nodes()) {
    if (first ? n.depth != 0 : n.depth > previous_depth + 1) __builtin_trap();
    first = false;
    previous_depth = n.depth;
    switch (n.kind) {
      case vorn::XmlNodeKind::kElement:
        if (!IsName(n.name)) __builtin_trap();
        if (n.has_text && (n.text.empty() || IsBlank(n.text.front()) || IsBlank(n.text.back()))) __builtin_trap();
        break;
      case vorn::XmlNodeKind::kProcessingInstruction:
      case vorn::XmlNodeKind::kDeclaration:
        if (!IsName(n.name) || !n.has_text) __builtin_trap();
        break;
      case vorn::XmlNodeKind::kText:
        if (!n.name.empty() || n.text.empty() || IsBlank(n.text.front()) || IsBlank(n.text.back())) __builtin_trap();
        break;
      case vorn::XmlNodeKind::kCData:
      case vorn::XmlNodeKind::kComment:
        if (!n.name.empty() || !n.has_text) __builtin_trap();
        break;
      default: __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view answer(reinterpret_cast<const char*>(data), size);

  vorn::XmlDocument doc;
  bool ok = doc.Read(answer);
  CheckNodes(doc);
  if (ok && size > 0 && doc.nodes().empty()) {
    // A well-formed non-empty text without nodes can only be blanks.
    for (char c : answer)
      if (!IsBlank(c)) __builtin_trap();
  }

  std::string named_nodes;
  vorn::PairList pairs =
      vorn::FlattenAnswer(answer, kFilters[size % std::size(kFilters)], size % 13 == 0 ? &named_nodes : nullptr);
  for (const vorn::Pair& p : pairs) {
    if (p.name.empty()) __builtin_trap();
    for (char c : p.name)
      if (c >= 'a' && c <= 'z') __builtin_trap();
  }
  return 0;
}
