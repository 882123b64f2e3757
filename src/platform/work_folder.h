// A folder of one run's own for the scratch files of its work, out of the reach of other runs and
// other users, and gone when the run is done with it.
#ifndef VORN_PLATFORM_WORK_FOLDER_H_
#define VORN_PLATFORM_WORK_FOLDER_H_

#include <string>

namespace vorn {

// How every work folder's name begins. One that outlives its run was left by a run that was
// killed: no run ever looks into it again, and it may be removed at will.
inline constexpr char kWorkFolderPrefix[] = "vornpadron-work-";

// Where work folders are made: $TMPDIR, else /tmp; on Windows the user's temporary folder
// (GetTempPath). No trailing separator.
std::string WorkFolderParent();

// Makes a new folder in WorkFolderParent(), named kWorkFolderPrefix and characters nobody can
// guess, that only this user may enter (0700 on POSIX; on Windows a folder that grants access to
// this user alone where the system lets it say so). Never a folder that was already there. Its
// path with a trailing separator; empty when none could be made.
std::string MakePrivateWorkFolder();

// Removes folder and everything in it; a link inside is removed itself, never followed. True when
// nothing of it is left.
bool RemoveFolderTree(const std::string& folder);

}  // namespace vorn

#endif  // VORN_PLATFORM_WORK_FOLDER_H_
