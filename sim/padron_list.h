// getPersonaList_v2 of the padron service: one persona per requested id, in the order asked, an
// unknown id as a persona holding only errorConstancia (HTTP 200, not a fault).
#ifndef VORN_SIM_PADRON_LIST_H_
#define VORN_SIM_PADRON_LIST_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/answer.h"

namespace vorn::sim {

inline constexpr std::size_t kMaxListIds = 250;

// The personaReturn content of a CUIT, or nothing for an unknown one.
using PersonaLookup = std::function<std::optional<std::string>(std::string_view cuit)>;

// The answer for ids: personaListReturn with the metadata once, then a persona per id. More than
// kMaxListIds ids are refused with a fault, as AFIP refuses them.
Answer PersonaListAnswer(const std::vector<std::string>& ids, const PersonaLookup& lookup, std::int64_t now_ms);

// content less its metadata element: a list answer carries the metadata once for all.
std::string WithoutMetadata(std::string_view content);

}  // namespace vorn::sim

#endif  // VORN_SIM_PADRON_LIST_H_
