// The run context: the run-wide settings and state of one run, made by MAIN and read by every
// subsystem. Field names are the program's own and keep their upper-case form throughout.
#ifndef VORN_COMMON_RUN_CONTEXT_H_
#define VORN_COMMON_RUN_CONTEXT_H_

#include <string>

namespace vorn {

class Dialogs;
class Clock;
class HttpFactory;
struct Settings;

// Platform services handed down from main. The context does not own them.
struct Services {
  Dialogs* dialogs = nullptr;
  const Clock* clock = nullptr;
  HttpFactory* http = nullptr;
  const Settings* settings = nullptr;
};

struct RunContext {
  std::string CVERSION;
  bool LDEBUG = false;
  std::string CCERTIFICADO;
  std::string CCERTIFICADOPASSWORD;
  bool LSILENCIOSO = false;
  bool LXMLDIFERENCIADO = false;
  std::string CPATHIN;
  std::string CPATHOUT;
  std::string CTIPOSERVIDOR;  // "P" production, "H" homologation
  std::string CFILESALIDA;
  std::string CFILESALIDAIMP;
  std::string CFILEERROR;
  std::string represented_cuit;
  std::string CWSAAURL;
  std::string CWSNEGURL;
  std::string CSERVICIOWEB;
  std::string CIDUNICO;
  std::string CDESTINATIONDN;
  std::string CSOURCE;
  std::string CTOKEN;
  std::string CSIGN;

  Services services;

  // A failure line could not be added to the error file: nothing records that failure, so the
  // run must not end with the status of success. Outlives Release.
  mutable bool error_line_lost = false;

  Dialogs& dialogs() const { return *services.dialogs; }
  const Clock& clock() const { return *services.clock; }
  HttpFactory& http() const { return *services.http; }
  const Settings& settings() const { return *services.settings; }

  // The query ends by discarding every run-wide value; only the services (and the mark of a
  // lost error line) stay.
  void Release() {
    Services kept = services;
    bool lost = error_line_lost;
    *this = RunContext();
    services = kept;
    error_line_lost = lost;
  }
};

}  // namespace vorn

#endif  // VORN_COMMON_RUN_CONTEXT_H_
