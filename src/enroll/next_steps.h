// The way from a new certificate request to the first query, with the user's own values, as
// /CSR writes it to pasos-certificado.txt and sums it up in its box.
#ifndef VORN_ENROLL_NEXT_STEPS_H_
#define VORN_ENROLL_NEXT_STEPS_H_

#include <string>

namespace vorn {

inline constexpr const char* kNextStepsFile = "pasos-certificado.txt";

struct NextStepsValues {
  std::string alias, organisation, cuit;                      // as the line and the settings gave them
  std::string key_file, request_file;                         // where /CSR wrote them
  std::string certificate_name;                               // what to call AFIP's certificate: <base>.crt
  std::string pfx_position, input_position, output_position;  // positions 3, 8 and 9
  bool has_password = false;
};

// The /PFX line that follows /CSR. A password is never written out: the line names its place.
std::string PfxLine(const NextStepsValues& values);

// The file's text: Windows-1252, every line ending in CR LF.
std::string NextStepsText(const NextStepsValues& values);

// The box: what was made and the four steps in short.
std::string NextStepsBox(const NextStepsValues& values, const std::string& steps_file);

}  // namespace vorn

#endif  // VORN_ENROLL_NEXT_STEPS_H_
