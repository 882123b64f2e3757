// The diagnosis report: one line per check, OK or FALLA with its detail, written to vorndiag.txt
// and summed up in one box.
#ifndef VORN_DIAG_REPORT_H_
#define VORN_DIAG_REPORT_H_

#include <string>
#include <vector>

namespace vorn {

inline constexpr const char* kDiagnosisFile = "vorndiag.txt";

struct DiagLine {
  bool ok = false;
  std::string check;   // what was checked, e.g. "CERTIFICADO: VIGENCIA"
  std::string detail;  // what was found
};

class DiagReport {
 public:
  // check and detail each become one line: what a server, a certificate or a file says may
  // carry line breaks, which would add lines of their own (a made-up "OK" check, a result).
  void Add(bool ok, std::string check, std::string detail);
  void Ok(std::string check, std::string detail) { Add(true, std::move(check), std::move(detail)); }
  void Fail(std::string check, std::string detail) { Add(false, std::move(check), std::move(detail)); }

  const std::vector<DiagLine>& lines() const { return lines_; }
  int failures() const;
  bool all_ok() const { return failures() == 0; }

  // The file's text: a heading (version, date and time of the run), one "OK    " or "FALLA "
  // line per check, and the count. Windows-1252 bytes, every line ending in CR LF.
  std::string Text(const std::string& version, const std::string& when) const;

  // The box: the count, the failed checks, and where the whole report is.
  std::string Summary(const std::string& report_file) const;

 private:
  std::vector<DiagLine> lines_;
};

// "OK    CHECK: DETAIL" or "FALLA CHECK: DETAIL".
std::string FormatLine(const DiagLine& line);

}  // namespace vorn

#endif  // VORN_DIAG_REPORT_H_
