// The scratch files of one login ticket request: the tool's PEM output of the extraction, the TRA
// and its signature. Outside debug mode they live in a work folder of the run's own (see
// platform/work_folder.h), so that runs started in one folder never read, replace or remove each
// other's, and a current folder that cannot be written costs nothing. Debug mode keeps them under
// their fixed names in the current folder, to be looked at after the run.
#ifndef VORN_AUTH_WORK_FILES_H_
#define VORN_AUTH_WORK_FILES_H_

#include <string>

namespace vorn {

inline constexpr const char* kTempPemFile = "tempcrt.pem";
inline constexpr const char* kTraFile = "pedido_ticket.xml";
inline constexpr const char* kSignedTraFile = "firmado.tmp";

class WorkFiles {
 public:
  // Outside debug mode the work folder is made here; ready() says whether it could be.
  explicit WorkFiles(bool debug);
  // Outside debug mode the work folder goes with everything in it, however the request ended (a
  // fault on its way to the handler included): whoever posts the signed TRA while it is valid gets
  // a ticket in the user's name, and the tool's output may hold the key in clear.
  ~WorkFiles();
  WorkFiles(const WorkFiles&) = delete;
  WorkFiles& operator=(const WorkFiles&) = delete;

  bool ready() const { return debug_ || !folder_.empty(); }
  // Where they are: the work folder with a trailing separator, empty for the current folder.
  const std::string& folder() const { return folder_; }

  std::string temp_pem() const { return folder_ + kTempPemFile; }
  std::string tra() const { return folder_ + kTraFile; }
  std::string signed_tra() const { return folder_ + kSignedTraFile; }

 private:
  bool debug_;
  std::string folder_;
};

}  // namespace vorn

#endif  // VORN_AUTH_WORK_FILES_H_
