/*
 * Checks the XML reader at three levels: the node tree built by XmlDocument, the in-place entity
 * decoder, and the event stream that ReadXml sends to an XmlHandler. The tree cases turn a
 * document into text with Dump and compare it with the expected lines, for whole input and for
 * input that breaks off or is malformed. The stream cases do the same with the log of a Recorder,
 * whose marks show which element a text is handed to. Both expect an error to cost the top-level
 * element it falls in and nothing before it.
 */
#include "soap/xml_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {
namespace {

// One line per node: two spaces per level, a kind letter, the name, "=" and the text when there
// is one. E element, P instruction, D declaration, T text run, C CDATA, # comment.
std::string Dump(const XmlDocument& doc) {
  std::string out;
  for (const XmlNode& n : doc.nodes()) {
    out.append(2 * n.depth, ' ');
    // The kind's numeric value indexes this string, so the letters must stay in the order of the
    // XmlNodeKind enumerators. Reordering the enumerators, or adding one, means changing the
    // string as well.
    out += "EPDTC#"[static_cast<int>(n.kind)];
    out += ' ';
    out.append(n.name);
    // has_text is tested instead of an empty text, so that "<?pi?>" dumps as "P pi=" while an
    // element without text dumps as "E a" with no equals sign.
    if (n.has_text) out.append("=").append(n.text);
    out += '\n';
  }
  return out;
}

struct Case {
  // Becomes part of the gtest test name, so it must be unique within its suite and hold only
  // letters, digits and underscores.
  const char* label;
  std::string xml;
  std::string nodes;
  bool ok = true;
};

class XmlReaderCases : public ::testing::TestWithParam<Case> {};

// The tree is compared after a failed Read too, since the nodes that survive an error are part of
// what is promised.
TEST_P(XmlReaderCases, GivesTheNodeTree) {
  const Case& c = GetParam();
  XmlDocument doc;
  EXPECT_EQ(doc.Read(c.xml), c.ok);
  EXPECT_EQ(Dump(doc), c.nodes);
}

// An element owns its text when it has exactly one run that is not blank; a comment or CDATA
// section beside that run changes nothing. With two runs it owns none, and each becomes a T node:
// in "<a>t1<b>t2</b> t3 </a>" the runs t1 and t3 are children of a, while b keeps t2. Runs are
// trimmed at both ends but not inside, and CDATA is not trimmed at all.
INSTANTIATE_TEST_SUITE_P(
    WellFormed, XmlReaderCases,
    ::testing::Values(
        Case{"empty", "", ""}, Case{"blanks", " \t\r\n ", ""},
        Case{"element_without_content", "<a/><b></b><c />", "E a\nE b\nE c\n"},
        Case{"element_with_blanks_only", "<a> \r\n\t </a>", "E a\n"},
        Case{"text_trimmed_at_both_ends", "<a> \r\n x  y \t\r\n</a>", "E a=x  y\n"},
        Case{"only_children", "<a>\n <b>1</b>\n <c/>\n</a>", "E a\n  E b=1\n  E c\n"},
        Case{"mixed_content_gives_no_text", "<r><a>t1<b>t2</b> t3 </a></r>",
             "E r\n  E a\n    T =t1\n    E b=t2\n    T =t3\n"},
        Case{"predefined_entities_decoded_others_kept",
             "<a>x &amp; &lt;&gt;&quot;&apos; &#233; &#xE9; &nbsp; &amp;amp;</a>",
             "E a=x & <>\"' &#233; &#xE9; &nbsp; &amp;\n"},
        Case{"reference_runs_to_the_next_semicolon", "<a>&a&amp;b;</a>", "E a=&a&amp;b;\n"},
        Case{"declaration_and_prefixes",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope xmlns:soap=\"u\">"
             "<soap:Body><ns2:r xmlns:ns2='v' a = \"1\"\tb='2'>v</ns2:r></soap:Body></soap:Envelope>",
             "P xml=version=\"1.0\" encoding=\"UTF-8\"\nE soap:Envelope\n  E soap:Body\n    E ns2:r=v\n"},
        Case{"second_declaration_inside_the_body",
             "<?xml version=\"1.0\"?><ret>\r\n<?xml version=\"1.0\" standalone=\"yes\"?>\r\n"
             "<t><token>x</token></t></ret>",
             "P xml=version=\"1.0\"\nE ret\n  P xml=version=\"1.0\" standalone=\"yes\"\n  E t\n"
             "    E token=x\n"},
        Case{"instruction_without_text", "<?pi?><?xml-stylesheet  href='a'?>", "P pi=\nP xml-stylesheet=href='a'\n"},
        Case{"doctype_with_internal_subset", "<!DOCTYPE a [<!ENTITY e \"x>y\">]>\n<a/>",
             "D DOCTYPE=a [<!ENTITY e \"x>y\">]\nE a\n"},
        Case{"cdata_never_element_text", "<a><![CDATA[ <x>&amp; ]]></a><b>t<![CDATA[c]]></b>",
             "E a\n  C = <x>&amp; \nE b=t\n  C =c\n"},
        Case{"comment_is_a_node", "<a><!-- c -->t</a>", "E a=t\n  # = c \n"},
        Case{"comment_splits_text_into_two_runs", "<a>t<!---->u</a>", "E a\n  T =t\n  # =\n  T =u\n"},
        Case{"high_bytes_untouched_under_utf8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC1\xFF\x80 \x8E</a>",
             "P xml=version=\"1.0\" encoding=\"UTF-8\"\nE a=\xC1\xFF\x80 \x8E\n"},
        Case{"name_characters", "<a-b_c:D1>x</a-b_c:D1>", "E a-b_c:D1=x\n"},
        Case{"end_tag_with_blanks", "<a>x</a \r\n>", "E a=x\n"},
        Case{"text_outside_elements", "hello <a/> bye", "T =hello\nE a\nT =bye\n"},
        Case{"several_top_level_elements", "<a>1</a><b>2</b>", "E a=1\nE b=2\n"},
        Case{"gt_in_text", "<a>1 > 0</a>", "E a=1 > 0\n"}),
    [](const auto& p) { return std::string(p.param.label); });

// Each error drops the whole top-level element around it, however deep it lies, and keeps the
// top-level nodes finished before. In the last case "&bad" has no semicolon before the next tag,
// so everything under r goes, even the complete "<a>1</a>", while the declaration, the comment and
// x stay.
INSTANTIATE_TEST_SUITE_P(
    CutAtFirstError, XmlReaderCases,
    ::testing::Values(Case{"truncated_inside_root", "<?xml version=\"1.0\"?><a><b>x</b><c>y", "P xml=version=\"1.0\"\n",
                           false},
                      Case{"truncated_inside_tag", "<a><b", "", false}, Case{"lone_lt", "<a/><", "E a\n", false},
                      Case{"mismatched_end_tag", "<?xml?><a>x</b>", "P xml=\n", false},
                      Case{"end_tag_without_element", "<a/></a>", "E a\n", false},
                      Case{"amp_without_semicolon", "<a/><b><c>x &amp y</c></b>", "E a\n", false},
                      Case{"semicolon_only_after_next_tag", "<a>x & y<b>;</b></a>", "", false},
                      Case{"amp_in_top_level_text", "<a/>x & y", "E a\n", false},
                      Case{"digit_cannot_begin_a_name", "<a/><1/>", "E a\n", false},
                      Case{"underscore_cannot_begin_a_name", "<a/><_a/>", "E a\n", false},
                      Case{"blank_after_lt", "<a/>< a/>", "E a\n", false},
                      Case{"attributes_without_blank", "<a b=\"1\"c=\"2\"/>", "", false},
                      Case{"unquoted_attribute", "<a b=1/>", "", false},
                      Case{"lt_in_attribute", "<a b=\"<\"/>", "", false},
                      Case{"unterminated_attribute", "<a b=\"1/>", "", false},
                      Case{"unterminated_comment", "<a/><!-- x", "E a\n", false},
                      Case{"unterminated_cdata", "<a/><![CDATA[x", "E a\n", false},
                      Case{"unterminated_instruction", "<a/><?pi x", "E a\n", false},
                      Case{"instruction_target_not_followed_by_blank", "<a/><?xml=1?>", "E a\n", false},
                      Case{"unterminated_declaration", "<a/><!DOCTYPE a [ >", "E a\n", false},
                      Case{"bang_without_keyword", "<a/><!>", "E a\n", false},
                      Case{"error_deep_inside_drops_the_whole_root",
                           "<?xml version=\"1.0\"?><!--c--><x>1</x><r><a>1</a><b><c><d>&bad</d></c></b></r>",
                           "P xml=version=\"1.0\"\n# =c\nE x=1\n", false}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(XmlReaderTest, ReadReplacesThePreviousDocument) {
  XmlDocument doc;
  ASSERT_TRUE(doc.Read("<a>1</a>"));
  // The failed second Read must not leave the first document's nodes behind; "<b>" never closes,
  // so it adds none of its own.
  EXPECT_FALSE(doc.Read("<b>"));
  EXPECT_TRUE(doc.nodes().empty());
}

// Nesting depth must cost heap, not stack: a recursive reader overflows long before a million.
TEST(XmlReaderTest, MillionDeepNesting) {
  constexpr size_t kDepth = 1000000;
  std::string xml;
  for (size_t i = 0; i < kDepth; ++i) xml += "<a>";
  xml += "x";
  for (size_t i = 0; i < kDepth; ++i) xml += "</a>";

  XmlDocument doc;
  ASSERT_TRUE(doc.Read(xml));
  // One node per element and no more: the sole run "x" is stored on the innermost element instead
  // of in a T node. Depth counts from 0, so that element sits at kDepth - 1.
  ASSERT_EQ(doc.nodes().size(), kDepth);
  EXPECT_EQ(doc.nodes().back().depth, kDepth - 1);
  EXPECT_EQ(doc.nodes().back().text, "x");
  EXPECT_FALSE(doc.nodes().front().has_text);

  xml.resize(xml.size() - 4);  // the outermost end tag is missing
  EXPECT_FALSE(doc.Read(xml));
  // All the elements lie inside the one top-level element that never closes, so a million nodes
  // are dropped together.
  EXPECT_TRUE(doc.nodes().empty());
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(XmlEntitiesTest, DecodesThePredefinedFiveAndKeepsTheRest) {
  const struct {
    std::string raw, decoded;
  } kCases[] = {
      {"", ""},
      {"plain", "plain"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&amp;lt;", "&lt;"},  // one level only
      {"&#233;&nbsp;&LT;", "&#233;&nbsp;&LT;"},
      {"&a&amp;b; &amp;", "&a&amp;b; &"},  // a reference runs to the next ";"
      {"x & y", "x & y"},                  // no ";" at all: kept as written
      {"&amp", "&amp"},
  };
  for (const auto& c : kCases) {
    std::string text = c.raw;
    // The decoder works within the buffer it is given and returns the new length, so the string
    // has to be cut to that length. "&amp;lt;" shrinks from 8 characters to the 4 of "&lt;", and
    // without the resize the old tail would remain.
    text.resize(DecodeXmlEntities(text.data(), text.size()));
    EXPECT_EQ(text, c.decoded) << c.raw;
  }
}

// Records what the reader reports; marks the elements whose name starts with "k".
class Recorder final : public XmlHandler {
 public:
  Mark Element(std::uint32_t depth, std::string_view name) override {
    log += "E" + std::to_string(depth) + std::string(name) + " ";
    // Element and run marks come from one counter, and runs add 100 so that the log tells them
    // apart. In "<k><i/>t<i/></k>" k takes 0, the unmarked i elements take nothing, and t takes
    // 101.
    return name.starts_with("k") ? next_++ : kUnmarked;
  }
  Mark TextRun(std::uint32_t depth, std::string_view raw) override {
    log += "T" + std::to_string(depth) + std::string(raw) + " ";
    return 100 + next_++;
  }
  void Leaf(XmlNodeKind kind, std::uint32_t depth, std::string_view name, std::string_view text) override {
    log += "L" + std::to_string(depth) + std::string(name) + "=" + std::string(text) + " ";
  }
  void ElementText(Mark element, Mark run, std::string_view raw) override {
    // A dash means the text came straight with this call, with no TextRun before it. Otherwise the
    // number is the mark that TextRun returned for the same run, which lets a handler find what it
    // stored earlier.
    log += "=" + std::to_string(element) + "," + (run == kUnmarked ? "-" : std::to_string(run)) + ":" +
           std::string(raw) + " ";
  }
  void Cut() override { log += "CUT "; }

  std::string log;

 private:
  Mark next_ = 0;
};

// The log fixes the order of calls as well as their content, because a handler must act on each
// event before knowing whether the element will end well. In "<k>1</k><r><k>2</k></x>" the second
// k has already received its text when the wrong end tag of r brings the cut.
TEST(XmlStreamTest, MarkedElementsGetTheirTextRawAndLast) {
  const struct {
    std::string xml;
    std::string log;
    bool ok = true;
  } kCases[] = {
      // A sole run before the end tag is handed over at once; raw, entities as written.
      {"<k>a &amp; b</k>", "E0k =0,-:a &amp; b "},
      // Unmarked elements never get text; their runs are still reported.
      {"<u>x</u>", "E0u T1x "},
      // A sole run among other children comes back with its mark at the end.
      {"<k><i/>t<i/></k>", "E0k E1i T1t E1i =0,101:t "},
      {"<k>t<!--c--></k>", "E0k T1t L1=c =0,101:t "},
      // Two runs: no text.
      {"<k>x<!---->y</k>", "E0k T1x L1= T1y "},
      // The text belongs to the innermost marked element only.
      {"<k><u>in</u>out</k>", "E0k E1u T2in =0,-:out "},
      {"<?pi a?><!D x><k><![CDATA[c]]></k>", "L0pi=a L0D=x E0k L1=c "},
      // An error inside a top-level element: cut; between elements: none to cut.
      {"<k>1</k><r><k>2</k></x>", "E0k =0,-:1 E0r E1k =1,-:2 CUT ", false},
      {"<k>1</k><1/>", "E0k =0,-:1 ", false},
      {"<r>a & b</r>", "E0r CUT ", false},
  };
  for (const auto& c : kCases) {
    // A new recorder for each case starts the marks at 0 again, which the expected numbers rely
    // on.
    Recorder recorder;
    EXPECT_EQ(ReadXml(c.xml, recorder), c.ok) << c.xml;
    EXPECT_EQ(recorder.log, c.log) << c.xml;
  }
}

}  // namespace
}  // namespace vorn
