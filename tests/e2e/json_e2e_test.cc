// The JSON results (json=S) of the real program against the simulator: every answer AFIP has
// sent kept whole and valid against the shipped schema, the receptor's VAT condition, elements the
// program has never seen passed through, list runs in order, and the CSV and error files the same
// bytes as without the setting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/cuit.h"
#include "e2e/e2e_common.h"
#include "soap/xml_reader.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::string_literals;

// Runs the program against the simulator and holds its JSON results up against the XML served and
// against the other files of a run without the setting. A test plants an answer or a fault, or
// relies on the simulator's own taxpayers, runs one CUIT or a list, then parses vorncuit.json line
// by line. XmlLeaves and JsonLeaves reduce both sides to (name, text) pairs, which ExpectEveryLeaf
// compares without regard to structure. Results holds what a run left besides the JSON, so two
// runs compare with one ==. Runs of one test share a folder, so their files are read before the
// next run.
constexpr char kQuiet[] = "0,,certif.pfx,S,N,N,";
const EnvList kJsonOn = {{"VORNPADRON_JSON", "S"}};

// nullopt stands for a missing file and "" for an empty one, so a comparison of two runs also
// notices a file that one of them created for nothing.
std::optional<std::string> FileBytes(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
  return Slurp(path);
}

// Every line of a JSON Lines text, parsed.
std::vector<Json> JsonLines(const std::string& text) {
  // Empty text gives an empty vector. A line that is not JSON makes Json::parse throw, which fails
  // the test.
  std::vector<Json> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    EXPECT_NE(end, std::string::npos) << "last line without its LF";
    lines.push_back(Json::parse(text.substr(from, end - from)));
    from = end + 1;
  }
  return lines;
}

// The shipped schema's verdict on a file, through python3-jsonschema; empty when valid.
std::string SchemaProblems(const std::string& file) {
  std::string output;
  const int status = RunCommand({"/usr/bin/python3", std::string(VORN_SOURCE_DIR) + "/tests/e2e/validate_jsonl.py",
                                 std::string(VORN_SOURCE_DIR) + "/docs/vorncuit.schema.json", file},
                                ".", &output);
  // The validator's output is returned with its status, so that comparing with "" prints the
  // reasons when a file is refused.
  return status == 0 ? "" : "status " + std::to_string(status) + ": " + output;
}

// Drops the namespace prefix, which a server may choose freely: "ns2:persona" and "persona" both
// give "persona".
std::string LocalName(std::string_view name) {
  const size_t colon = name.rfind(':');
  return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

// (element name, text) of every element with text inside the answer's person elements.
std::multiset<std::pair<std::string, std::string>> XmlLeaves(const std::string& xml) {
  XmlDocument doc;
  doc.Read(xml);
  std::multiset<std::pair<std::string, std::string>> leaves;
  bool in_person = false;
  std::uint32_t person_depth = 0;
  for (const XmlNode& node : doc.nodes()) {
    if (node.kind != XmlNodeKind::kElement) continue;
    // An element no deeper than the person element lies outside it. This comes before the test for
    // a new person, so that in a list the next persona, at the same depth as the last, closes one
    // and opens the other in the same pass.
    if (in_person && node.depth <= person_depth) in_person = false;
    const std::string name = LocalName(node.name);
    if (!in_person) {
      // The person element itself is not recorded, just what lies below it. An answer with neither
      // name, such as a fault, gives an empty set.
      in_person = name == "personaReturn" || name == "persona";
      person_depth = node.depth;
      continue;
    }
    // Elements without text are left out, as JsonLeaves leaves out empty strings; the two sides
    // must follow the same rule to be comparable.
    if (node.has_text) leaves.emplace(name, std::string(node.text));
  }
  return leaves;
}

// Adds the (name, text) pairs of a JSON value to out. An array has no name of its own, so its
// items take the name of the key that holds it: {"marca":["uno","dos"]} gives (marca, uno) and
// (marca, dos), the same pairs as two marca elements in the XML. Numbers, booleans and null add
// nothing.
void JsonLeaves(const Json& value, const std::string& name, std::multiset<std::pair<std::string, std::string>>& out) {
  if (value.is_string()) {
    if (!value.get<std::string>().empty()) out.emplace(name, value.get<std::string>());
  } else if (value.is_array()) {
    for (const Json& item : value) JsonLeaves(item, name, out);
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) JsonLeaves(item, key, out);
  }
}

// Whether every leaf of the answer's persons is among the JSON persons' leaves.
void ExpectEveryLeaf(const std::string& xml, const std::vector<Json>& objects) {
  // The leaves of all the objects go into one pool, so a list answer can be checked as a whole.
  // Objects without a persona add nothing to it.
  std::multiset<std::pair<std::string, std::string>> json;
  for (const Json& object : objects)
    if (object.contains("persona")) JsonLeaves(object["persona"], "persona", json);
  for (const auto& leaf : XmlLeaves(xml)) {
    const auto found = json.find(leaf);
    EXPECT_NE(found, json.end()) << leaf.first << " = " << leaf.second;
    // Erasing through the iterator takes out one copy; erasing by value would take out every equal
    // one. A pair that the XML has twice must therefore be in the JSON twice. What remains in the
    // pool at the end is not looked at: extra JSON leaves are allowed.
    if (found != json.end()) json.erase(found);
  }
}

// The CUIT a fixture answer is about (its first idPersona), else a CUIT nobody has.
std::string CuitOf(const std::string& xml) {
  const size_t at = xml.find("<idPersona>");
  // Both elevens are lengths: "<idPersona>" has 11 characters, and so has the CUIT that follows
  // it.
  return at == std::string::npos ? "20000000001" : xml.substr(at + 11, 11);
}

class JsonE2eTest : public e2e::SimFolderTest {
 protected:
  // Values in extra win over the simulator's environment, so a test can add a setting such as
  // VORNPADRON_JSON for one run.
  ProgramRun Run(const std::string& line, const EnvList& extra = {}) {
    return RunProgram({line}, dir_.path(), Override(sim_.ProgramEnvironment(), extra));
  }
  std::optional<std::string> File(const char* name) const { return FileBytes(dir_.file(name)); }
  std::vector<Json> Objects() const { return JsonLines(Slurp(dir_.file("vorncuit.json"))); }
};

// What a run leaves besides the JSON file. The defaulted == compares the three files, missing ones
// included, and also the transcript of the windows, so turning JSON on may not change what the
// user sees either.
struct Results {
  std::optional<std::string> records, taxes, errors;
  std::string ui_log;
  bool operator==(const Results&) const = default;
};

TEST_F(JsonE2eTest, EveryFixtureAnswerIsKeptWholeAndValidAndTheCsvFilesDoNotChange) {
  const char* kFixtures[] = {
      "padron_a5_getPersona_errorConstancia_homo.xml",
      "padron_a5_getPersona_errorRegimenGeneral_prod.xml",
      "padron_a5_getPersona_fisica_monotributo_homo.xml",
      "padron_a5_getPersona_fisica_regimen_general_homo.xml",
      "padron_a5_getPersona_juridica_prod.xml",
      "padron_a5_getPersona_juridica_santafe_prod.xml",
      "padron_a5_getPersona_manual_v3.7_cordoba.xml",
      "padron_a5_getPersona_monotributo_dependencia_prod.xml",
      "padron_a5_getPersona_v2_manual_v4.1.xml",
      "padron_a5_fault_no_existe_persona.xml",
      "padron_a5_fault_token_malformado_homo_observed.xml",
  };
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    const std::string xml = AfipFixture(name);
    ASSERT_FALSE(xml.empty());
    const std::string line = kQuiet + CuitOf(xml);
    std::vector<Results> results;
    // The order matters: results[0] is the run without JSON and results[1] the one with it, and
    // the vorncuit.json read after the loop is the second run's.
    for (const EnvList& settings : {EnvList{}, kJsonOn}) {
      // Planted again before each run, so that both runs get the same answer.
      ASSERT_TRUE(sim_.SetAnswer("padron", xml, "text/xml;charset=UTF-8", 200, 1));
      const ProgramRun run = Run(line, settings);
      EXPECT_EQ(run.exit_status, 0) << run.output;
      results.push_back({File("vorncuit.csv"), File("vorncuitimp.csv"), File("vorncuiterro.txt"), run.ui_log});
      if (settings.empty()) {
        // From the second fixture on, the run before this one had JSON on in the same folder, so
        // this also expects no older vorncuit.json to be left lying beside new CSV files.
        EXPECT_EQ(File("vorncuit.json"), std::nullopt);
      }
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(SchemaProblems(dir_.file("vorncuit.json")), "");
    const std::vector<Json> objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["cuit"], CuitOf(xml));
    // The JSON has an error exactly when no CSV record was written, so the two outputs agree on
    // whether the query brought data.
    EXPECT_EQ(objects[0].contains("error"), !results[1].records.has_value());
    ExpectEveryLeaf(xml, objects);
  }
}

TEST_F(JsonE2eTest, ErrorKindsOfASingleQuery) {
  // Has no idPersona element, so CuitOf falls back to 20000000001 for this query; the CUIT in the
  // text is just part of the message.
  const std::string fault =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
      "<faultcode>soap:Server</faultcode><faultstring>Este token no le permite actuar en representacion de la "
      "CUIT 20111111112</faultstring></soap:Fault></soap:Body></soap:Envelope>";
  const struct {
    const char* fixture;  // served as the padron answer; nullptr: the fault below
    std::string body;
    const char* kind;
  } kCases[] = {
      {"padron_a5_fault_no_existe_persona.xml", "", "no_encontrada"},
      {"padron_a5_getPersona_errorConstancia_homo.xml", "", "error_afip"},
      {"padron_a5_getPersona_errorRegimenGeneral_prod.xml", "", "error_afip"},
      {nullptr, fault, "no_autorizado"},
      {nullptr, "   ", "respuesta_invalida"},
      {nullptr, "<html><body>503</body></html>", "respuesta_invalida"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    // The last two bodies, blanks and an HTML page, are served with status 200, so the program has
    // to tell from the content that they are no answer.
    const std::string body = c.fixture ? AfipFixture(c.fixture) : c.body;
    ASSERT_TRUE(sim_.SetAnswer("padron", body, "text/xml;charset=UTF-8", 200, 1));
    const ProgramRun run = Run(kQuiet + CuitOf(body), kJsonOn);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const std::vector<Json> objects = Objects();
    // One object although earlier cases wrote to the same folder: each run replaces the file
    // instead of adding to it.
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["error"], c.kind);
    EXPECT_FALSE(objects[0]["mensaje"].get<std::string>().empty());
    EXPECT_EQ(SchemaProblems(dir_.file("vorncuit.json")), "");
  }
  // A request that brings no answer ends a single query as a fault; the JSON file says which.
  ASSERT_TRUE(sim_.SetFault("padron", "drop", "", 1));
  // The s suffix makes the CUIT a std::string; two character arrays cannot be joined with +.
  const ProgramRun dropped = Run(kQuiet + "20111111112"s, kJsonOn);
  EXPECT_EQ(dropped.exit_status, 1);
  const std::vector<Json> objects = Objects();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["error"], "comunicacion");
}

TEST_F(JsonE2eTest, ReceptorVatConditionOfEachKindOfTaxpayer) {
  // Sources: the ids and texts are those of the invoicing table that RG 5616 made compulsory
  // (FEParamGetCondicionIvaReceptor of the WSFEv1 manual). The VAT states AC (activo), EX (exento)
  // and NA (no alcanzado), and the monotributo social and trabajador independiente promovido as
  // categories of the monotributo, come from AFIP's public design of its padron of tax conditions
  // (afip.gob.ar/genericos/cInscripcion/archivoCompleto.asp).
  const struct {
    const char* cuit;
    std::optional<int> id;  // nullopt: the answer cannot tell
    const char* shows;
  } kCases[] = {
      {"20188192514", 1, "natural person with IVA (30) in force"},
      {"30666666662", 1, "legal person with IVA (30)"},
      {"30777777773", 4, "IVA EXENTO (32)"},
      {"20111111112", 6, "monotributo (20) with a general category"},
      {"20242424248", 13, "monotributo whose category is the social one"},
      {"20262626262", 16, "monotributo whose category is the promoted independent worker"},
      {"20282828287", 15, "IVA in state NA"},
      {"20222222223", 5, "natural person registered in no tax"},
      {"27555555550", 6, "monotributo and IVA together: the monotributo decides, as for the CSV"},
      {"23444444444", std::nullopt, "natural person with income tax only"},
      {"30272727275", std::nullopt, "legal person without VAT or monotributo"},
  };
  // No answer is planted here: the CUIT picks one of the simulator's own taxpayers.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.cuit) + ": " + c.shows);
    const ProgramRun run = Run(kQuiet + std::string(c.cuit), kJsonOn);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const std::vector<Json> objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    const Json& condition = objects[0]["condicion_iva_receptor"];
    if (c.id) {
      // Must be fatal: reading "id" from a null value would throw instead of showing the object.
      ASSERT_TRUE(condition.is_object()) << objects[0].dump();
      EXPECT_EQ(condition["id"], *c.id);
      EXPECT_FALSE(objects[0].contains("condicion_iva_receptor_motivo"));
    } else {
      // When the answer cannot tell, the key stays with a null value and a reason goes beside it;
      // with an id there is no reason.
      EXPECT_TRUE(condition.is_null()) << objects[0].dump();
      EXPECT_FALSE(objects[0]["condicion_iva_receptor_motivo"].get<std::string>().empty());
    }
    EXPECT_EQ(SchemaProblems(dir_.file("vorncuit.json")), "");
  }
}

TEST_F(JsonE2eTest, ElementsTheProgramHasNeverSeenPassThrough) {
  // Mixes known elements with ones made up for the test: a repeated one, an empty one, a nested
  // group, and an extra field inside a tax.
  const std::string answer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<ns2:getPersona_v2Response xmlns:ns2=\"http://a5.soap.ws.server.puc.sr/\"><personaReturn>"
      "<datosGenerales><apellido>ÑANDÚ &amp; CÍA</apellido>"
      "<caracterizacion><idCaracterizacion>639</idCaracterizacion></caracterizacion>"
      "<domicilioFiscal><codPostal>1900</codPostal><direccion>CALLE 7</direccion><idProvincia>1</idProvincia>"
      "<localidad>LA PLATA</localidad></domicilioFiscal><estadoClave>ACTIVO</estadoClave>"
      "<idPersona>20111111112</idPersona><nombre>JUAN</nombre><tipoClave>CUIT</tipoClave>"
      "<tipoPersona>FISICA</tipoPersona>"
      "<domicilioElectronico><correo>a@b.ar</correo><verificado>SI</verificado></domicilioElectronico>"
      "<marca>uno</marca><marca>dos</marca><vacio/></datosGenerales>"
      "<datosMonotributo><impuesto><idImpuesto>20</idImpuesto><estadoImpuesto>AC</estadoImpuesto>"
      "<motivo>ALTA</motivo></impuesto></datosMonotributo>"
      "<beneficios><regimenPromocional><ley>27.264</ley></regimenPromocional></beneficios>"
      "</personaReturn></ns2:getPersona_v2Response></soap:Body></soap:Envelope>";
  ASSERT_TRUE(sim_.SetAnswer("padron", answer, "text/xml;charset=UTF-8", 200, 1));
  const ProgramRun run = Run(kQuiet + "20111111112"s, kJsonOn);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  const std::vector<Json> objects = Objects();
  ASSERT_EQ(objects.size(), 1u);
  const Json& persona = objects[0]["persona"];
  // The entity is decoded and the UTF-8 letters stay as they came.
  EXPECT_EQ(persona["datosGenerales"]["apellido"], "ÑANDÚ & CÍA");
  // An array even though the element occurs once, and the id stays a string. impuesto below
  // follows the same rule, so a reader need not handle one and several differently.
  EXPECT_EQ(persona["datosGenerales"]["caracterizacion"], Json::parse(R"([{"idCaracterizacion":"639"}])"));
  // An unknown element that occurs once becomes a plain object. ordered_json compares keys in
  // their order, so this also checks that the answer's order is kept.
  EXPECT_EQ(persona["datosGenerales"]["domicilioElectronico"], Json::parse(R"({"correo":"a@b.ar","verificado":"SI"})"));
  // An unknown element that is repeated becomes an array, in the order of the answer.
  EXPECT_EQ(persona["datosGenerales"]["marca"], Json::parse(R"(["uno","dos"])"));
  EXPECT_EQ(persona["datosGenerales"]["vacio"], "");
  EXPECT_EQ(persona["datosMonotributo"]["impuesto"],
            Json::parse(R"([{"idImpuesto":"20","estadoImpuesto":"AC","motivo":"ALTA"}])"));
  EXPECT_EQ(persona["beneficios"], Json::parse(R"({"regimenPromocional":{"ley":"27.264"}})"));
  EXPECT_EQ(SchemaProblems(dir_.file("vorncuit.json")), "");
  // The CSV keeps its code page 437 narrowing; the JSON has the answer's own characters.
  EXPECT_EQ(Slurp(dir_.file("vorncuit.csv")).find("\xC3\x91"), std::string::npos);
  // Octal 245 is Ñ in code page 437. An octal escape ends after three digits; a hexadecimal one
  // would take the A that follows as another digit.
  EXPECT_NE(Slurp(dir_.file("vorncuit.csv")).find("\245AND"), std::string::npos);
}

class JsonListE2eTest : public ::testing::Test {
 protected:
  // One simulator for the tests of this class, started on first use. SetUp resets it, so that an
  // answer or fault planted by one test does not reach the next.
  static SimHarness& Sim() {
    static SimHarness sim({"--already-window", "-1", "--synthetic"});
    return sim;
  }

  void SetUp() override {
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    if (!Sim().ok()) GTEST_SKIP() << Sim().error();
    ASSERT_TRUE(Sim().Reset());
    // The certificate without a password, since the command line of these tests gives none.
    Spit(work_.file("certif.pfx"), Slurp(Sim().certs().user_nopass_pfx));
    ::mkdir(work_.file("out").c_str(), 0755);
  }

  // Runs lista.txt, which the test must have written before, with results going to out. The
  // caller's settings win over the service set here.
  Results RunList(const EnvList& settings) {
    const ProgramRun run =
        RunProgram({"0,,certif.pfx,N,N,N,@lista.txt,,out"}, work_.path(),
                   Override(Sim().ProgramEnvironment(),
                            Override({{"VORNPADRON_SERVICE", "ws_sr_constancia_inscripcion"}}, settings)),
                   180);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    return {FileBytes(work_.file("out/vorncuit.csv")), FileBytes(work_.file("out/vorncuitimp.csv")),
            FileBytes(work_.file("out/vorncuiterro.txt")), run.ui_log};
  }

  TempDir work_{false};
};

TEST_F(JsonListE2eTest, ListOf600GivesOneObjectPerCuitInOrderWithFailuresAsObjects) {
  // Synthetic taxpayers of every kind, CUITs nobody has (a wrong check digit), and lines that are
  // no CUIT, each kept where it stands.
  std::vector<std::string> expected;  // the "cuit" of each object, in order
  std::string list;
  for (int i = 0; expected.size() < 600; ++i) {
    // 30000000 + i * 41 keeps eight digits for any i reached here, so ten is always ten characters
    // long.
    const std::string ten = (i % 5 == 0 ? "30" : "20") + std::to_string(30000000 + i * 41);
    const std::optional<int> digit = CuitCheckDigit(ten);
    // Some numbers have no check digit and are skipped, which is why the loop counts entries and
    // not rounds.
    if (!digit) continue;
    std::string cuit = ten + std::to_string(*digit);
    // One round in seven gets the next digit, with 9 wrapping to 0: still eleven digits, but a
    // CUIT nobody has. It is expected as no_encontrada, not as cuit_invalida.
    if (i % 7 == 3) cuit[10] = static_cast<char>('0' + (cuit[10] - '0' + 1) % 10);
    list += cuit + "\n";
    expected.push_back(cuit);
    if (i % 97 == 5) {
      list += "no es una cuit\n";
      // A line that is no CUIT is expected back as its own text in "cuit".
      expected.push_back("no es una cuit");
    }
  }
  Spit(work_.file("lista.txt"), list);
  const Results without = RunList({});
  EXPECT_EQ(FileBytes(work_.file("out/vorncuit.json")), std::nullopt);
  const Results with = RunList(kJsonOn);
  EXPECT_EQ(without, with);
  EXPECT_EQ(FileBytes(work_.file("out/vorncuit.json.parcial")), std::nullopt);

  const std::vector<Json> objects = JsonLines(Slurp(work_.file("out/vorncuit.json")));
  // Fatal, because the loop below uses the same index in both vectors.
  ASSERT_EQ(objects.size(), expected.size());
  std::map<std::string, int> kinds;
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i]["cuit"], expected[i]) << i;
    kinds[objects[i].contains("error") ? objects[i]["error"].get<std::string>() : "datos"]++;
  }
  EXPECT_GT(kinds["datos"], 400);
  EXPECT_GT(kinds["no_encontrada"], 50);
  EXPECT_GT(kinds["cuit_invalida"], 3);
  // Just the three kinds checked above: a failed request anywhere in the list would show up as a
  // fourth.
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_EQ(SchemaProblems(work_.file("out/vorncuit.json")), "");
}

TEST_F(JsonListE2eTest, TheManualsListAnswerIsKeptWhole) {
  const std::string xml = AfipFixture("padron_a5_getPersonaList_v2_manual.xml");
  Spit(work_.file("lista.txt"), "20224107030\n27015942210\n12345678901\n");
  // Two runs follow, without and with JSON, and both need this answer.
  ASSERT_TRUE(Sim().SetAnswer("padron", xml, "text/xml;charset=UTF-8", 200, 2));
  const Results without = RunList({});
  EXPECT_EQ(without, RunList(kJsonOn));
  const std::vector<Json> objects = JsonLines(Slurp(work_.file("out/vorncuit.json")));
  ASSERT_EQ(objects.size(), 3u) << Slurp(work_.file("out/vorncuit.json"));
  EXPECT_FALSE(objects[0].contains("error")) << objects[0].dump();
  EXPECT_FALSE(objects[1].contains("error"));
  // A CUIT without data still gets its object, in its own place after the two that have data.
  EXPECT_EQ(objects[2]["error"], "no_encontrada");
  EXPECT_EQ(SchemaProblems(work_.file("out/vorncuit.json")), "");
  ExpectEveryLeaf(xml, objects);
}

TEST_F(JsonListE2eTest, ARequestWithoutAnswerAndAStalledServiceAreFailuresOfTheirCuits) {
  std::string list;
  std::vector<std::string> cuits;
  for (int i = 0; cuits.size() < 760; ++i) {
    const std::string ten = "20" + std::to_string(40000000 + i * 13);
    if (const std::optional<int> digit = CuitCheckDigit(ten)) cuits.push_back(ten + std::to_string(*digit));
  }
  for (const std::string& cuit : cuits) list += cuit + "\n";
  Spit(work_.file("lista.txt"), list);
  // Two requests in a row that bring nothing stop the asking: the third is never made.
  ASSERT_TRUE(Sim().SetFault("padron", "drop"));
  RunProgram({"0,,certif.pfx,S,N,N,@lista.txt,,out"}, work_.path(),
             Override(Sim().ProgramEnvironment(),
                      {{"VORNPADRON_SERVICE", "ws_sr_constancia_inscripcion"}, {"VORNPADRON_JSON", "S"}}),
             180);
  const std::vector<Json> objects = JsonLines(Slurp(work_.file("out/vorncuit.json")));
  ASSERT_EQ(objects.size(), cuits.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i]["cuit"], cuits[i]);
    // Two failed requests account for the first 500, at 250 CUITs each. The 260 left were never
    // asked for and get another kind, so a reader can tell a failed request from one not made.
    EXPECT_EQ(objects[i]["error"], i < 500 ? "comunicacion" : "servicio_no_disponible") << i;
  }
  EXPECT_EQ(SchemaProblems(work_.file("out/vorncuit.json")), "");
}

}  // namespace
}  // namespace vorn::test
