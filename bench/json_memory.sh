#!/usr/bin/env bash
# Peak memory of a list run of 10,000 CUITs with the JSON results on (json=S) against the same
# run without them, with the simulator's synthetic population. Peak memory is the child's
# maximum resident set size as getrusage reports it (/usr/bin/time's %M). See bench/README.md.
#   bash bench/json_memory.sh           (after `make build`; BUILD=dir for another build folder)
#   RUNS=5 COUNT=10000 bash bench/json_memory.sh
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}
count=${COUNT:-10000}

[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (apt-get install time)"
bench_setup json awk
bench_start_sim --synthetic

run=$work/run
mkdir -p "$run/out"
cp "$certs/user-nopass.pfx" "$run/certif.pfx"
cd "$run"
unset DEBUG SOLICITARTKT $(compgen -e | grep '^VORNPADRON_' || true)
export VORNPADRON_WSAA_HOST_HOMO=$host VORNPADRON_PADRON_HOST_HOMO=$host VORNPADRON_CA_FILE=$certs/ca.pem
export VORNPADRON_UI=script VORNPADRON_UI_LOG=$run/dialogs.log
export VORNPADRON_SERVICE=ws_sr_constancia_inscripcion

# CUITs with valid check digits: taxpayers of the synthetic population, of every kind.
awk -v n=$count 'BEGIN {
  split("5 4 3 2 7 6 5 4 3 2", w, " ")
  for (i = 0; found < n; i++) {
    ten = (i % 5 == 0 ? "30" : "20") sprintf("%08d", 30000000 + i * 7)
    s = 0; for (k = 1; k <= 10; k++) s += substr(ten, k, 1) * w[k]
    d = 11 - s % 11; if (d == 11) d = 0; if (d == 10) continue
    print ten d; found++
  } }' >lista.txt
line="0,,certif.pfx,S,N,N,@lista.txt,,out"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
peak() {  # KiB, the median of $runs runs
  for ((i = 0; i < runs; i++)); do
    VORNPADRON_JSON=$1 /usr/bin/time -f '%M' -o "$work/rss" "$build/vornpadron" "$line"
    cat "$work/rss"
  done | median
}

VORNPADRON_JSON=S "$build/vornpadron" "$line"  # the ticket, and a check of the output
records=$(wc -l <out/vorncuit.csv) objects=$(wc -l <out/vorncuit.json)
[[ $records -eq $count && $objects -eq $count ]] || die "$records records and $objects JSON lines, not $count"
json_bytes=$(wc -c <out/vorncuit.json)

without=$(peak N)
with=$(peak S)
ratio=$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.2f", a / b }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 2 ? "met" : "MISSED") }')
echo "vornpadron list run of $count CUITs, $(date -u '+%Y-%m-%d %H:%M UTC'), median of $runs runs each"
echo "vorncuit.json: $json_bytes bytes"
echo "peak memory, json=S / json=N: $with / $without KiB = $ratio (target <= 2: $verdict)"
