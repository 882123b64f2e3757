# What the whole-process benchmarks share: the build to measure, a work folder removed at the
# end, the demo certificates and one local simulator. Sourced by run.sh, list.sh and
# large_answers.sh after `set -euo pipefail`.
#   bench_setup PREFIX TOOL...     checks the build and the tools, makes $work (vorn<PREFIX>.*)
#   bench_start_sim SIM_OPTION...  starts the simulator on free ports: sets $host and $control

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac

die() { echo "bench: $*" >&2; exit 1; }

bench_setup() {
  local prefix=$1 tool
  shift
  [[ -x $build/vornpadron && -x $build/vornpadron-sim ]] ||
    die "build $build/vornpadron and vornpadron-sim first (make build)"
  for tool in "$@"; do command -v "$tool" >/dev/null || die "$tool is missing"; done
  work=$(mktemp -d "${TMPDIR:-/tmp}/vorn$prefix.XXXXXX")
  sim=
  trap bench_cleanup EXIT
  certs=${BENCH_CERTS:-$build/bench-certs}
  bash "$root/scripts/make-demo-certs" "$certs" >/dev/null
}

bench_cleanup() {
  if [[ -n $sim ]]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$work"
}

# A new ticket on every request (--already-window -1), so that each renewal really goes through
# WSAA.
bench_start_sim() {
  "$build/vornpadron-sim" --certs "$certs" --port-file "$work/port" --control-port-file "$work/control" \
    --already-window -1 --parent-pid $$ "$@" 2>"$work/simulator.log" &
  sim=$!
  for _ in $(seq 200); do [[ -s $work/port && -s $work/control ]] && break; sleep 0.05; done
  [[ -s $work/port ]] || { cat "$work/simulator.log" >&2; die "the simulator did not start"; }
  host=127.0.0.1:$(cat "$work/port")
  control=http://127.0.0.1:$(cat "$work/control")/_control
}
