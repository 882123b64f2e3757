/*
 * Checks how an XML answer becomes a flat list of name and value pairs, with names upper-cased and
 * chosen by a filter. The fixture's Flatten runs the code under test and, with debug on, also
 * fills a member with one text line per named node; Valores splits that member, so it belongs
 * after a debug run. Small inputs written here pin the rewriting of values, the matching of names
 * and the handling of broken answers, and recorded answers pin the real ones. The last tests hold
 * the two outputs against each other and against a separate scan, then nest elements a million
 * deep.
 */
#include "soap/flatten_answer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::AfipFixture;
using test::Slurp;

// The loop leaves start just past the last CR LF, so it equals the size only if nothing follows
// that break: for "a\r\nb\r\n" it goes 0, 3, 6. An empty text gives no lines and passes.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

class FlattenAnswerTest : public ::testing::Test {
 protected:
  // debug: the named nodes' lines kept for Valores.
  PairList Flatten(std::string_view xml, AnswerFilter filter, bool debug = false) {
    // The marker has no CR LF, so calling Valores after a run without debug fails in Lines. It
    // also shows that a debug run replaces the string rather than adding to it.
    named_nodes_ = "(not asked for)";
    return FlattenAnswer(xml, filter, debug ? &named_nodes_ : nullptr);
  }
  std::vector<std::string> Valores() { return Lines(named_nodes_); }

  std::string named_nodes_;
};

// The label becomes part of the test's name, so labels must differ and hold only letters, digits
// and underscores.
struct ValueCase {
  const char* label;
  std::string text;   // the element's content
  std::string value;  // what the pair holds
};

class FlattenAnswerValues : public FlattenAnswerTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(FlattenAnswerValues, TrimsAndRewritesDates) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(Flatten("<r><token>" + c.text + "</token></r>", AnswerFilter::kTicket), (PairList{{"TOKEN", c.value}}));
}

// Blanks are trimmed first. Ten characters with dashes at 5 and 8 are then turned round by
// position, digits or not: abcd-fg-ij gives ij/fg/abcd. A longer text with those dashes keeps its
// first ten characters, gets a blank for the eleventh and then at most twelve more, so
// 12:00:00-03:00 without milliseconds is cut to 12:00:00-03: and a lone eleventh character
// vanishes. The octal \234 is byte 9C; written as \x9C it would take the E after it into the
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlattenAnswerValues,
    ::testing::Values(ValueCase{"empty", "", ""}, ValueCase{"blanks_only", " \r\n\t ", ""},
                      ValueCase{"only_children", "<a>1</a><b/>", ""}, ValueCase{"trimmed", "\r\n\t  x y \t ", "x y"},
                      ValueCase{"amp_decoded", "A &amp; B", "A & B"},
                      ValueCase{"numeric_reference_kept", "ANDR&#201;S", "ANDR&#201;S"},
                      ValueCase{"high_bytes_kept", "ARG\xC3\234ELLO \xC1", "ARG\xC3\234ELLO \xC1"},
                      ValueCase{"date", "2015-11-05", "05/11/2015"},
                      ValueCase{"date_with_blanks", "  2015-11-05  ", "05/11/2015"},
                      ValueCase{"date_time_with_zone", "2015-11-05T19:09:20.835-03:00", "2015-11-05 19:09:20.835"},
                      ValueCase{"date_time_without_millis", "1986-06-18T12:00:00-03:00", "1986-06-18 12:00:00-03:"},
                      ValueCase{"eleven_characters_give_the_bare_date", "2015-11-05X", "2015-11-05"},
                      ValueCase{"twelve_characters", "1234-67-90ab", "1234-67-90 b"},
                      ValueCase{"eight_characters", "2015-11-", "2015-11-"},
                      ValueCase{"nine_characters", "2015-11-0", "2015-11-0"},
                      ValueCase{"other_dashes", "ab-d-fgh-j", "ab-d-fgh-j"},
                      ValueCase{"ten_characters_dashes_at_5_and_8", "abcd-fg-ij", "ij/fg/abcd"},
                      ValueCase{"dash_only_at_5", "2015-1105", "2015-1105"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(FlattenAnswerTest, EmptyOrNonXmlAnswerGivesNothing) {
  for (const char* answer : {"", " \r\n", "Service Unavailable", "<html><body>Error 500"}) {
    EXPECT_TRUE(Flatten(answer, AnswerFilter::kPersona).empty()) << answer;
    EXPECT_TRUE(Flatten(answer, AnswerFilter::kPersona, true).empty()) << answer;
    // Not even the unclosed html element leaves a line, and the marker set by Flatten must be
    // gone.
    EXPECT_EQ(named_nodes_, "") << answer;
  }
}

TEST_F(FlattenAnswerTest, MixedContentGivesTheOuterElementNoValue) {
  // A child element empties its parent's value, text on both sides included. The parent still
  // comes first because pairs follow the order of the start tags.
  EXPECT_EQ(Flatten("<r><apellido>t1<nombre>t2</nombre>t3</apellido></r>", AnswerFilter::kPersona),
            (PairList{{"APELLIDO", ""}, {"NOMBRE", "t2"}}));
}

TEST_F(FlattenAnswerTest, EachFilterKeepsItsOwnNamesWhateverTheirCase) {
  // code and BFEErr are in the document to be dropped: none of the three filters used here has
  // them.
  const std::string xml = "<r><token>t</token><code>1</code><IdImpuesto>30</IdImpuesto><BFEErr>e</BFEErr></r>";
  EXPECT_EQ(Flatten(xml, AnswerFilter::kTicket), (PairList{{"TOKEN", "t"}}));
  EXPECT_EQ(Flatten(xml, AnswerFilter::kPersona), (PairList{{"IDIMPUESTO", "30"}}));
  EXPECT_EQ(Flatten(xml, AnswerFilter::kPersonaList), (PairList{{"IDIMPUESTO", "30"}}));
}

TEST_F(FlattenAnswerTest, EveryFilterKeepsItsNames) {
  struct Row {
    // Rows without a filter still add their names to the document, where they serve as names the
    // real filters have to drop unless they share them.
    std::optional<AnswerFilter> filter;  // none: names of answers this program never reads
    std::vector<const char*> names;
  };
  const Row rows[] = {
      {AnswerFilter::kTicket,
       {"FAULTCODE", "FAULTSTRING", "GENERATIONTIME", "EXPIRATIONTIME", "DESTINATION", "TOKEN", "SIGN"}},
      {std::nullopt, {"APPSERVER", "DBSERVER", "AUTHSERVER", "CODE", "MSG"}},
      {std::nullopt, {"NUMEROCOMPROBANTE", "CODE", "MSG"}},
      {std::nullopt,
       {"ERROR", "ARRAYERRORES", "ARRAYERRORESFORMATO", "CODIGO", "DESCRIPCION", "FAULTCODE", "FAULTSTRING", "CAE",
        "FECHAVENCIMIENTOCAE", "RESULTADO", "NUMEROCOMPROBANTE"}},
      {AnswerFilter::kPersona,
       {"ERRORMONOTRIBUTO",
        "ERRORREGIMENGENERAL",
        "ERRORCONSTANCIA",
        "ERROR",
        "FAULTCODE",
        "FAULTSTRING",
        "MENSAJE",
        "APELLIDO",
        "NOMBRE",
        "RAZONSOCIAL",
        "CODPOSTAL",
        "DIRECCION",
        "LOCALIDAD",
        "IDPROVINCIA",
        "TIPOCLAVE",
        "TIPOPERSONA",
        "ESTADOCLAVE",
        "IDPERSONA",
        "DESCRIPCIONIMPUESTO",
        "IDIMPUESTO",
        "DOMICILIOFISCAL"}},
      {AnswerFilter::kPersonaList,
       {"ERRORMONOTRIBUTO",
        "ERRORREGIMENGENERAL",
        "ERRORCONSTANCIA",
        "ERROR",
        "FAULTCODE",
        "FAULTSTRING",
        "MENSAJE",
        "APELLIDO",
        "NOMBRE",
        "RAZONSOCIAL",
        "CODPOSTAL",
        "DIRECCION",
        "LOCALIDAD",
        "IDPROVINCIA",
        "TIPOCLAVE",
        "TIPOPERSONA",
        "ESTADOCLAVE",
        "IDPERSONA",
        "DESCRIPCIONIMPUESTO",
        "IDIMPUESTO",
        "DOMICILIOFISCAL",
        "PERSONA"}},
      {std::nullopt, {"BFEERR", "ERRCODE", "ERRMSG"}},
  };
  // Every name of the table, lower-cased, with near misses around each: a prefix, a longer name.
  std::string xml = "<r>";
  // Each name goes in three times with a value that tells the forms apart: p under a prefix, v
  // plain, x with an s added. A p or x in the result means that names are matched too loosely.
  for (const Row& row : rows) {
    for (const char* name : row.names) {
      std::string lower(name);
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      xml +=
          "<ns2:" + lower + ">p</ns2:" + lower + "><" + lower + ">v</" + lower + "><" + lower + "s>x</" + lower + "s>";
    }
  }
  xml += "</r>";
  for (const Row& row : rows) {
    if (!row.filter) continue;
    // The expected list walks the document's names in order and takes those this row keeps. A name
    // shared by several rows is in the document once for each, so FAULTCODE, found in four rows,
    // is expected four times by every filter.
    PairList expected;
    for (const Row& any : rows)
      for (const char* name : any.names)
        for (const char* kept : row.names)
          if (std::string_view(name) == kept) expected.push_back({name, "v"});
    EXPECT_EQ(Flatten(xml, *row.filter), expected) << static_cast<int>(*row.filter);
  }
}

TEST_F(FlattenAnswerTest, DuplicatesKeptInDocumentOrder) {
  // Neither the repeated 20 nor the deeper level of 30 changes anything: pairs are not merged,
  // sorted or grouped by parent.
  EXPECT_EQ(Flatten("<r><idImpuesto>20</idImpuesto><x><idImpuesto>30</idImpuesto></x><idImpuesto>20</idImpuesto></r>",
                    AnswerFilter::kPersona),
            (PairList{{"IDIMPUESTO", "20"}, {"IDIMPUESTO", "30"}, {"IDIMPUESTO", "20"}}));
}

TEST_F(FlattenAnswerTest, PrefixedNamesPassNoFilter) {
  // A prefix is part of the name, so ns2:token is not TOKEN. A colon in a value, as in
  // soap:Server, has no such effect.
  EXPECT_EQ(Flatten("<soap:Fault><faultcode>soap:Server</faultcode><ns2:token>p</ns2:token><token>t</token>"
                    "<ns1:faultstring>x</ns1:faultstring></soap:Fault>",
                    AnswerFilter::kTicket),
            (PairList{{"FAULTCODE", "soap:Server"}, {"TOKEN", "t"}}));
}

TEST_F(FlattenAnswerTest, EveryNamedNodeIsALineOfItsOwn) {
  // The three lengths lie around the width of the name column, which is 40: shorter names are
  // padded to it, longer ones are not cut, and two blanks follow in either case.
  const std::string name39(39, 'a'), name40(40, 'b'), name41(41, 'c');
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>text<token>2015-11-05</token>tail<" + name39 +
                          "/><" + name40 + "> v </" + name40 + "><" + name41 + "/><!--c--><ns2:y>\xC1</ns2:y></r>";
  EXPECT_EQ(Flatten(xml, AnswerFilter::kTicket, true), (PairList{{"TOKEN", "05/11/2015"}}));
  // Texts and the comment give no lines. The declaration does, with its attributes as the value,
  // and so do names the filter drops. Values are the finished ones, trimmed and with the date
  // turned round.
  EXPECT_EQ(Valores(), (std::vector<std::string>{
                           "XML                                       ----->   version=\"1.0\" encoding=\"UTF-8\"",
                           "R                                         ----->   ",
                           "TOKEN                                     ----->   05/11/2015",
                           std::string(39, 'A') + "   ----->   ",
                           std::string(40, 'B') + "  ----->   v",
                           std::string(41, 'C') + "  ----->   ",
                           "NS2:Y                                     ----->   \xC1",
                       }));
}

TEST_F(FlattenAnswerTest, AnswerWithNothingKeptStillGivesItsNodes) {
  EXPECT_TRUE(Flatten("<other>t</other>", AnswerFilter::kTicket, true).empty());
  EXPECT_EQ(Valores(), std::vector<std::string>{"OTHER                                     ----->   t"});
}

TEST_F(FlattenAnswerTest, BrokenAnswerKeepsOnlyCompletedTopLevelNodes) {
  const std::string answer = AfipFixture("wsaa_loginCms_response_homo_2018.xml");
  const std::string declaration =
      "XML                                       ----->   version=\"1.0\" encoding=\"UTF-8\"";

  // Cut in the middle of the outermost element.
  EXPECT_TRUE(Flatten(answer.substr(0, answer.size() / 2), AnswerFilter::kTicket, true).empty());
  // A node counts once its top-level element is closed. The declaration was complete before the
  // cut, so it alone remains.
  EXPECT_EQ(Valores(), std::vector<std::string>{declaration});

  // An error deep inside, after the ticket's names have been read.
  std::string broken = answer;
  // The stray ampersand stands right before an end tag, which stops the reading there; the
  // enclosing elements are never completed, and what was read inside them is dropped.
  broken.insert(broken.find("</loginCmsReturn>"), "&");
  EXPECT_TRUE(Flatten(broken, AnswerFilter::kTicket, true).empty());
  EXPECT_EQ(Valores(), std::vector<std::string>{declaration});

  const std::string persona = AfipFixture("padron_a5_getPersona_juridica_prod.xml");
  // The last 20 characters hold no more than closing markup, yet without them the whole answer
  // yields nothing, rather than a list that looks complete.
  EXPECT_TRUE(Flatten(persona.substr(0, persona.size() - 20), AnswerFilter::kPersona).empty());
}

// The WSAA call un-escapes the answer, so the ticket arrives as real elements inside the body,
// its own XML declaration included, with adjacent tags split onto lines.
TEST_F(FlattenAnswerTest, UnescapedTicketWithSecondDeclaration) {
  std::string answer = AfipFixture("wsaa_loginCms_response_homo_2018.xml");
  // The ampersand has to come last: replaced first, it would turn a doubly escaped &amp;lt; into
  // &lt; and the next step would unescape it a second time.
  for (auto [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
    answer = ReplaceAll(answer, from, to);
  answer = ReplaceAll(answer, "><", ">\r\n<");

  PairList pairs = Flatten(answer, AnswerFilter::kTicket, true);
  // The indexes below need all five pairs, so a wrong count ends the test here.
  ASSERT_EQ(pairs.size(), 5u);
  EXPECT_EQ(pairs[0], (Pair{"DESTINATION", "SERIALNUMBER=CUIT 20376793126, CN=batman"}));
  EXPECT_EQ(pairs[1], (Pair{"GENERATIONTIME", "2018-04-06 15:09:37.563"}));
  EXPECT_EQ(pairs[2], (Pair{"EXPIRATIONTIME", "2018-04-07 03:09:37.563"}));
  EXPECT_EQ(pairs[3].name, "TOKEN");
  EXPECT_TRUE(pairs[3].value.starts_with("PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiIHN0YW5kYWxvbmU9In"));
  EXPECT_TRUE(pairs[3].value.ends_with("PC9zc28+Cg=="));
  EXPECT_EQ(
      pairs[4],
      (Pair{"SIGN",
            "lOc0Zqwik+3aR5iIgbWQPvG/uNr8aIlUKGnMH7RRvGKyOetAqFdJFe42a1IdhnVhoPnFgacJ/"
            "aPKANgoodkV9UiQrq90UBJSVzOWQXUMwkK+tVP3JqgrsIlVBXF2qI6pmpIF4O/yUlL+CVBwbeamVyga5sz77qhpt1POSp3nkk0="}));

  std::vector<std::string> valores = Valores();
  ASSERT_GE(valores.size(), 6u);
  // A declaration in the middle of a document is not well-formed XML, but it must be read as one
  // more node. It is at index 5 because the outer declaration and the elements around the ticket
  // come before it.
  EXPECT_EQ(valores[5],
            "XML                                       ----->   version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"");
}

struct FixtureCase {
  const char* file;
  AnswerFilter filter;
  PairList pairs;
};

class FlattenAnswerFixtures : public FlattenAnswerTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FlattenAnswerFixtures, GivesTheFilteredPairs) {
  const FixtureCase& c = GetParam();
  EXPECT_EQ(Flatten(AfipFixture(c.file), c.filter), c.pairs);
}

// An element that only holds others, such as DOMICILIOFISCAL, comes with an empty value and its
// fields follow as pairs of their own. Tax numbers and descriptions stand in the order of the
// document and need not alternate: the company's answer ends in an IDIMPUESTO 217 with no
// description of its own. Code that reads the list can't count on neat couples.
INSTANTIATE_TEST_SUITE_P(
    RealAnswers, FlattenAnswerFixtures,
    ::testing::Values(
        FixtureCase{"padron_a5_getPersona_fisica_monotributo_homo.xml",
                    AnswerFilter::kPersona,
                    {{"APELLIDO", "ARG\xC3\234ELLO"},
                     {"DOMICILIOFISCAL", ""},
                     {"CODPOSTAL", "1900"},
                     {"DIRECCION", "47 1421"},
                     {"IDPROVINCIA", "1"},
                     {"LOCALIDAD", "LA PLATA NOROESTE CALLE 50"},
                     {"ESTADOCLAVE", "ACTIVO"},
                     {"IDPERSONA", "20221124643"},
                     {"NOMBRE", "ALFREDO OSCAR"},
                     {"TIPOCLAVE", "CUIT"},
                     {"TIPOPERSONA", "FISICA"},
                     {"IDIMPUESTO", "20"},
                     {"DESCRIPCIONIMPUESTO", "MONOTRIBUTO"},
                     {"IDIMPUESTO", "20"},
                     {"DESCRIPCIONIMPUESTO",
                      "REGIMENES DE INFORMACI\xC3\x93"
                      "N"},
                     {"IDIMPUESTO", "103"},
                     {"DESCRIPCIONIMPUESTO", "APORTES SEG.SOCIAL AUTONOMOS"},
                     {"IDIMPUESTO", "308"}}},
        FixtureCase{"padron_a5_getPersona_juridica_prod.xml",
                    AnswerFilter::kPersona,
                    {{"DOMICILIOFISCAL", ""},
                     {"CODPOSTAL", "1900"},
                     {"DIRECCION", "47 1421"},
                     {"IDPROVINCIA", "1"},
                     {"LOCALIDAD", "LA PLATA NOROESTE CALLE 50"},
                     {"ESTADOCLAVE", "ACTIVO"},
                     {"IDPERSONA", "30611224849"},
                     {"RAZONSOCIAL", "GALTEC SA"},
                     {"TIPOCLAVE", "CUIT"},
                     {"TIPOPERSONA", "JURIDICA"},
                     {"DESCRIPCIONIMPUESTO", "GANANCIAS SOCIEDADES"},
                     {"IDIMPUESTO", "10"},
                     {"DESCRIPCIONIMPUESTO", "IVA"},
                     {"IDIMPUESTO", "30"},
                     {"DESCRIPCIONIMPUESTO",
                      "REGIMENES DE INFORMACI\xC3\x93"
                      "N"},
                     {"IDIMPUESTO", "103"},
                     {"DESCRIPCIONIMPUESTO", "BP-ACCIONES O PARTICIPACIONES"},
                     {"IDIMPUESTO", "211"},
                     {"DESCRIPCIONIMPUESTO", "SICORE-IMPTO.A LAS GANANCIAS"},
                     {"IDIMPUESTO", "217"},
                     {"DESCRIPCIONIMPUESTO", "EMPLEADOR-APORTES SEG. SOCIAL"},
                     {"IDIMPUESTO", "301"},
                     {"IDIMPUESTO", "217"}}},
        FixtureCase{"padron_a5_getPersona_errorConstancia_homo.xml",
                    AnswerFilter::kPersona,
                    {{"ERRORCONSTANCIA", ""},
                     {"APELLIDO", "VICTORIA CAROLINA"},
                     {"ERROR", "Estado erroneo del domicilio"},
                     {"IDPERSONA", "20201797064"},
                     {"NOMBRE", "DARIO"}}},
        FixtureCase{"padron_a5_fault_no_existe_persona.xml",
                    AnswerFilter::kPersona,
                    {{"FAULTCODE", "soap:Server"}, {"FAULTSTRING", "No existe persona con ese Id"}}},
        FixtureCase{
            "wsaa_loginTicketResponse_TA_homo_2015.xml",
            AnswerFilter::kTicket,
            {{"DESTINATION", "C=ar, O=nim, SERIALNUMBER=CUIT 20319944762, CN=aabcehmt"},
             {"GENERATIONTIME", "2015-11-05 19:09:20.835"},
             {"EXPIRATIONTIME", "2015-11-06 07:09:20.835"},
             {"TOKEN",
              "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiIHN0YW5kYWxvbmU9InllcyI/Pgo8c3NvIHZlcnNpb249IjIuMCI+"
              "CiAgICA8aWQgdW5pcXVlX2lkPSI5Njc4NDA3MTYiIHNyYz0iQ049d3NhYWhvbW8sIE89QUZJUCwgQz1BUiwgU0VSSUFMTlVNQkVS"
              "PUNVSVQgMzM2OTM0NTAyMzkiIGdlbl90aW1lPSIxNDQ2NzYxMzAwIiBleHBfdGltZT0iMTQ0NjgwNDU2MCIgZHN0PSJDTj13c2Zl"
              "LCBPPUFGSVAsIEM9QVIiLz4KICAgIDxvcGVyYXRpb24gdmFsdWU9ImdyYW50ZWQiIHR5cGU9ImxvZ2luIj4KICAgICAgICA8bG9n"
              "aW4gdWlkPSJDPWFyLCBPPW5pbSwgU0VSSUFMTlVNQkVSPUNVSVQgMjAzMTk5NDQ3NjIsIENOPWFhYmNlaG10IiBzZXJ2aWNlPSJ3"
              "c2ZlIiByZWdtZXRob2Q9IjIyIiBlbnRpdHk9IjMzNjkzNDUwMjM5IiBhdXRobWV0aG9kPSJjbXMiPgogICAgICAgICAgICA8cmVs"
              "YXRpb25zPgogICAgICAgICAgICAgICAgPHJlbGF0aW9uIHJlbHR5cGU9IjQiIGtleT0iMjAzMTk5NDQ3NjIiLz4KICAgICAgICAg"
              "ICAgPC9yZWxhdGlvbnM+CiAgICAgICAgPC9sb2dpbj4KICAgIDwvb3BlcmF0aW9uPgo8L3Nzbz4KCg=="},
             {"SIGN",
              "lU/cOYcDQorlMVsowZ/7HT4rQloUxjUhFtcgH7Wivqrd+GA62EHDrnSNFclWpoCKMUtpnCCh2aqIAQpYtx1JYzA/d1Y/0QG3DqFW"
              "M6nXVDOR9axwFg6mMCwdea/9dOSAwXe/Vt99PFUiA+6ZqR/2ImjHoR0dDQMPv64Y6pqFj/I="}}}),
    [](const auto& p) {
      // A dot is not allowed in a test's name, so the label ends before the file's extension.
      std::string label = p.param.file;
      label = label.substr(0, label.find('.'));
      return label;
    });

// The names of a text's markup in order, found by a plain scan: "<" followed by a name, by "?" and
// a name, or by "!" and a name; comments are skipped.
std::vector<std::string> MarkupNames(const std::string& xml) {
  std::vector<std::string> names;
  for (size_t i = 0; (i = xml.find('<', i)) != std::string::npos; ++i) {
    // Markup inside a comment must not be counted, so the scan goes on from the comment's end.
    if (xml.compare(i, 4, "<!--") == 0) {
      i = xml.find("-->", i);
      continue;
    }
    size_t start = i + 1;
    // Stepping over the mark lets a declaration yield its bare name, as the node lines do: XML and
    // not ?XML.
    if (start < xml.size() && (xml[start] == '?' || xml[start] == '!')) ++start;
    size_t end = start;
    while (end < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[end])) || xml[end] == ':' ||
                                xml[end] == '-' || xml[end] == '_'))
      ++end;
    // An end tag has a slash at start, so the name is empty and the tag is left out; a CDATA
    // section drops out in the same way at its bracket. Each element is thus counted once, by its
    // start tag.
    if (end > start && std::isalpha(static_cast<unsigned char>(xml[start])))
      names.push_back(UpperAscii(xml.substr(start, end - start)));
  }
  return names;
}

TEST_F(FlattenAnswerTest, EveryFixtureFlattensWithoutLoss) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VORN_FIXTURES_DIR) + "/afip")) {
    std::string ext = entry.path().extension().string();
    if (ext != ".xml" && ext != ".wsdl") continue;
    ++files;
    std::string xml = Slurp(entry.path().string());
    // The pairs are ignored here: the lines cover every named node whatever the filter.
    Flatten(xml, AnswerFilter::kPersona, true);
    std::vector<std::string> names;
    // Names hold no blanks and are followed by at least two, so the first blank ends the name.
    for (const std::string& line : Valores()) names.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(names, MarkupNames(xml)) << entry.path().filename();
  }
  // Without this the test would pass on a directory that holds no fixtures.
  EXPECT_GT(files, 20u);
}

// The pairs are gathered while reading when debug is off and from the kept nodes afterwards when
// it is on: both ways must agree, also where the reading is cut or runs are mixed.
TEST_F(FlattenAnswerTest, DebugAndPlainRunsGiveTheSamePairs) {
  // The answers cover, in turn, mixed content, named nodes that are not elements before an
  // unclosed root, a mismatched end tag after a complete element, and references that are left
  // alone.
  std::vector<std::string> answers = {
      "<r><error>a &amp; b</error>x<mensaje>m</mensaje><error>1<i/>2</error><error>&lt;<!--c--></error></r>",
      "<?error 2015-11-05T10:00:00.000-03:00?><!error x><r><error>e</error><x>",
      "<error>1</error><r><error>2</error><mensaje>3</b></r>",
      "<r><error>&amp;lt; &#233; &a&amp;b;</error><error>  </error><ERROR>v</ERROR></r>",
  };
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VORN_FIXTURES_DIR) + "/afip"))
    if (entry.path().extension() == ".xml") answers.push_back(Slurp(entry.path().string()));
  for (const std::string& answer : answers) {
    for (const AnswerFilter filter : {AnswerFilter::kPersona, AnswerFilter::kTicket}) {
      EXPECT_EQ(Flatten(answer, filter, false), Flatten(answer, filter, true)) << answer.substr(0, 80);
    }
  }
  // The empty third value comes from the child element between 1 and 2. The comment in the last
  // one is no element and leaves its text standing.
  EXPECT_EQ(Flatten(answers[0], AnswerFilter::kPersona),
            (PairList{{"ERROR", "a & b"}, {"MENSAJE", "m"}, {"ERROR", ""}, {"ERROR", "<"}}));
  // Both nodes before the root are complete and pass the filter by name, the first with its date
  // and time rewritten. The error inside r is lost because r is never closed.
  EXPECT_EQ(Flatten(answers[1], AnswerFilter::kPersona),
            (PairList{{"ERROR", "2015-11-05 10:00:00.000"}, {"ERROR", "x"}}));
  // Several top-level elements are accepted. The first one is closed before the mismatch and
  // stays, while the pairs already read inside r go with it.
  EXPECT_EQ(Flatten(answers[2], AnswerFilter::kPersona), (PairList{{"ERROR", "1"}}));
  // Decoding is done once: &amp;lt; becomes &lt; and no further. Numeric and unknown references
  // stay as they are, and in &a&amp;b; even the inner one is left.
  EXPECT_EQ(Flatten(answers[3], AnswerFilter::kPersona),
            (PairList{{"ERROR", "&lt; &#233; &a&amp;b;"}, {"ERROR", ""}, {"ERROR", "v"}}));
}

// A real answer wrapped in a million elements, or with its data one level under a million
// others, flattens as the answer alone does.
TEST_F(FlattenAnswerTest, DeepNestingChangesNothing) {
  const std::string answer = AfipFixture("padron_a5_getPersona_juridica_prod.xml");
  const size_t body = answer.find("<soap:Body>") + std::string("<soap:Body>").size();
  const size_t body_end = answer.find("</soap:Body>");
  ASSERT_NE(body_end, std::string::npos);
  const PairList plain = Flatten(answer, AnswerFilter::kPersona);
  ASSERT_GT(plain.size(), 10u);

  // At this depth, code that called itself once per level, be it for reading, collecting or
  // freeing nodes, would be likely to exhaust the stack.
  constexpr size_t kDepth = 1000000;
  std::string open, close;
  for (size_t i = 0; i < kDepth; ++i) {
    open += "<a>";
    close += "</a>";
  }
  const std::string wrapped =
      answer.substr(0, body) + open + answer.substr(body, body_end - body) + close + answer.substr(body_end);
  EXPECT_EQ(Flatten(wrapped, AnswerFilter::kPersona), plain);
  // Only closing markup is missing, but the outermost element stays open.
  EXPECT_EQ(Flatten(wrapped.substr(0, wrapped.size() - 30), AnswerFilter::kPersona), PairList{});  // cut: nothing

  std::string kept_nesting = answer.substr(0, body);
  // These million elements all pass the filter, unlike the a elements above, so the kept nodes
  // themselves are nested a million deep.
  for (size_t i = 0; i < kDepth; ++i) kept_nesting += "<error>";
  kept_nesting += "deepest";
  for (size_t i = 0; i < kDepth; ++i) kept_nesting += "</error>";
  kept_nesting += answer.substr(body_end);
  const PairList errors = Flatten(kept_nesting, AnswerFilter::kPersona);
  // Every level gives a pair, outermost first. Only the innermost has text and no child, so it
  // alone has a value.
  ASSERT_EQ(errors.size(), kDepth);
  EXPECT_EQ(errors[0], (Pair{"ERROR", ""}));
  EXPECT_EQ(errors[kDepth - 1], (Pair{"ERROR", "deepest"}));
}

}  // namespace
}  // namespace vorn
