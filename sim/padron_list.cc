/*
 * Builds the answer for a batch of ids as one string, calling the supplied lookup once per id.
 * Stored contents carry their own metadata, which WithoutMetadata cuts out because the list writes
 * a single one at its head. The size limit is tested before any lookup is made.
 */
#include "sim/padron_list.h"

#include "sim/afip_faults.h"
#include "sim/padron.h"
#include "sim/sim_time.h"
#include "sim/xml_doc.h"

namespace vorn::sim {

std::string WithoutMetadata(std::string_view content) {
  const size_t begin = content.find("<metadata>");
  // Content without a complete metadata element is returned unchanged. The search is for the bare
  // tag, so one with attributes would not match.
  if (begin == std::string_view::npos) return std::string(content);
  const size_t end = content.find("</metadata>", begin);
  if (end == std::string_view::npos) return std::string(content);
  // The blanks that indented the element go with it.
  size_t from = begin;
  while (from > 0 && (content[from - 1] == ' ' || content[from - 1] == '\t' || content[from - 1] == '\n' ||
                      content[from - 1] == '\r')) {
    --from;
  }
  std::string out(content.substr(0, from));
  // sizeof counts the closing null of the literal, so 12 - 1 skips exactly the 11 characters of
  // the end tag.
  out.append(content.substr(end + sizeof("</metadata>") - 1));
  return out;
}

Answer PersonaListAnswer(const std::vector<std::string>& ids, const PersonaLookup& lookup, std::int64_t now_ms) {
  // The limit itself is allowed: 250 ids are answered, 251 are refused. An empty list is no error
  // and gives an answer with metadata alone.
  if (ids.size() > kMaxListIds) {
    // The simulator's own wording: AFIP's text for this refusal is not among the fixtures.
    return PadronFault("La cantidad de idPersona supera el maximo permitido (" + std::to_string(kMaxListIds) + ")");
  }
  Answer a;
  a.content_type = kPadronContentType;
  std::string& body = a.body;
  body = std::string("<soap:Envelope xmlns:soap=\"") + kSoap11Namespace +
         "\"><soap:Body><ns2:getPersonaList_v2Response xmlns:ns2=\"" + kPadronNamespace +
         "\"><personaListReturn><metadata><fechaHora>" + FormatArgentina(now_ms) +
         "</fechaHora><servidor>localhost</servidor></metadata>";
  for (const std::string& id : ids) {
    body += "<persona>";
    // A repeated id is looked up and written again each time.
    if (const std::optional<std::string> content = lookup(id)) {
      body += WithoutMetadata(*content);
    } else {
      // The id comes straight from the request, so it is escaped; a stray < or & would otherwise
      // break the answer's XML.
      body += "<errorConstancia><error>No existe persona con ese Id</error><idPersona>" + XmlEscape(id) +
              "</idPersona></errorConstancia>";
    }
    body += "</persona>";
  }
  body += "</personaListReturn></ns2:getPersonaList_v2Response></soap:Body></soap:Envelope>";
  return a;
}

}  // namespace vorn::sim
