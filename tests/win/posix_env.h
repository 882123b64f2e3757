// setenv and unsetenv for the unit tests in the Windows build: the tests set variables the way
// POSIX does, and the MinGW runtime has only _putenv_s. Forced into every test source.
#ifndef VORN_TESTS_WIN_POSIX_ENV_H_
#define VORN_TESTS_WIN_POSIX_ENV_H_

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

// An empty value removes the variable from the Windows environment.
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

#endif  // VORN_TESTS_WIN_POSIX_ENV_H_
