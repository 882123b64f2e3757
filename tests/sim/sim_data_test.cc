// The simulator's taxpayer files: well-formed, made only of AFIP's element names, listed in
// their README, and the copies of real answers identical to them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "sim/padron.h"
#include "sim/sim_client.h"
#include "sim/taxpayers.h"
#include "sim/xml_doc.h"
#include "support/temp_dir.h"

namespace vorn::sim {
namespace {

namespace fs = std::filesystem;
using vorn::test::CollapseBetweenTags;
using vorn::test::ElementText;
using vorn::test::Slurp;

const std::string kDataDir = std::string(VORN_SOURCE_DIR) + "/sim/data";
const std::string kFixtures = std::string(VORN_FIXTURES_DIR) + "/afip";

// Walks the tree depth first and starts with the root, so a wrapper element must itself be one of
// the allowed names. Names go in without their namespace prefix, and the set drops repeats.
void CollectNames(const XmlElement& e, std::set<std::string>& names) {
  names.insert(e.local);
  for (const XmlElement& c : e.children) CollectNames(c, names);
}

// Element names of AFIP's padron answers and those its WSDL declares.
void AfipElementNames(std::set<std::string>& names) {
  // An ASSERT needs a function that returns void, hence the names come back through the parameter.
  // A failure here leaves only this function, and the calling test goes on with what was gathered
  // so far.
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("padron_a5_", 0) != 0) continue;
    const XmlParseResult doc = ParseXml(Slurp(entry.path().string()));
    ASSERT_TRUE(doc.root) << file << ": " << doc.error;
    if (entry.path().extension() == ".wsdl") {
      // A WSDL carries the element names it declares in name attributes, while its own tags are
      // schema vocabulary, so only the attributes are taken. The lambda is held in a std::function
      // so that it can call itself.
      std::function<void(const XmlElement&)> declared = [&](const XmlElement& e) {
        if (e.local == "element" && !e.Attribute("name").empty()) names.insert(e.Attribute("name"));
        for (const XmlElement& c : e.children) declared(c);
      };
      declared(*doc.root);
    } else {
      CollectNames(*doc.root, names);
    }
  }
}

std::vector<fs::path> DataFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kDataDir)) {
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  }
  // directory_iterator promises no order; sorting makes failures come out in the same sequence on
  // each run.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SimData, FilesAreWellFormedAfipContentListedInTheReadme) {
  std::set<std::string> afip;
  AfipElementNames(afip);
  // Proves that the WSDL branch has run; without it a lost WSDL would show up below as bogus
  // foreign elements.
  ASSERT_TRUE(afip.count("errorMonotributo"));  // declared by the WSDL only
  const std::string readme = Slurp(kDataDir + "/README.md");
  const auto files = DataFiles();
  EXPECT_GE(files.size(), 12u);
  for (const fs::path& path : files) {
    const std::string cuit = path.stem().string();
    SCOPED_TRACE(cuit);
    EXPECT_TRUE(cuit.size() == 11 && cuit.find_first_not_of("0123456789") == std::string::npos);
    EXPECT_NE(readme.find("| " + cuit + " |"), std::string::npos) << "not listed in sim/data/README.md";
    // A data file holds only what goes inside personaReturn, which need not have a single root, so
    // it is wrapped before parsing.
    const XmlParseResult doc = ParseXml("<personaReturn>" + Slurp(path.string()) + "</personaReturn>");
    ASSERT_TRUE(doc.root) << doc.error;
    std::set<std::string> names;
    CollectNames(*doc.root, names);
    for (const std::string& name : names) EXPECT_TRUE(afip.count(name)) << "element " << name << " is not AFIP's";
    // The file's own CUIT, wherever the answer names one.
    bool found = false;
    // The id sits at different depths in a normal answer and in an error, hence a search of the
    // whole tree. Ids of other people don't matter; one match is enough.
    std::function<void(const XmlElement&)> find_id = [&](const XmlElement& e) {
      if (e.local == "idPersona" && e.text == cuit) found = true;
      for (const XmlElement& c : e.children) find_id(c);
    };
    find_id(*doc.root);
    EXPECT_TRUE(found) << "no idPersona " << cuit;
  }
}

TEST(SimData, EveryRealAnswerIsServedByteForByte) {
  Taxpayers taxpayers;
  std::string error;
  ASSERT_TRUE(taxpayers.Load(kDataDir, &error)) << error;
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("padron_a5_getPersona_", 0) != 0) continue;
    SCOPED_TRACE(file);
    const std::string fixture = Slurp(entry.path().string());
    // The inner markup is taken raw, neither parsed nor trimmed, because it is compared byte for
    // byte with the served file.
    const std::string content = ElementText(fixture, "personaReturn");
    ASSERT_FALSE(content.empty());
    const std::string* served = taxpayers.Find(ElementText(content, "idPersona"));
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(*served, content);
    // Also the envelope: the real answer less the blanks between its outer tags.
    const std::string operation =
        fixture.find("getPersona_v2Response") != std::string::npos ? "getPersona_v2" : "getPersona";
    // The 15 is the length of "<personaReturn>", so the cut falls just after that tag and the
    // content's own blanks stay out of the comparison.
    const std::string outer = CollapseBetweenTags(fixture.substr(0, fixture.find("<personaReturn>") + 15));
    EXPECT_EQ(PersonaResponse(operation, content).substr(0, outer.size()), outer);
    ++copies;
  }
  // Catches a loop that matched nothing. A new getPersona fixture needs a data file with identical
  // content and a higher number here.
  EXPECT_EQ(copies, 9);
}

}  // namespace
}  // namespace vorn::sim
