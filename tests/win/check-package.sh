#!/usr/bin/env bash
# The zip holds exactly the two programs, the sample settings and the read-me; the texts are
# Windows text; the programs import system DLLs only; and the unpacked program runs from its
# folder under wine and answers the version request.
# Usage: check-package.sh vornpadron-win64.zip
set -euo pipefail
zip=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

cd "$work"
cmake -E tar xf "$zip"
entries=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[[ "$entries" == "LEAME.txt openssl.exe vornpadron.exe vornpadron.ini " ]] || fail "entries: $entries"
for text in LEAME.txt vornpadron.ini; do
  [[ $(grep -c $'\r$' "$text") -eq $(wc -l <"$text") ]] || fail "$text has lines without CR LF"
done
# Windows-1252: "producción" is one byte 0xF3 for the ó, not UTF-8's two.
grep -q $'producci\xf3n' LEAME.txt || fail "LEAME.txt is not in Windows-1252"
bash "$here/check-imports.sh" vornpadron.exe openssl.exe

VORNPADRON_UI=script VORNPADRON_UI_LOG="$work/ui.log" "$here/wine-run" ./vornpadron.exe V
grep -q $'^info\tVERSION VORNPADRON 2.0 20200922  COMPILACION ' ui.log || fail "no version box: $(cat ui.log)"
"$here/wine-run" ./openssl.exe version | grep -q '^OpenSSL 3\.0\.' || fail "openssl.exe does not run"
echo "package: $entries"
