#include "soap/leerxml.h"

#include <cstdint>
#include <span>
#include <string>

#include "common/files.h"
#include "common/run_context.h"
#include "common/text.h"
#include "soap/xml_reader.h"

namespace vorn {
namespace {

constexpr std::string_view kTaNames[] = {"FAULTCODE", "FAULTSTRING", "GENERATIONTIME", "EXPIRATIONTIME",
                                         "DESTINATION", "TOKEN", "SIGN"};
constexpr std::string_view kFeDummyNames[] = {"APPSERVER", "DBSERVER", "AUTHSERVER", "CODE", "MSG"};
constexpr std::string_view kFeCompUltimoAutorizadoNames[] = {"NUMEROCOMPROBANTE", "CODE", "MSG"};
constexpr std::string_view kFeCaeSolicitarNames[] = {
    "ERROR", "ARRAYERRORES", "ARRAYERRORESFORMATO", "CODIGO", "DESCRIPCION", "FAULTCODE",
    "FAULTSTRING", "CAE", "FECHAVENCIMIENTOCAE", "RESULTADO", "NUMEROCOMPROBANTE"};
constexpr std::string_view kConsultarCuitNames[] = {
    "ERRORMONOTRIBUTO", "ERRORREGIMENGENERAL", "ERRORCONSTANCIA", "ERROR", "FAULTCODE",
    "FAULTSTRING", "MENSAJE", "APELLIDO", "NOMBRE", "RAZONSOCIAL", "CODPOSTAL", "DIRECCION",
    "LOCALIDAD", "IDPROVINCIA", "TIPOCLAVE", "TIPOPERSONA", "ESTADOCLAVE", "IDPERSONA",
    "DESCRIPCIONIMPUESTO", "IDIMPUESTO",
    "DOMICILIOFISCAL"};  // marks where the fiscal address begins (an office address may come first)
// getPersonaList_v2 answers: the names of a getPersona answer, and the persona element that
// opens each taxpayer's part of the list.
constexpr std::string_view kConsultarCuitListaNames[] = {
    "ERRORMONOTRIBUTO", "ERRORREGIMENGENERAL", "ERRORCONSTANCIA", "ERROR", "FAULTCODE",
    "FAULTSTRING", "MENSAJE", "APELLIDO", "NOMBRE", "RAZONSOCIAL", "CODPOSTAL", "DIRECCION",
    "LOCALIDAD", "IDPROVINCIA", "TIPOCLAVE", "TIPOPERSONA", "ESTADOCLAVE", "IDPERSONA",
    "DESCRIPCIONIMPUESTO", "IDIMPUESTO", "DOMICILIOFISCAL", "PERSONA"};
constexpr std::string_view kAutorizarBfeNames[] = {"BFEERR", "ERRCODE", "ERRMSG"};

struct Filter {
  std::string_view operation;
  std::span<const std::string_view> kept;
};

constexpr Filter kFilters[] = {
    {"TA", kTaNames},
    {"FEDUMMY", kFeDummyNames},
    {"FECOMPULTIMOAUTORIZADO", kFeCompUltimoAutorizadoNames},
    {"FECAESOLICITAR", kFeCaeSolicitarNames},
    {"CONSULTARCUIT", kConsultarCuitNames},
    {"CONSULTARCUITLISTA", kConsultarCuitListaNames},
    {"AUTORIZARBFE", kAutorizarBfeNames},
};

constexpr size_t kNameWidth = 40;
constexpr std::string_view kArrow = "  ----->   ";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The kept names of one operation, with a quick test by length and first letter in front of the
// full comparison: most nodes of an answer are rejected by it alone.
class KeptNames {
 public:
  explicit KeptNames(std::string_view operation) {
    std::string upper = UpperAscii(operation);
    for (const Filter& filter : kFilters)
      if (filter.operation == upper) names_ = filter.kept;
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
std::string_view Value(const XmlNode& node, std::string& scratch) {
  if (!node.has_text) return {};
  std::string_view text = TrimValue(node.text);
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

}  // namespace

PairList LEERXML(const RunContext& ctx, std::string_view answer, std::string_view operation) {
  static const std::string kValores = "valores.txt";

  XmlDocument document;
  document.Read(answer);  // a document cut at an error still gives its completed nodes
  const KeptNames kept(operation);

  // Only the latest call's pairs may be found in the debug file, so it goes on every call.
  RemoveFile(kValores);

  PairList result;
  result.reserve(32);  // a padron answer keeps about twenty pairs
  std::string scratch;
  std::string line;
  for (const XmlNode& node : document.nodes()) {
    if (node.name.empty()) continue;  // a node without a name gives no pair
    std::string_view kept_name = kept.Find(node.name);
    if (kept_name.empty() && !ctx.LDEBUG) continue;
    std::string_view value = Value(node, scratch);
    if (ctx.LDEBUG) {
      line.clear();
      for (char c : node.name) line.push_back(Upper(c));
      if (line.size() < kNameWidth) line.append(kNameWidth - line.size(), ' ');
      line.append(kArrow).append(value);
      WRITEFILE(kValores, line, 0600);  // the access ticket's token and sign pass through here
    }
    if (!kept_name.empty()) result.push_back(Pair{std::string(kept_name), std::string(value)});
  }
  return result;
}

}  // namespace vorn
