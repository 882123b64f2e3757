#!/usr/bin/env bash
# The list run (position 7 "@FILE") against single queries, with the simulator's synthetic
# population: requests, wall time and peak memory of 1,000 CUITs in one run. See bench/README.md.
#   bash bench/list.sh           (after `make build`; BUILD=dir for another build folder)
#   RUNS=11 SAMPLE=50 bash bench/list.sh
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/common.sh"
runs=${RUNS:-11}      # timed runs of each side
sample=${SAMPLE:-50}  # single-query runs timed back to back, scaled to 1,000
count=1000
represented=20123456786

[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (apt-get install time)"
bench_setup list curl awk
bench_start_sim --synthetic

run=$work/run
mkdir -p "$run/out"
cp "$certs/user-nopass.pfx" "$run/certif.pfx"
cd "$run"
unset DEBUG SOLICITARTKT $(compgen -e | grep '^VORNPADRON_' || true)
export VORNPADRON_WSAA_HOST_HOMO=$host VORNPADRON_PADRON_HOST_HOMO=$host VORNPADRON_CA_FILE=$certs/ca.pem
export VORNPADRON_UI=script VORNPADRON_UI_LOG=$run/dialogs.log
# getPersonaList_v2 takes tickets of this service only.
export VORNPADRON_SERVICE=ws_sr_constancia_inscripcion

# 1,000 CUITs with valid check digits: taxpayers of the synthetic population.
awk -v n=$count 'BEGIN {
  split("5 4 3 2 7 6 5 4 3 2", w, " ")
  for (i = 0; found < n; i++) {
    ten = (i % 5 == 0 ? "30" : "20") sprintf("%08d", 30000000 + i * 7)
    s = 0; for (k = 1; k <= 10; k++) s += substr(ten, k, 1) * w[k]
    d = 11 - s % 11; if (d == 11) d = 0; if (d == 10) continue
    print ten d; found++
  } }' >lista.txt
first=$(head -1 lista.txt)
list_line="0,,certif.pfx,S,N,N,@lista.txt,,out"
single_line="0,,certif.pfx,S,N,N,$first,,out"

count_of() { curl -sf "$control/count?endpoint=$1"; }
stats() {  # median q1 q3 min max
  sort -n | awk 'function at(p,   i, f) { i = 1 + (NR - 1) * p; f = int(i); return v[f] + (i - f) * (v[f + (f < NR)] - v[f]) }
    { v[NR] = $1 } END { printf "%.1f %.1f %.1f %.1f %.1f\n", at(0.5), at(0.25), at(0.75), v[1], v[NR] }'
}
ms_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'; }
verdict() { awk -v v="$1" -v t="$2" -v op="$3" 'BEGIN { ok = (op == "<=" ? v <= t : v >= t); printf "%s", ok ? "met" : "MISSED" }'; }

# --- requests of a run that starts without a ticket -----------------------------------------
curl -sf -X POST -d '' "$control/reset" >/dev/null
"$build/vornpadron" "$list_line" || die "the list run failed"
records=$(wc -l <out/vorncuit.csv)
[[ $records -eq $count ]] || die "the list run wrote $records records, not $count"
wsaa=$(count_of wsaa); padron=$(count_of padron); connections=$(curl -sf "$control/connections")

# --- wall time: list run and cached single query, alternating ---------------------------------
for _ in 1 2; do "$build/vornpadron" "$single_line"; "$build/vornpadron" "$list_line"; done  # warm-up
: >"$work/list.wall"; : >"$work/single.wall"
for ((i = 0; i < runs; i++)); do
  for side in list single; do
    [[ $side == list ]] && line=$list_line || line=$single_line
    t0=$EPOCHREALTIME; "$build/vornpadron" "$line"; ms_since "$t0" >>"$work/$side.wall"
  done
done
[[ ! -s dialogs.log ]] || die "a timed run showed a box: $(head -3 dialogs.log)"
read -r -a lw < <(stats <"$work/list.wall")
read -r -a sw < <(stats <"$work/single.wall")

# --- single-query runs back to back, one per CUIT, scaled to 1,000 --------------------------
t0=$EPOCHREALTIME
head -n "$sample" lista.txt | while read -r cuit; do "$build/vornpadron" "0,,certif.pfx,S,N,N,$cuit,,out"; done
sample_ms=$(ms_since "$t0")
thousand_ms=$(awk -v s="$sample_ms" -v n="$sample" -v c=$count 'BEGIN { printf "%.0f", s / n * c }')

# --- peak memory ----------------------------------------------------------------------------
peak() { for _ in 1 2 3 4 5; do /usr/bin/time -f '%M' -o "$work/rss" "$build/vornpadron" "$1"; cat "$work/rss"; done | stats | cut -d' ' -f1; }
list_rss=$(peak "$list_line")
single_rss=$(peak "$single_line")

echo "vornpadron list run, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "  machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  build: $build ($(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt" 2>/dev/null)), $runs runs per side, $sample single runs scaled to $count"
printf '  list run of %d CUITs without a ticket: %d WSAA, %d padron requests, %d TLS connections\n' "$count" "$wsaa" "$padron" "$connections"
printf '  list run, cached ticket:      wall median %7.1f ms (IQR %.1f-%.1f, min %.1f, max %.1f)\n' "${lw[@]}"
printf '  single query, cached ticket:  wall median %7.1f ms (IQR %.1f-%.1f, min %.1f, max %.1f)\n' "${sw[@]}"
printf '  %d single queries back to back: %.0f ms, so %d of them: %s ms\n' "$sample" "$sample_ms" "$count" "$thousand_ms"
echo
echo "padron requests for $count CUITs: $padron (target <= 4: $(verdict "$padron" 4 "<="))"
echo "WSAA requests for $count CUITs: $wsaa (target <= 1: $(verdict "$wsaa" 1 "<="))"
r=$(awk -v a="${lw[0]}" -v b="${sw[0]}" 'BEGIN { printf "%.2f", a / b }')
echo "list run / one cached single query (median wall time): $r (target <= 3: $(verdict "$r" 3 "<="))"
r=$(awk -v a="$thousand_ms" -v b="${lw[0]}" 'BEGIN { printf "%.0f", a / b }')
echo "$count single queries / list run (wall time): $r (target >= 100: $(verdict "$r" 100 ">="))"
r=$(awk -v a="$list_rss" -v b="$single_rss" 'BEGIN { printf "%.2f", a / b }')
echo "peak memory, list run / single query: $list_rss / $single_rss KiB = $r (target <= 2: $(verdict "$r" 2 "<="))"
