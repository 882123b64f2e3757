// Windows system error codes: the texts the error file reports them with, and the code of the
// same meaning as a POSIX errno value.
#ifndef VORN_COMMON_ERROR_CODES_H_
#define VORN_COMMON_ERROR_CODES_H_

#include <string>

namespace vorn {

// Upper-case text of a Windows system error code, "ERROR INDETERMINADO" for codes not listed.
std::string ErrorCodeText(long code);

// The Windows error code that has the meaning of a POSIX errno value.
long WindowsErrorCode(int errno_value);

}  // namespace vorn

#endif  // VORN_COMMON_ERROR_CODES_H_
