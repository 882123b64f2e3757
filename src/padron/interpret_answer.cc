#include "padron/interpret_answer.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "common/codepage.h"
#include "common/provinces.h"
#include "common/text.h"

namespace vorn {
namespace {

// A name is looked up by prefix: with the names the flattening keeps, that is the pair so named.
std::optional<size_t> FindPair(const PairList& pairs, std::string_view name, size_t from = 0) {
  for (size_t i = from; i < pairs.size(); ++i)
    if (pairs[i].name.starts_with(name)) return i;
  return std::nullopt;
}

// A missing pair reads as empty text so that every output keeps its shape.
std::string ValueOf(const PairList& pairs, std::string_view name, size_t from = 0) {
  std::optional<size_t> i = FindPair(pairs, name, from);
  return i ? std::string(pairs[*i].value) : std::string();
}

std::string WithoutCommas(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  return text;
}

// An error section reports every ERROR pair after its heading, to the end of the whole answer:
// the scan does not stop where the section ends.
std::vector<AnswerReport> ConstanciaReports(const PairList& pairs, size_t section) {
  std::vector<AnswerReport> reports;
  for (size_t i = section + 1; i < pairs.size(); ++i) {
    if (pairs[i].name != "ERROR") continue;
    std::string text = "ERROR CONSTANCIA: " + BlankControlBytes(std::string(TrimValue(pairs[i].value)));
    reports.push_back({NarrowedToCp1252(text), text});
  }
  return reports;
}

// Only an ERROR directly followed by its MENSAJE is reported.
std::vector<AnswerReport> PairedReports(const PairList& pairs, size_t section, const std::string& heading) {
  std::vector<AnswerReport> reports;
  for (size_t i = section + 1; i + 1 < pairs.size(); ++i) {
    if (pairs[i].name != "ERROR" || pairs[i + 1].name != "MENSAJE") continue;
    std::string error = BlankControlBytes(std::string(TrimValue(pairs[i].value)));
    std::string message = BlankControlBytes(std::string(TrimValue(pairs[i + 1].value)));
    reports.push_back(
        {heading + NarrowedToCp1252(error) + "\r\n" + NarrowedToCp1252(message), heading + error + " " + message});
  }
  return reports;
}

bool SaysNoSuchPerson(std::string_view text) { return Contains(LowerAscii(text), "no existe persona"); }

// A SOAP fault's kind, from its text: AFIP gives them no code of their own.
FailureKind KindOfFault(std::string_view text) {
  const std::string lower = LowerAscii(text);
  if (SaysNoSuchPerson(lower)) return FailureKind::kNotFound;
  // "Este token no le permite actuar en representacion de la CUIT ...", coe.notAuthorized.
  if (Contains(lower, "representacion") || Contains(lower, "autoriz")) return FailureKind::kNotAuthorized;
  if (Contains(lower, "token") || Contains(lower, "sign")) return FailureKind::kTicket;
  return FailureKind::kAfipError;
}

// An error section's kind: a person AFIP does not know, else an error about the person.
FailureKind KindOfSection(const std::vector<AnswerReport>& reports) {
  for (const AnswerReport& report : reports)
    if (SaysNoSuchPerson(report.line)) return FailureKind::kNotFound;
  return FailureKind::kAfipError;
}

// The first section present decides, and sets the meaning's reports and kind; false when the
// answer carries none.
bool TakeErrorReports(const PairList& pairs, AnswerMeaning& meaning) {
  if (std::optional<size_t> fault = FindPair(pairs, "FAULTSTRING")) {
    // The server's text may carry line breaks of its own: in the box they would pass for lines
    // of the program's.
    const std::string text = BlankControlBytes(std::string(pairs[*fault].value));
    meaning.reports = {{"ERROR: \r\n" + NarrowedToCp1252(text), "ERROR FAULTSTRING: " + text}};
    meaning.failure = KindOfFault(text);
    return true;
  }
  if (std::optional<size_t> constancia = FindPair(pairs, "ERRORCONSTANCIA")) {
    meaning.reports = ConstanciaReports(pairs, *constancia);
  } else if (std::optional<size_t> general = FindPair(pairs, "ERRORREGIMENGENERAL")) {
    meaning.reports = PairedReports(pairs, *general, "ERROR REGIMEN GENERAL: ");
  } else if (std::optional<size_t> monotributo = FindPair(pairs, "ERRORMONOTRIBUTO")) {
    meaning.reports = PairedReports(pairs, *monotributo, "ERROR MONOTRIBUTO: ");
  } else {
    return false;
  }
  meaning.failure = KindOfSection(meaning.reports);
  return true;
}

struct VatCategory {
  const char* letter;
  const char* description;
};

// The first rule that applies: a monotributo tax outweighs VAT.
VatCategory CategoryOf(const std::vector<long long>& taxes) {
  auto has = [&taxes](long long id) { return std::find(taxes.begin(), taxes.end(), id) != taxes.end(); };
  if (taxes.empty()) return {"F", "CONSUMIDOR FINAL"};
  if (has(20) || has(21) || has(22)) return {"M", "MONOTRIBUTO"};
  if (has(30)) return {"I", "IVA INSCRIPTO"};
  return {"E", "IVA EXENTO"};
}

TaxpayerRecord ExtractRecord(const PairList& pairs) {
  TaxpayerRecord r;
  r.person_type = ValueOf(pairs, "TIPOPERSONA");
  if (TrimValue(r.person_type) == "JURIDICA") {
    r.surname = WithoutCommas(ValueOf(pairs, "RAZONSOCIAL"));
  } else {
    r.surname = WithoutCommas(ValueOf(pairs, "APELLIDO"));
    r.first_name = WithoutCommas(ValueOf(pairs, "NOMBRE"));
  }

  // AFIP lists the elements of datosGenerales alphabetically, so the address of the taxpayer's
  // AFIP office (dependencia) comes before the fiscal address; the fiscal one is wanted.
  size_t address = FindPair(pairs, "DOMICILIOFISCAL").value_or(0);
  r.address = WithoutCommas(ValueOf(pairs, "DIRECCION", address));

  std::optional<size_t> province = FindPair(pairs, "IDPROVINCIA", address);
  long long province_id = -1;  // an answer without a province is not taken for the capital
  if (province) {
    r.province_id = pairs[*province].value;
    province_id = LeadingNumber(r.province_id);
  }
  Province row = ProvinceOf(static_cast<double>(province_id));
  r.province_letter = std::string(TrimValue(row.letter));
  r.province_name = std::string(TrimValue(row.name));
  r.locality = province_id == 0 ? "C.A.B.A." : WithoutCommas(ValueOf(pairs, "LOCALIDAD", address));

  r.postal_code = ValueOf(pairs, "CODPOSTAL", address);
  r.key_type = ValueOf(pairs, "TIPOCLAVE");
  r.cuit = ValueOf(pairs, "IDPERSONA");
  r.key_state = ValueOf(pairs, "ESTADOCLAVE");

  for (const Pair& pair : pairs)
    if (pair.name == "IDIMPUESTO") r.taxes.push_back(LeadingNumber(TrimValue(pair.value)));
  VatCategory category = CategoryOf(r.taxes);
  r.vat_letter = category.letter;
  r.vat_description = category.description;
  return r;
}

}  // namespace

AnswerMeaning InterpretAnswer(const PairList& pairs) {
  AnswerMeaning meaning;
  if (TakeErrorReports(pairs, meaning)) return meaning;
  if (!FindPair(pairs, "TIPOPERSONA")) {
    meaning.reports.push_back(
        {"ERROR INDETERMINADO... REVISAR XML RESPUESTA", "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"});
    return meaning;
  }
  meaning.kind = AnswerMeaning::Kind::kRecord;
  meaning.record = ExtractRecord(pairs);
  return meaning;
}

AnswerMeaning InterpretAnswerTo(const PairList& pairs, const std::string& asked_cuit) {
  AnswerMeaning meaning = InterpretAnswer(pairs);
  // A server that mixes up its answers (or one that arrived for an earlier question) would
  // otherwise have another person's data written and counted as the asked CUIT's.
  if (meaning.kind == AnswerMeaning::Kind::kRecord && meaning.record.cuit != asked_cuit) {
    const std::string text = "LA RESPUESTA ES DE OTRA CUIT, NO DE " + asked_cuit;
    meaning = AnswerMeaning{AnswerMeaning::Kind::kRejected, {{text, text}}, FailureKind::kInvalidAnswer, {}};
  }
  return meaning;
}

}  // namespace vorn
