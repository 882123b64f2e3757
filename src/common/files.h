// File helpers of the whole program: the line append, the delete with its own failure report,
// the error-code texts, and the whole-file write and read with their 0x1A end byte.
#ifndef VORN_COMMON_FILES_H_
#define VORN_COMMON_FILES_H_

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace vorn {

struct RunContext;

// Appends line + CR LF in one write, creating the file anew when missing; a link at file is
// never written through. False when the line could not be added whole (nothing of it is left
// then); callers for whom a lost line is no failure of the run ignore the result.
bool WRITEFILE(const std::string& file, std::string_view line, unsigned mode = 0644);

// Appends a line to the run's error file. A line that cannot be written marks the run
// (RunContext::error_line_lost): its failure would otherwise go unrecorded.
bool LogError(const RunContext& ctx, std::string_view line);

// Reports a result file that could not be written whole: information box "NO SE PUDO GRABAR " +
// file, titled CVERSION and shown whatever the silent setting, and the same line in the error file.
void ReportUnsavedFile(const RunContext& ctx, const std::string& file);

// Deletes file if present (a link is removed itself, dangling or not). False after the failure
// has been shown (exclamation box, empty title) and appended to the error file.
bool BORRA(const RunContext& ctx, const std::string& file);

// Upper-case text of a Windows system error code, "ERROR INDETERMINADO" for codes not listed.
std::string ERRORTXT(long code);

// The Windows error code that has the meaning of a POSIX errno value.
long WindowsErrorCode(int errno_value);

// Replaces file with content + one byte 0x1A, created anew (see ReplaceFile): a failed write
// leaves file as it was. False also while another process holds file for exclusive use. mode is
// the permission of the new file (0600 for secrets).
bool MEMOWRIT(const std::string& file, std::string_view content, unsigned mode = 0644);

// The whole-file write for a file that must never be lost to a crash: owner-only (0600), flushed
// to disk before it takes the old file's place, whoever else has the old one open.
bool MemowritAtomic(const std::string& file, std::string_view content);

// The file's bytes less one final 0x1A; empty when missing, unreadable or not a regular file.
std::string MEMOREAD(const std::string& file);

// The file's bytes, all of them; empty when missing, unreadable or not a regular file.
std::string ReadWholeFile(const std::string& file);

// Removes file if present (a link itself); true when it is gone. No report.
bool RemoveFile(const std::string& file);

// Replaces file with a new one holding bytes exactly (see ReplaceFile): whatever had that name (a
// file, a link) is replaced, never written through, and the new file has mode, not the
// permissions of an older file. False when it cannot be made or written whole.
bool WriteFreshFile(const std::string& file, std::string_view bytes, unsigned mode);

}  // namespace vorn

#endif  // VORN_COMMON_FILES_H_
