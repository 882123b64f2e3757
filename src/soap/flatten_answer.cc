#include "soap/flatten_answer.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "soap/xml_reader.h"

namespace vorn {
namespace {

constexpr std::string_view kTicketNames[] = {
    "FAULTCODE", "FAULTSTRING", "GENERATIONTIME", "EXPIRATIONTIME", "DESTINATION", "TOKEN", "SIGN"};
constexpr std::string_view kPersonaNames[] = {
    "ERRORMONOTRIBUTO", "ERRORREGIMENGENERAL", "ERRORCONSTANCIA", "ERROR", "FAULTCODE", "FAULTSTRING", "MENSAJE",
    "APELLIDO", "NOMBRE", "RAZONSOCIAL", "CODPOSTAL", "DIRECCION", "LOCALIDAD", "IDPROVINCIA", "TIPOCLAVE",
    "TIPOPERSONA", "ESTADOCLAVE", "IDPERSONA", "DESCRIPCIONIMPUESTO", "IDIMPUESTO",
    "DOMICILIOFISCAL",  // marks where the fiscal address begins (an office address may come first)
    // getPersonaList_v2 answers only: the persona element that opens each taxpayer's part of the list.
    "PERSONA"};
std::span<const std::string_view> KeptNamesOf(AnswerFilter filter) {
  switch (filter) {
    case AnswerFilter::kTicket: return kTicketNames;
    case AnswerFilter::kPersona: return std::span(kPersonaNames).first(std::size(kPersonaNames) - 1);
    case AnswerFilter::kPersonaList: return kPersonaNames;
  }
  return {};
}

constexpr size_t kNameWidth = 40;
constexpr std::string_view kArrow = "  ----->   ";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The kept names of one operation, with a quick test by length and first letter in front of the
// full comparison: most nodes of an answer are rejected by it alone.
class KeptNames {
 public:
  explicit KeptNames(AnswerFilter filter) : names_(KeptNamesOf(filter)) {
    for (std::string_view name : names_) quick_[name.size() % 32] |= Bit(name[0]);
  }

  // The kept name that name, upper-cased, equals exactly; empty when there is none.
  std::string_view Find(std::string_view name) const {
    if (!(quick_[name.size() % 32] & Bit(Upper(name[0])))) return {};
    for (std::string_view kept : names_)
      if (UpperEquals(name, kept)) return kept;
    return {};
  }

 private:
  static std::uint64_t Bit(char c) { return std::uint64_t{1} << (static_cast<unsigned char>(c) % 64); }

  static bool UpperEquals(std::string_view name, std::string_view kept) {
    if (name.size() != kept.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
      if (Upper(name[i]) != kept[i]) return false;
    return true;
  }

  std::span<const std::string_view> names_;
  std::uint64_t quick_[32] = {};
};

// Trimmed and date-rewritten node text; scratch holds a rewritten date.
std::string_view Value(std::string_view node_text, std::string& scratch) {
  std::string_view text = TrimValue(node_text);
  if (text.size() >= 8 && text[4] == '-' && text[7] == '-') {
    scratch.clear();
    if (text.size() == 10) {
      // YYYY-MM-DD becomes DD/MM/YYYY.
      scratch.append(text.substr(8, 2)).append(1, '/').append(text.substr(5, 2)).append(1, '/');
      scratch.append(text.substr(0, 4));
    } else {
      // A date-time keeps its date order and loses the "T" and the zone offset.
      scratch.append(text.substr(0, 10)).append(1, ' ');
      if (text.size() > 11) scratch.append(text.substr(11, 12));
    }
    text = scratch;
  }
  return TrimValue(text);
}

// The named nodes of an answer as the reader streams them. Only what the result keeps is held
// while reading: the pairs of kept names, and in debug mode every named node for valores.txt
// (views into the answer). A node's place is taken when it starts; an element's value arrives
// with its end.
class PairCollector final : public XmlHandler {
 public:
  // named_nodes: where every named node goes as a line, when wanted.
  PairCollector(const KeptNames& kept, std::string* named_nodes)
      : kept_(kept), named_nodes_(named_nodes), debug_(named_nodes != nullptr) {}

  Mark Element(std::uint32_t depth, std::string_view name) override {
    if (depth == 0) Checkpoint();
    return Named(name, false, true, {});
  }

  Mark TextRun(std::uint32_t, std::string_view) override { return kUnmarked; }

  void Leaf(XmlNodeKind, std::uint32_t, std::string_view name, std::string_view text) override {
    if (!name.empty()) Named(name, true, false, text);
  }

  void ElementText(Mark mark, Mark, std::string_view raw) override {
    if (debug_) {
      nodes_[mark].has_text = true;
      nodes_[mark].text = raw;
    } else {
      pairs_.SetValue(mark, Value(Decoded(raw), scratch_));
    }
  }

  void Cut() override {
    pairs_.Truncate(pairs_checkpoint_);
    nodes_.resize(nodes_checkpoint_);
  }

  // Gives the pairs, and the named nodes' lines when wanted. REQUIRES: reading has ended.
  PairList Finish() {
    std::string line;
    for (const Node& node : nodes_) {
      std::string_view value;
      if (node.has_text) value = Value(node.element ? Decoded(node.text) : node.text, scratch_);
      line.clear();
      for (char c : node.name) line.push_back(Upper(c));
      if (line.size() < kNameWidth) line.append(kNameWidth - line.size(), ' ');
      line.append(kArrow).append(value);
      named_nodes_->append(line).append("\r\n");
      if (!node.kept.empty()) pairs_.push_back(Pair{node.kept, value});
    }
    return std::move(pairs_);
  }

 private:
  struct Node {
    std::string_view name;  // as written
    std::string_view kept;  // the kept name it equals, empty when none
    std::string_view text;  // raw
    bool has_text;
    bool element;  // its text is a run, entities still to decode
  };

  void Checkpoint() {
    pairs_checkpoint_ = pairs_.size();
    nodes_checkpoint_ = nodes_.size();
  }

  Mark Named(std::string_view name, bool has_text, bool element, std::string_view text) {
    const std::string_view kept = kept_.Find(name);
    if (debug_) {
      nodes_.push_back(Node{name, kept, text, has_text, element});
      return nodes_.size() - 1;
    }
    if (kept.empty()) return kUnmarked;
    pairs_.push_back(Pair{kept, has_text ? Value(text, scratch_) : std::string_view()});
    return pairs_.size() - 1;
  }

  // A run's entities decoded, in decoded_ when it has any.
  std::string_view Decoded(std::string_view raw) {
    if (raw.find('&') == std::string_view::npos) return raw;
    decoded_.assign(raw);
    decoded_.resize(DecodeXmlEntities(decoded_.data(), decoded_.size()));
    return decoded_;
  }

  const KeptNames& kept_;
  std::string* const named_nodes_;
  const bool debug_;
  PairList pairs_;
  std::vector<Node> nodes_;  // debug mode only
  size_t pairs_checkpoint_ = 0;
  size_t nodes_checkpoint_ = 0;
  std::string scratch_;
  std::string decoded_;
};

}  // namespace

PairList FlattenAnswer(std::string_view answer, AnswerFilter filter, std::string* named_nodes) {
  const KeptNames kept(filter);
  if (named_nodes) named_nodes->clear();
  PairCollector collector(kept, named_nodes);
  ReadXml(answer, collector);  // a text cut at an error still gives its completed nodes
  return collector.Finish();
}

}  // namespace vorn
