#include "app/fault_handler.h"

#include "common/text.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/files.h"

namespace vorn {
namespace {

constexpr const char* kFaultLog = "ErrorLog.htm";

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string DescribeFault(const Fault& fault) {
  // The foreign texts (a transport's message, a URL) each on their line of the box.
  return "Error " + fault.subsystem + "/" + std::to_string(fault.code) + "\r\n" + BlankControlBytes(fault.description) +
         "\r\n" + BlankControlBytes(fault.operation);
}

std::string FaultLogEntry(const Fault& fault, std::int64_t unix_millis) {
  return "<div class=\"fault\">\r\n<h3>" + LocalTimeText(unix_millis) + " Error" +
         "</h3>\r\n<p>Subsystem: " + HtmlEscape(fault.subsystem) + " / code " + std::to_string(fault.code) +
         "</p>\r\n<p>Description: " + HtmlEscape(fault.description) +
         "</p>\r\n<p>Operation: " + HtmlEscape(fault.operation) + "</p>\r\n</div>\r\n<hr>\r\n";
}

int HandleFault(Dialogs& dialogs, const Clock& clock, const Fault& fault) {
  if (fault.reported) return 1;
  // Newest entry first; older entries follow it.
  const std::string older = ReadFileBytes(kFaultLog);
  std::string log = FaultLogEntry(fault, clock.NowMillis()) + older;
  // Replaced whole: a full disk keeps the older entries, and a link in the current folder is not
  // written through.
  ReplaceFile(kFaultLog, log, 0644);
  // The log is written before the box, which may wait for a long time.
  dialogs.Stop(DescribeFault(fault), "Program Error");
  return 1;
}

}  // namespace vorn
