// Flattening of an XML answer into an ordered list of (NAME, VALUE) pairs, filtered per operation.
#ifndef VORN_SOAP_LEERXML_H_
#define VORN_SOAP_LEERXML_H_

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct RunContext;

struct Pair {
  std::string name;   // upper case, prefix included
  std::string value;  // trimmed, dates rewritten
  bool operator==(const Pair&) const = default;
};
using PairList = std::vector<Pair>;

// Reads ctx.LDEBUG only (valores.txt in the current folder).
PairList LEERXML(const RunContext& ctx, std::string_view answer, std::string_view operation);

}  // namespace vorn

#endif  // VORN_SOAP_LEERXML_H_
