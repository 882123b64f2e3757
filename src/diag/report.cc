/*
 * Collects the result lines in the order the checks add them and renders them in two forms, the
 * whole list for the file and the failures alone for the box. Both take their closing or opening
 * count from the same helper, so they agree.
 */
#include "diag/report.h"

#include <algorithm>

#include "common/text.h"

namespace vorn {

void DiagReport::Add(bool ok, std::string check, std::string detail) {
  lines_.push_back({ok, BlankControlBytes(std::move(check)), BlankControlBytes(std::move(detail))});
}

int DiagReport::failures() const {
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [](const DiagLine& l) { return !l.ok; }));
}

// "OK" is padded to the six characters of "FALLA ", which keeps the check names aligned.
std::string FormatLine(const DiagLine& line) {
  return std::string(line.ok ? "OK    " : "FALLA ") + line.check + ": " + line.detail;
}

namespace {

// Twelve lines with one failure give "12 VERIFICACIONES, 1 FALLA". A report without lines has no
// failures and so counts as all OK.
std::string Count(const DiagReport& report) {
  const std::string checks = std::to_string(report.lines().size()) + " VERIFICACIONES";
  if (report.all_ok()) return checks + ", TODAS OK";
  return checks + ", " + std::to_string(report.failures()) + (report.failures() == 1 ? " FALLA" : " FALLAS");
}

}  // namespace

std::string DiagReport::Text(const std::string& version, const std::string& when) const {
  std::string text = "DIAGNOSTICO " + version + "\r\n" + "FECHA " + when + "\r\n\r\n";
  for (const DiagLine& line : lines_) text += FormatLine(line) + "\r\n";
  text += "\r\nRESULTADO: " + Count(*this) + "\r\n";
  return text;
}

std::string DiagReport::Summary(const std::string& report_file) const {
  std::string text = "DIAGNOSTICO: " + Count(*this) + "\r\n";
  if (!all_ok()) {
    text += "\r\n";
    for (const DiagLine& line : lines_)
      if (!line.ok) text += line.check + ": " + line.detail + "\r\n";
  }
  text += "\r\nDETALLE EN " + report_file;
  return text;
}

}  // namespace vorn
