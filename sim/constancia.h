// The registration certificate service: a PDF for a known CUIT, a short HTML page otherwise.
#ifndef VORN_SIM_CONSTANCIA_H_
#define VORN_SIM_CONSTANCIA_H_

#include <string>
#include <string_view>
#include <vector>

#include "sim/answer.h"
#include "sim/taxpayers.h"

namespace vorn::sim {

Answer ConstanciaAnswer(const Taxpayers& taxpayers, std::string_view cuit);

// A one-page PDF showing lines of text (Latin-1 bytes; others become '?'), with a correct
// cross-reference table.
std::string MakePdf(const std::vector<std::string>& lines);

}  // namespace vorn::sim

#endif  // VORN_SIM_CONSTANCIA_H_
