// Flattening of an XML answer into an ordered list of (NAME, VALUE) pairs, filtered per operation.
#ifndef VORN_SOAP_LEERXML_H_
#define VORN_SOAP_LEERXML_H_

#include <string_view>

#include "soap/pair_list.h"

namespace vorn {

struct RunContext;

// Reads ctx.LDEBUG only (valores.txt in the current folder).
PairList LEERXML(const RunContext& ctx, std::string_view answer, std::string_view operation);

}  // namespace vorn

#endif  // VORN_SOAP_LEERXML_H_
