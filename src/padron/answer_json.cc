#include "padron/answer_json.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/unicode_text.h"
#include "soap/xml_reader.h"

namespace vorn {
namespace {

// What AFIP's service description marks as repeatable (maxOccurs="unbounded"), and the persons of
// a list: a caller must find them as arrays even when an answer holds only one.
constexpr std::string_view kRepeatable[] = {
    "actividad", "caracterizacion", "componenteDeSociedad", "error", "impuesto", "persona", "regimen", "relacion"};

std::string_view LocalName(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsPersonElement(std::string_view local) { return local == "personaReturn" || local == "persona"; }

// A character reference's code point; nullopt when it names none (then it stays as written).
std::optional<std::uint32_t> CharacterReference(std::string_view digits) {
  int base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * base + d;
  }
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

// The five predefined entities and character references decoded; any other reference stays as
// written. Each reference is read once, so "&amp;lt;" gives "&lt;".
std::string DecodeText(std::string_view raw) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const size_t end = raw[i] == '&' ? raw.find(';', i) : std::string_view::npos;
    if (end == std::string_view::npos) {
      out += raw[i];
      continue;
    }
    const std::string_view name = raw.substr(i + 1, end - i - 1);
    const auto named = std::find_if(std::begin(kEntities), std::end(kEntities),
                                    [name](const auto& entity) { return entity.first == name; });
    if (named != std::end(kEntities)) {
      out += named->second;
    } else if (const auto code = name.starts_with('#') ? CharacterReference(name.substr(1)) : std::nullopt) {
      AppendUtf8(out, static_cast<char32_t>(*code));
    } else {
      out.append(raw.substr(i, end - i + 1));
    }
    i = end;
  }
  return out;
}

// Builds each person's object as the reader streams its nodes. The reader reports where elements
// start, never where they end: an element at some depth closes every open one at that depth or
// deeper. Only the chain of open elements is held as pointers, and only the innermost one gets
// children, so no pointer of the chain moves while it is held.
// NOLINTNEXTLINE(bugprone-exception-escape): the JSON library's moves are not noexcept
class PersonCollector final : public XmlHandler {
 public:
  Mark Element(std::uint32_t depth, std::string_view name) override {
    if (depth == 0) checkpoint_ = persons_.size();
    if (open_person_) {
      if (depth <= person_depth_) {
        ClosePerson();
      } else {
        return Child(depth, LocalName(name));
      }
    }
    if (!IsPersonElement(LocalName(name))) return kUnmarked;
    open_person_ = true;
    person_depth_ = depth;
    person_ = AnswerPerson{{}, Json::object()};
    chain_.assign(1, &person_.data);
    names_.assign(1, std::string());
    return kUnmarked;
  }

  Mark TextRun(std::uint32_t, std::string_view) override { return kUnmarked; }

  void Leaf(XmlNodeKind kind, std::uint32_t depth, std::string_view, std::string_view text) override {
    if (!open_person_ || kind != XmlNodeKind::kCData) return;
    if (depth <= person_depth_) return;
    const size_t level = depth - person_depth_ - 1;
    if (level >= chain_.size()) return;
    Json& parent = *chain_[level];
    if (parent.is_string()) parent = parent.get_ref<const std::string&>() + std::string(text);
  }

  void ElementText(Mark element, Mark, std::string_view raw) override {
    if (!open_person_ || element >= chain_.size()) return;
    Json& value = *chain_[element];
    if (!value.is_string()) return;  // child elements came first: mixed content
    value = DecodeText(raw);
    if (!person_.cuit.empty()) return;
    if (element < names_.size() && names_[element] == "idPersona") person_.cuit = value.get<std::string>();
  }

  void Cut() override {
    open_person_ = false;
    chain_.clear();
    persons_.resize(checkpoint_);
  }

  std::vector<AnswerPerson> Finish() {
    if (open_person_) ClosePerson();
    return std::move(persons_);
  }

 private:
  // A child of the innermost open element at this depth; its mark is its place in the chain.
  Mark Child(std::uint32_t depth, std::string_view name) {
    const size_t level = depth - person_depth_;  // 1 for the person's own children
    if (level > kMaxPersonDepth || level > chain_.size()) return kUnmarked;
    chain_.resize(level);
    names_.resize(level);
    Json& parent = *chain_.back();
    if (!parent.is_object()) parent = Json::object();
    const std::string key(name);
    Json* added = nullptr;
    const auto found = parent.find(key);
    if (found == parent.end()) {
      if (RepeatableElement(name)) {
        added = &(parent[key] = Json::array()).emplace_back("");
      } else {
        added = &(parent[key] = "");
      }
    } else {
      // The second occurrence of an element that the description does not repeat.
      if (!found->is_array()) *found = Json::array({std::move(*found)});
      added = &found->emplace_back("");
    }
    chain_.push_back(added);
    names_.push_back(key);
    return level;
  }

  void ClosePerson() {
    open_person_ = false;
    chain_.clear();
    names_.clear();
    persons_.push_back(std::move(person_));
  }

  std::vector<AnswerPerson> persons_;
  size_t checkpoint_ = 0;
  bool open_person_ = false;
  std::uint32_t person_depth_ = 0;
  AnswerPerson person_;
  std::vector<Json*> chain_;        // the person, then its open elements, outermost first
  std::vector<std::string> names_;  // their names, same places (the person's own unused)
};

}  // namespace

bool RepeatableElement(std::string_view name) {
  return std::find(std::begin(kRepeatable), std::end(kRepeatable), name) != std::end(kRepeatable);
}

std::vector<AnswerPerson> PersonsOfAnswer(std::string_view utf8_answer) {
  PersonCollector collector;
  ReadXml(utf8_answer, collector);
  return collector.Finish();
}

}  // namespace vorn
