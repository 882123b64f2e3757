// Extraction of the certificate and key PEM files from the PKCS#12 file with the openssl tool.
#ifndef VORN_AUTH_PEM_FILES_H_
#define VORN_AUTH_PEM_FILES_H_

#include <string>
#include <string_view>

namespace vorn {

struct Run;

// input folder + cuit + "_prod"/"_test" + extension (".crt", ".key", ".source").
std::string PemFileName(const Run& run, const std::string& cuit, const std::string& extension);

// True when the certificate and key files have been written; false after a box. temp_pem: where the
// tool writes its output (a work file, see auth/work_files.h), gone when this returns.
bool ExtractPemFiles(const Run& run, const std::string& represented_cuit, const std::string& temp_pem);

// The first block of label in text, from its begin boundary through its end boundary; empty when
// a boundary is missing or the end boundary starts 300 characters or less after the begin one.
std::string CutPemBlock(std::string_view text, std::string_view label);

// The first line that begins with "subject=", the text read as lines: LF ends a line, CR is
// dropped, a 0x1A byte ends the text, and a line longer than 4096 characters is cut into pieces of
// 4096. Empty when there is none.
std::string FindSubjectLine(std::string_view text);

// The one-line summary of a "subject=" line (the ".source" file of debug mode).
std::string SubjectSummary(std::string_view subject_line);

}  // namespace vorn

#endif  // VORN_AUTH_PEM_FILES_H_
