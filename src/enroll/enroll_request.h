// What the two certificate modes take from a run beyond its parameters: position 2 (the alias of
// /CSR, the certificate file of /PFX) and whether their box may be shown.
#ifndef VORN_ENROLL_ENROLL_REQUEST_H_
#define VORN_ENROLL_ENROLL_REQUEST_H_

#include <string>

namespace vorn {

struct EnrollRequest {
  std::string position2;
  // The line's positions 3, 8 and 9 as written (defaults applied), for the next lines to run.
  std::string pfx_position, input_position, output_position;
  bool show_box = true;  // false only when position 4 was written as silent
};

// Exit status of the two modes: the files were written, or nothing was.
inline constexpr int kEnrollDone = 0;
inline constexpr int kEnrollRefused = 2;

}  // namespace vorn

#endif  // VORN_ENROLL_ENROLL_REQUEST_H_
