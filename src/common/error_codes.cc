/*
 * Turns a Windows error code into upper-case text by searching a fixed table, and an errno value
 * into a Windows code through a switch. The two meet in the numbers: each non-zero code the switch
 * spells out has a row in the table, so a result of WindowsErrorCode can be passed on to
 * ErrorCodeText. Neither function keeps state.
 */
#include "common/error_codes.h"

#include <cerrno>

#include "common/text.h"

namespace vorn {
namespace {

// One table row; text points to a string literal, so nothing here is owned or freed.
struct ErrorText {
  long code;
  const char* text;
};

// Windows system error codes as the error file reports them.
constexpr ErrorText kErrorTexts[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files (no handles left)"},
    {5, "Access denied"},
    {6, "Invalid handle"},
    {7, "Memory control blocks destroyed"},
    {8, "Insufficient memory"},
    {9, "Invalid memory block address"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid access code"},
    {13, "Invalid data"},
    {15, "Invalid drive was specified"},
    {16, "Attempt to remove the current directory"},
    {17, "Not same device"},
    {18, "No more files"},
    {19, "Attempt to write on write-protected media"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "Cyclic redundancy check (CRC) -- part of disk is bad"},
    {24, "Bad request structure length"},
    {25, "Seek error"},
    {26, "Unknown media type"},
    {27, "Sector not found"},
    {28, "Printer out of paper"},
    {29, "Write fault"},
    {30, "Read fault"},
    {31, "General failure"},
    {32, "Sharing violation"},
    {33, "Lock violation"},
    {34, "Invalid disk change"},
    {35, "FCB unavailable"},
    {36, "Sharing buffer overflow"},
    {38, "Unable to complete the operation"},
    {50, "Network request not supported"},
    {51, "Remote computer not listening"},
    {52, "Duplicate name on network"},
    {53, "Network path not found"},
    {54, "Network busy"},
    {55, "Network device no longer exists"},
    {56, "NETBIOS command limit exceeded"},
    {57, "System error, NETBIOS error"},
    {58, "Incorrect response from network"},
    {59, "Unexpected network error"},
    {60, "Incompatible remote adapter"},
    {61, "Print queue full"},
    {62, "Not enough space for print file"},
    {63, "Print file was cancelled"},
    {64, "Network name was denied"},
    {65, "Access denied"},
    {66, "Network device type incorrect"},
    {67, "Network name not found"},
    {68, "Network name limit exceeded"},
    {69, "NETBIOS session limit exceeded"},
    {70, "Sharing temporarily paused"},
    {71, "Network request not accepted"},
    {72, "Print or disk redirection is paused"},
    {80, "File exists"},
    {82, "Cannot make directory entry"},
    {83, "Fail on INT 24"},
    {84, "Too many redirections"},
    {85, "Duplicate redirection"},
    {86, "Invalid password"},
    {87, "Invalid parameter"},
    {88, "Network data fault"},
    {89, "Function not supported by network"},
    {90, "Required system component not installed"},
};

}  // namespace

std::string ErrorCodeText(long code) {
  // Searched by value because the codes have gaps (14 and 37, for example) and so cannot serve as
  // an index. No code occurs twice, so the order of the rows does not affect the result. Codes 5
  // and 65 share one text, so the text alone does not identify the code.
  for (const ErrorText& entry : kErrorTexts)
    if (entry.code == code) return UpperAscii(entry.text);
  // Also the answer for 0 and for negative codes, which have no row.
  return "ERROR INDETERMINADO";
}

// Several errno values fold into one code, so the mapping cannot be reversed: both EBUSY and
// ETXTBSY give 32.
long WindowsErrorCode(int errno_value) {
  switch (errno_value) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    // Permission, a read-only file system and a directory used as a file all end as code 5,
    // "ACCESS DENIED" in the error text.
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EIO: return 31;
    case EBUSY:
    case ETXTBSY: return 32;
    case EEXIST: return 80;
    case EINVAL: return 87;
    // A value without a case above comes back unchanged.
    default: return errno_value;
  }
}

}  // namespace vorn
