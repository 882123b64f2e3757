// Showing the failures a padron answer reports.
#ifndef VORN_PADRON_ANSWER_REPORTS_H_
#define VORN_PADRON_ANSWER_REPORTS_H_

#include <vector>

#include "padron/interpret_answer.h"

namespace vorn {

struct Run;

// Each report in order: its exclamation box unless the run is silent, its line in the error file always.
void ShowAnswerReports(const Run& run, const std::vector<AnswerReport>& reports);

}  // namespace vorn

#endif  // VORN_PADRON_ANSWER_REPORTS_H_
