#!/usr/bin/env bash
# Shows a real desktop box (the help request) on a virtual display, presses its OK button with
# xdotool, and checks that the program then ends with status 0 and wrote nothing to stdout.
# Usage: gui_smoke.sh PROGRAM [SCREENSHOT.png]
set -u
program=$(readlink -f "$1")
screenshot=${2:-}
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

display=""
for n in $(seq 90 140); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  display=":$n"
  break
done
[[ -n $display ]] || { echo "no free display" >&2; exit 1; }

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done

cd "$work"
DISPLAY=$display VORNPADRON_UI=gui timeout 30 "$program" '?' >stdout.txt 2>stderr.txt &
run=$!

window=$(DISPLAY=$display timeout 20 xdotool search --sync --name 'COMPILACION' | head -n 1)
[[ -n $window ]] || { echo "no help window appeared" >&2; cat stderr.txt >&2; exit 1; }
sleep 0.3
if [[ -n $screenshot ]]; then
  DISPLAY=$display xwd -root -silent >"$work/screen.xwd" && cp "$work/screen.xwd" "$screenshot"
fi
DISPLAY=$display xdotool windowactivate --sync "$window" 2>/dev/null || DISPLAY=$display xdotool windowfocus --sync "$window"
DISPLAY=$display xdotool key --clearmodifiers Return

wait "$run"
status=$?
[[ $status -eq 0 ]] || { echo "program ended with status $status" >&2; exit 1; }
[[ ! -s stdout.txt ]] || { echo "program wrote to standard output" >&2; exit 1; }
echo "gui smoke: help box shown and dismissed"
