#!/usr/bin/env bash
# The zip holds exactly the two programs, the sample settings, the read-me and the troubleshooting
# guide; the texts are Windows text that Notepad shows whole; the read-me names every mode and
# position; the programs import system DLLs only; and the unpacked program runs from its folder
# under wine and answers the version request.
# Usage: check-package.sh vornpadron-win64.zip
set -euo pipefail
zip=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

cd "$work"
cmake -E tar xf "$zip"
entries=$(cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ')
[[ "$entries" == "LEAME.txt PRIMEROS-PASOS.txt PROBLEMAS-FRECUENTES.txt openssl.exe vorncuit.schema.json vornpadron.exe vornpadron.ini " ]] ||
  fail "entries: $entries"
texts=(LEAME.txt PROBLEMAS-FRECUENTES.txt PRIMEROS-PASOS.txt vornpadron.ini)
for text in "${texts[@]}"; do
  [[ $(grep -c $'\r$' "$text") -eq $(wc -l <"$text") ]] || fail "$text has lines without CR LF"
  # Windows-1252 has one byte per letter: a UTF-8 sequence for á, é, í, ó, ú or ñ means the text
  # was not converted.
  ! LC_ALL=C grep -q $'\xc3[\xa1\xa9\xad\xb3\xba\xb1]' "$text" || fail "$text is not in Windows-1252"
done
# ... and the letters are there: "producción" and "Qué" with their single bytes 0xF3 and 0xE9.
grep -q $'producci\xf3n' LEAME.txt || fail "LEAME.txt is not in Windows-1252"
grep -q $'Qu\xe9 hacer' PROBLEMAS-FRECUENTES.txt || fail "PROBLEMAS-FRECUENTES.txt is not in Windows-1252"
# The read-me fits an 80-to-100 column window: under 100 characters a line, CR aside.
! LC_ALL=C grep -qE $'^.{100,}\r$' LEAME.txt || fail "LEAME.txt has lines of 100 characters or more"
# Every mode, every position of the parameter line (a row of the positions table: number, four
# blanks, its name) and every exit status (number, three blanks) is explained.
for mode in '@ARCHIVO' '/DIAG' 'vornpadron.exe ?' '/VERSION' 'VORNPADRON_PASSWORD' 'ui=terminal' \
  'PROBLEMAS-FRECUENTES.txt' 'json=S' 'vorncuit.schema.json' '/CSR' '/PFX' 'PRIMEROS-PASOS.txt'; do
  grep -qF -- "$mode" LEAME.txt || fail "LEAME.txt does not mention $mode"
done
for position in $(seq 1 11); do
  grep -qE "^ {1,2}$position {4}[^ ]" LEAME.txt || fail "LEAME.txt does not explain position $position"
done
for status in 0 1 2; do
  grep -qE "^  $status {3}[^ ]" LEAME.txt || fail "LEAME.txt does not explain exit status $status"
done
bash "$here/check-imports.sh" vornpadron.exe openssl.exe

VORNPADRON_UI=script VORNPADRON_UI_LOG="$work/ui.log" "$here/wine-run" ./vornpadron.exe V
grep -q $'^info\tVERSION VORNPADRON 2.0 20200922  COMPILACION ' ui.log || fail "no version box: $(cat ui.log)"
"$here/wine-run" ./openssl.exe version | grep -q '^OpenSSL 3\.0\.' || fail "openssl.exe does not run"
echo "package: $entries"
