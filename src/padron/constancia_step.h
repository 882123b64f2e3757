// The query's optional last step: save the constancia (the registration certificate PDF) and
// maybe open it.
#ifndef VORN_PADRON_CONSTANCIA_STEP_H_
#define VORN_PADRON_CONSTANCIA_STEP_H_

#include <string>

namespace vorn {

struct Run;

// Runs when position 5 asks for it and the environment is production or the CUIT ends in "2".
// A PDF (status 200, a body longer than 1000 bytes that begins with "%PDF-") replaces
// output folder + "constancia_" + cuit + ".pdf" (with a CR LF after it, as a line file would hold
// it) and is opened by the run's opener when position 6 asks for it. Anything else, an error page of any size
// included, is reported with a box shown whatever the silent setting and a line in the error
// file, and leaves no PDF of that CUIT behind. A PDF that cannot be saved whole is reported as an
// unsaved file.
void SaveConstancia(const Run& run, const std::string& cuit);

}  // namespace vorn

#endif  // VORN_PADRON_CONSTANCIA_STEP_H_
