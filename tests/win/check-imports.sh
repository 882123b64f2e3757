#!/usr/bin/env bash
# Every DLL that the given Windows programs import must be one that every Windows ships in its
# system folder. Wine brings its own zlib1.dll, libwinpthread and the like would be missing on a
# real machine, so only the import table tells.
# Usage: check-imports.sh PROGRAM.exe...
set -euo pipefail
allowed=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll iphlpapi.dll kernel32.dll
  msvcrt.dll normaliz.dll ole32.dll oleaut32.dll rpcrt4.dll secur32.dll shell32.dll shlwapi.dll user32.dll
  userenv.dll version.dll winhttp.dll winmm.dll ws2_32.dll wsock32.dll"
allowed=" $(echo $allowed) "
status=0
for exe in "$@"; do
  [[ -f "$exe" ]] || { echo "missing: $exe" >&2; status=1; continue; }
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
  [[ -n "$dlls" ]] || { echo "$exe: no import table found" >&2; status=1; continue; }
  for dll in $dlls; do
    if [[ "$allowed" != *" $dll "* ]]; then
      echo "$(basename "$exe") imports $dll, which is not a system DLL" >&2
      status=1
    fi
  done
  echo "$(basename "$exe"):" $dlls
done
exit $status
