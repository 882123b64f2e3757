// File helpers of the whole program: the line append, the delete with its own failure report,
// the error-code texts, and the whole-file write and read with their 0x1A end byte.
#ifndef VORN_COMMON_FILES_H_
#define VORN_COMMON_FILES_H_

#include <string>
#include <string_view>

namespace vorn {

struct RunContext;

// Appends line + CR LF in one write, creating the file when missing. Failures are silent:
// the line is lost (callers never look at the result, which is always true).
bool WRITEFILE(const std::string& file, std::string_view line, unsigned mode = 0644);

// Appends a line to the run's error file.
void LogError(const RunContext& ctx, std::string_view line);

// Deletes file if present. False after the failure has been shown (exclamation box, empty title)
// and appended to the error file.
bool BORRA(const RunContext& ctx, const std::string& file);

// Upper-case text of a Windows system error code, "ERROR INDETERMINADO" for codes not listed.
std::string ERRORTXT(long code);

// The Windows error code that has the meaning of a POSIX errno value.
long WindowsErrorCode(int errno_value);

// Replaces file with content + one byte 0x1A. False when the file cannot be created or
// written. mode is the permission of a newly created file (0600 for secrets).
bool MEMOWRIT(const std::string& file, std::string_view content, unsigned mode = 0644);

// The whole-file write made atomic: content + 0x1A go to a new owner-only (0600) file beside
// file, flushed to disk and renamed over it, so a crash or a full disk never leaves it truncated.
bool MemowritAtomic(const std::string& file, std::string_view content);

// The file's bytes less one final 0x1A; empty when missing or unreadable.
std::string MEMOREAD(const std::string& file);

// The file's bytes, all of them; empty when missing or unreadable.
std::string ReadWholeFile(const std::string& file);

bool FileExists(const std::string& file);

// Removes file if present; true when it is gone. No report.
bool RemoveFile(const std::string& file);

// Replaces file with a new one holding bytes exactly: whatever had that name (a file, a link) is
// removed first and the new file is made exclusively with mode, so it is never written through a
// link nor left with the permissions of an older file. False when it cannot be made or written
// (a file made but not written whole is removed again).
bool WriteFreshFile(const std::string& file, std::string_view bytes, unsigned mode);

}  // namespace vorn

#endif  // VORN_COMMON_FILES_H_
