# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the posix threads variant: std::thread
# and std::mutex need it). The MinGW builds of OpenSSL, libcurl and GoogleTest come from
# scripts/build-win-deps; their prefix is VORN_WIN_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vorn_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vorn_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vorn_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_vorn_triple}-windres)
set(CMAKE_AR ${_vorn_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_vorn_triple}-ranlib CACHE FILEPATH "")

if(NOT VORN_WIN_DEPS AND DEFINED ENV{VORN_WIN_DEPS})
  set(VORN_WIN_DEPS "$ENV{VORN_WIN_DEPS}")
endif()
# try_compile projects read this file again and must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORN_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_vorn_triple})
if(VORN_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VORN_WIN_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything is linked in: the archives, never the import libraries beside them (Debian's MinGW
# zlib ships both, and wine's own zlib1.dll would hide a wrong choice).
set(OPENSSL_USE_STATIC_LIBS ON)
set(ZLIB_USE_STATIC_LIBS ON)

# Test programs run through wine (ctest, gtest_discover_tests, try_run). The dependency build
# passes an empty value: it has nothing to run.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/win/wine-run)
endif()
