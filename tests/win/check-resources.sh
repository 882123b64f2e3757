#!/usr/bin/env bash
# The resources of the two Windows programs, read back from the built files by binutils' own
# resource reader (windres), not by the tool that put them there: the version information of
# vornpadron.exe with the project's version, openssl.exe keeping its own; the icon at 16, 32 and
# 48 pixels in both; one manifest in each, well-formed, with what Windows reads from it.
# Usage: check-resources.sh VORNPADRON.exe OPENSSL.exe VERSION
set -euo pipefail
exe=$1 openssl=$2 version=$3
status=0
fail() { echo "$*" >&2; status=1; }

# The manifest's text out of windres' listing: quoted pieces (a long line is cut into several),
# joined and unquoted.
manifest_of() {
  sed -n '/^1 24 \/\* RT_MANIFEST \*\//,/^END/p' <<<"$1" | sed -n 's/^ *"\(.*\)"$/\1/p' | tr -d '\n' |
    sed -e 's/""/"/g' -e 's/\\n/\n/g'
}

# Sets manifest to the program's manifest text.
check_common() {
  local name=$1 listing=$2
  local manifests
  manifests=$(grep -c '^[0-9A-Za-z_]* 24 /\* RT_MANIFEST \*/' <<<"$listing" || true)
  [[ $manifests == 1 ]] || fail "$name: $manifests manifests, not one"
  grep -q 'Has 3 elements' <<<"$listing" || fail "$name: no icon group of three sizes"
  for size in '\\020\\020' '\\040\\040' '\\060\\060'; do
    grep -q "\"$size\\\\000\\\\000\", 1, 32," <<<"$listing" || fail "$name: no 32-bit icon image of size $size (octal)"
  done
  manifest=$(manifest_of "$listing")
  python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parseString(sys.stdin.buffer.read())' <<<"$manifest" ||
    fail "$name: the manifest is not well-formed XML"
  for needle in 'level="asInvoker"' 'uiAccess="false"' \
      '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
      '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
      '<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>' \
      '<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>' \
      '<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>'; do
    grep -qF -- "$needle" <<<"$manifest" || fail "$name: the manifest lacks $needle"
  done
}

listing=$(x86_64-w64-mingw32-windres -i "$exe" -O rc)
major=${version%%.*} minor=${version#*.}
minor=${minor%%.*}
for needle in "FILEVERSION $major, $minor, 0, 0" "PRODUCTVERSION $major, $minor, 0, 0" \
    '"ProductName", "vornpadron"' '"OriginalFilename", "vornpadron.exe"' \
    "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" '"CompanyName", "vornpadron"' \
    '"LegalCopyright", "Copyright (C) ' '"FileDescription", "vornpadron: ' 'VALUE "Translation", 0x2c0a, 1252'; do
  grep -qiF -- "$needle" <<<"$listing" || fail "vornpadron.exe: no $needle in its version information"
done
check_common vornpadron.exe "$listing"
for needle in '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>' \
    '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' \
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
  grep -qF -- "$needle" <<<"$manifest" || fail "vornpadron.exe: the manifest lacks $needle"
done

listing=$(x86_64-w64-mingw32-windres -i "$openssl" -O rc)
grep -qF '"ProductName", "The OpenSSL Toolkit"' <<<"$listing" || fail "openssl.exe: its own version information is gone"
check_common openssl.exe "$listing"

[[ $status == 0 ]] && echo "resources of $(basename "$exe") and $(basename "$openssl"): version, icon, manifest"
exit $status
