/*
 * Leaves folder_ empty in debug mode, which keeps the destructor from removing anything.
 */
#include "auth/work_files.h"

#include "platform/work_folder.h"

namespace vorn {

WorkFiles::WorkFiles(bool debug) : debug_(debug) {
  if (!debug_) folder_ = MakePrivateWorkFolder();
}

WorkFiles::~WorkFiles() {
  if (!folder_.empty()) RemoveFolderTree(folder_);
}

}  // namespace vorn
