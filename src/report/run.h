// One run as every step sees it: what was asked, the platform services, and the report.
#ifndef VORN_REPORT_RUN_H_
#define VORN_REPORT_RUN_H_

#include "common/run_parameters.h"
#include "report/debug_files.h"
#include "report/run_report.h"

namespace vorn {

class Dialogs;
class Clock;
class DocumentOpener;
class HttpClient;
struct Settings;

// Platform services made by main and handed down. Not owned.
struct Services {
  Dialogs* dialogs = nullptr;
  const Clock* clock = nullptr;
  HttpClient* http = nullptr;
  const Settings* settings = nullptr;
  DocumentOpener* opener = nullptr;  // the desktop's "open" for a saved file (the constancia)
};

struct Run {
  const RunParameters& params;
  const Services& services;
  RunReport& report;

  const Settings& settings() const { return *services.settings; }
  const Clock& clock() const { return *services.clock; }
  HttpClient& http() const { return *services.http; }
  Dialogs& dialogs() const { return *services.dialogs; }
  DocumentOpener& opener() const { return *services.opener; }
  DebugFiles debug_files() const { return DebugFiles(params.debug); }
};

}  // namespace vorn

#endif  // VORN_REPORT_RUN_H_
