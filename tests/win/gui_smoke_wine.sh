#!/usr/bin/env bash
# The Windows program's own windows under wine on a virtual display: the help box (a real
# MessageBoxW) and the CUIT input window appear with their titles, are photographed, and are
# answered with the keyboard; the program then goes on as answered.
# Usage: gui_smoke_wine.sh VORNPADRON.EXE [SCREENSHOT-FOLDER]
set -u
exe=$(readlink -f "$1")
shots=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=""
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "gui smoke (wine): $*" >&2; exit 1; }

display=""
for n in $(seq 150 199); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  display=":$n"
  break
done
[[ -n $display ]] || fail "no free display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
export DISPLAY=$display
# The first run starts a wine session on this display; later ones join it.
export VORN_WINE_NEW_SESSION=1

# The window whose whole title is $1, once it is there (60 s: a cold wine start is slow).
find_window() {
  local w
  w=$(timeout 60 xdotool search --sync --name "^$1\$" 2>/dev/null | head -n 1)
  [[ -n $w ]] || return 1
  sleep 0.5  # drawn, not only mapped
  echo "$w"
}

shoot() {
  [[ -n $shots ]] || return 0
  mkdir -p "$shots"
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$1.png" 2>/dev/null
}

focus() { timeout 5 xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true; }

# Presses a key in the window until it is gone (without a window manager the focus does not
# always follow a window that has just replaced another).
press() {  # window, key
  local attempt i
  for attempt in 1 2 3; do
    focus "$1"
    xdotool key "$2"
    # A box takes about 2 s to go away under wine without a window manager.
    for i in $(seq 40); do
      sleep 0.25
      xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    done
  done
  return 1
}

cd "$work"
# 1. The help box.
VORNPADRON_UI=auto "$here/wine-run" "$exe" '?' >stdout.txt 2>&1 &
run=$!
unset VORN_WINE_NEW_SESSION
title_re='VERSION VORNPADRON 2\.0 20200922  COMPILACION [0-9]{8}-[0-9]{2}:[0-9]{2}:[0-9]{2}'
w=$(find_window "$title_re") || { kill $run 2>/dev/null; fail "no help box appeared: $(cat stdout.txt)"; }
echo "help box: $(xdotool getwindowname "$w")"
shoot help-box
press "$w" Return || fail "the window did not close"
wait $run
status=$?
[[ $status -eq 0 ]] || fail "help: status $status"
[[ ! -s stdout.txt ]] || fail "help: output $(cat stdout.txt)"

# 2. The input window: no CUIT on the line. A CUIT is typed and confirmed; the run goes on to
# the certificate (a dummy file here), whose failure is the next box.
: >certif.pfx
VORNPADRON_UI=auto VORNPADRON_CUIT_REPRESENTADA=20123456786 "$here/wine-run" "$exe" '0,,certif.pfx,S' >stdout.txt 2>&1 &
run=$!
w=$(find_window 'Ingrese CUIT sin separadores') || { kill $run 2>/dev/null; fail "no input window appeared"; }
echo "input window: $(xdotool getwindowname "$w")"
focus "$w"
xdotool type --delay 20 20111111112
shoot input-window
press "$w" Return || fail "the window did not close"
w=$(find_window 'VORNPADRON 2\.0 20200922') || { kill $run 2>/dev/null; fail "no box after the input window"; }
echo "then: $(xdotool getwindowname "$w")"
shoot after-input
# That box and whatever the failed extraction shows after it, each confirmed, until the run ends.
boxes=0
for _ in $(seq 120); do
  kill -0 $run 2>/dev/null || break
  w=$(xdotool search --name '^VORNPADRON 2\.0 20200922$' 2>/dev/null | head -n 1)
  if [[ -n $w ]]; then
    press "$w" Return || fail "a box did not close"
    boxes=$((boxes + 1))
  else
    sleep 0.5
  fi
done
echo "boxes answered after the input window: $boxes"
kill -0 $run 2>/dev/null && { kill $run; fail "the run did not end"; }
wait $run
status=$?
[[ $status -eq 0 ]] || fail "input: status $status"
[[ -s vorncuiterro.txt ]] || fail "input: the query did not start (no error file)"
echo "error file: $(tr -d '\r' <vorncuiterro.txt | head -n 1)"

# 3. Cancelled: nothing more happens.
VORNPADRON_UI=auto VORNPADRON_CUIT_REPRESENTADA=20123456786 "$here/wine-run" "$exe" '0,,certif.pfx,S' >stdout.txt 2>&1 &
run=$!
w=$(find_window 'Ingrese CUIT sin separadores') || { kill $run 2>/dev/null; fail "no input window appeared the second time"; }
press "$w" Escape || fail "the input window did not close"
wait $run
status=$?
[[ $status -eq 0 ]] || fail "cancel: status $status"
[[ ! -e vorncuiterro.txt ]] || fail "cancel: an error file was written"
echo "gui smoke (wine): help box, input window (typed and cancelled) shown and answered"
