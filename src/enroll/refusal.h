// How the certificate modes refuse: the text in an exclamation box (shown even when silent: a
// refusal needs the user) and on one line of the error file, and the status that says so.
#ifndef VORN_ENROLL_REFUSAL_H_
#define VORN_ENROLL_REFUSAL_H_

#include <string>

#include "common/text.h"
#include "enroll/enroll_request.h"
#include "report/run.h"

namespace vorn {

inline int Refuse(const Run& run, const std::string& text) {
  run.report.Exclamation(text);
  run.report.LogError(ReplaceAll(text, "\r\n", " "));
  return kEnrollRefused;
}

}  // namespace vorn

#endif  // VORN_ENROLL_REFUSAL_H_
