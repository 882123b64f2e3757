/*
 * Reads the taxpayer files into a map once and answers lookups from memory, so Load must come
 * before Find and Summarize, and later changes to the files are not seen. Summarize parses the
 * stored text anew on each call.
 */
#include "sim/taxpayers.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/xml_doc.h"

namespace vorn::sim {

bool Taxpayers::Load(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) {
    if (error) *error = "cannot read the taxpayer folder " + dir + ": " + ec.message();
    return false;
  }
  for (const auto& entry : it) {
    const std::string stem = entry.path().stem().string();
    // Other files are skipped without an error; the check digit is not tested here.
    if (entry.path().extension() != ".xml" || stem.size() != 11 ||
        stem.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    by_cuit_[stem] = bytes.str();
  }
  return true;
}

// The pointer leads into the map, so it lasts only as long as the entry does.
const std::string* Taxpayers::Find(std::string_view cuit) const {
  auto it = by_cuit_.find(cuit);
  return it == by_cuit_.end() ? nullptr : &it->second;
}

Taxpayers::Summary Taxpayers::Summarize(std::string_view cuit) const {
  Summary summary;
  const std::string* content = Find(cuit);
  if (!content) return summary;
  // The stored content can have several top-level elements, so it needs a single root around it to
  // parse.
  const XmlParseResult doc = ParseXml("<personaReturn>" + *content + "</personaReturn>");
  const XmlElement* general = doc.root ? doc.root->Child("datosGenerales") : nullptr;
  if (!general) general = doc.root ? doc.root->Child("errorConstancia") : nullptr;
  if (!general) return summary;
  auto text = [](const XmlElement* parent, const char* name) {
    const XmlElement* e = parent ? parent->Child(name) : nullptr;
    return e ? e->text : std::string();
  };
  summary.name = text(general, "razonSocial");
  if (summary.name.empty()) {
    summary.name = text(general, "apellido");
    const std::string first = text(general, "nombre");
    // The space goes in only between two parts that are both there: PEREZ and JUAN give "PEREZ
    // JUAN", JUAN alone stays "JUAN".
    if (!first.empty()) summary.name += (summary.name.empty() ? "" : " ") + first;
  }
  const XmlElement* address = general->Child("domicilioFiscal");
  summary.address = text(address, "direccion");
  const std::string place = text(address, "localidad");
  if (!place.empty()) summary.address += (summary.address.empty() ? "" : ", ") + place;
  return summary;
}

}  // namespace vorn::sim
