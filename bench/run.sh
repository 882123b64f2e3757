#!/usr/bin/env bash
# Whole-process benchmarks: vornpadron next to curl and the openssl tool doing the same exchanges
# with the same local simulator, alternating the two sides run by run. See bench/README.md.
#   bash bench/run.sh            (after `make build`; BUILD=dir for another build folder)
#   RUNS=41 bash bench/run.sh    (timed runs per side, default 21)
set -euo pipefail
export LC_ALL=C  # EPOCHREALTIME and awk must use "." as the decimal point

source "$(dirname "$0")/common.sh"
runs=${RUNS:-21}
warmup=3
cuit=20111111112        # a taxpayer of the simulator (sim/data)
represented=20123456786 # the demo user's CUIT, in its certificate

[[ -n ${EPOCHREALTIME:-} ]] || die "bash 5 or later is needed"
bench_setup bench curl openssl base64 awk sed
password=$(cat "$certs/user.pass")

# One simulator for everything.
bench_start_sim
padron_url=https://$host/sr-padron/webservices/personaServiceA5
wsaa_url=https://$host/ws/services/LoginCms

run=$work/run
mkdir -p "$run/in" "$run/out"
cp "$certs/user.pfx" "$run/certif.pfx"
cd "$run"
# Only the settings below: a caller's own (a represented CUIT, debug mode, the openssl route)
# would change what is measured.
unset DEBUG SOLICITARTKT $(compgen -e | grep '^VORNPADRON_' || true)
export VORNPADRON_WSAA_HOST_HOMO=$host VORNPADRON_PADRON_HOST_HOMO=$host VORNPADRON_CONSTANCIA_HOST=$host
export VORNPADRON_CA_FILE=$certs/ca.pem VORNPADRON_UI=script VORNPADRON_UI_LOG=$run/dialogs.log
export VORN_BENCH_PASSWORD=$password
line="0,,certif.pfx,S,N,N,$cuit,in,out,$password,N"
ticket=out/vorna5_${represented}_test.tkt
envelope=in/pedidoa5_$cuit.xml

# --- the two sides -------------------------------------------------------------------------
vornpadron() { "$build/vornpadron" "$line"; }
before_vornpadron_renewing() { rm -f "$ticket"; }
vornpadron_renewing() { "$build/vornpadron" "$line"; }

# Exactly the request vornpadron sends (checked below): same headers, same body, same CA.
curl_getpersona() {
  curl -sSf --http1.1 --cacert "$certs/ca.pem" -H "SOAPAction: NONE" -H "Content-Type: text/xml;charset=UTF-8" \
    -H "Connection: Keep-Alive" -H "Accept:" -H "User-Agent:" --data-binary "@$1" "$padron_url" -o "$2"
}
curl_cached() { curl_getpersona "$envelope" "$work/curl-answer.xml"; }

# A new ticket with the usual tools: the same login ticket request signed by `openssl cms` with
# the PEM certificate and key vornpadron extracted, base64, loginCms with curl, token and sign
# cut out with sed, getPersona with curl.
before_tools_renewing() { mkdir -p "$work/tools"; }
tools_renewing() {
  local t=$work/tools now=$EPOCHSECONDS tra
  tra=$(printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<loginTicketRequest version="1.0">\r\n  <header>\r\n    <destination>cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239</destination>\r\n    <uniqueId>1416875199</uniqueId>\r\n    <generationTime>%s</generationTime>\r\n    <expirationTime>%s</expirationTime>\r\n  </header>\r\n  <service>ws_sr_padron_a5</service>\r\n</loginTicketRequest>\r\n' \
    "$(TZ=America/Argentina/Buenos_Aires date -d "@$((now - 3600))" +%Y-%m-%dT%H:%M:%S)" \
    "$(TZ=America/Argentina/Buenos_Aires date -d "@$((now + 3600))" +%Y-%m-%dT%H:%M:%S)")
  printf '%s' "$tra" >"$t/tra.xml"
  openssl cms -sign -binary -nodetach -in "$t/tra.xml" -signer "in/${represented}_test.crt" \
    -inkey "in/${represented}_test.key" -passin env:VORN_BENCH_PASSWORD -outform DER -out "$t/tra.cms"
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\r\n<soap:Body>\r\n    <loginCms xmlns="http://wsaa.view.sua.dvadac.desein.afip.gov">\r\n    <in0>'
    base64 -w0 "$t/tra.cms"
    printf '</in0>\r\n    </loginCms>\r\n</soap:Body>\r\n</soap:Envelope>\r\n'
  } >"$t/login.xml"
  curl -sSf --http1.1 --cacert "$certs/ca.pem" -H "SOAPAction: None" -H "Content-Type: text/xml;charset=UTF-8" \
    -H "Accept:" -H "User-Agent:" --data-binary "@$t/login.xml" "$wsaa_url" -o "$t/ta.xml"
  local token sign
  token=$(sed -n 's/.*&lt;token&gt;\([^&]*\)&lt;\/token&gt;.*/\1/p' "$t/ta.xml")
  sign=$(sed -n 's/.*&lt;sign&gt;\([^&]*\)&lt;\/sign&gt;.*/\1/p' "$t/ta.xml")
  [[ -n $token && -n $sign ]] || return 1
  sed -e "s#<token>.*</token>#<token>$token</token>#" -e "s#<sign>.*</sign>#<sign>$sign</sign>#" \
    "$envelope" >"$t/getpersona.xml"
  curl_getpersona "$t/getpersona.xml" "$t/answer.xml"
}

# --- measuring -----------------------------------------------------------------------------
micros() { local t=${1/./}; echo $((10#$t)); }

# Children's CPU time so far (user + system) in microseconds. `times` must run in this shell,
# not in a command substitution, whose own children are none.
child_cpu() {
  awk 'NR == 2 { n = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); n += p[1] * 60 + p[2] } printf "%d", n * 1e6 }' "$work/times"
}

# Fails loudly when a side does not do its job, so that no ratio is computed from errors.
checked() {
  local name=$1
  shift
  if ! "$@" >"$work/side.out" 2>&1; then
    cat "$work/side.out" >&2
    die "$name failed"
  fi
}

# median q1 q3 min max of the numbers on standard input
stats() {
  sort -n | awk 'function at(p,   i, f) { i = 1 + (NR - 1) * p; f = int(i); return v[f] + (i - f) * (v[f + (f < NR)] - v[f]) }
    { v[NR] = $1 } END { printf "%.1f %.1f %.1f %.1f %.1f\n", at(0.5), at(0.25), at(0.75), v[1], v[NR] }'
}

# compare NAME_A NAME_B FUNC_A FUNC_B: warm-up, then RUNS alternating pairs (A first in even
# rounds, B first in odd ones); wall and CPU milliseconds of each run into $work/<name>.*; a
# function before_FUNC runs untimed before each run of FUNC.
compare() {
  local a=$1 b=$2 fa=$3 fb=$4 i t0 t1 c0 c1 first second fn
  for ((i = 0; i < warmup; i++)); do
    for fn in "$fa" "$fb"; do
      if declare -F "before_$fn" >/dev/null; then "before_$fn"; fi
      checked "$fn" "$fn"
    done
  done
  : >"$work/$a.wall"; : >"$work/$a.cpu"; : >"$work/$b.wall"; : >"$work/$b.cpu"
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then first=$a second=$b; else first=$b second=$a; fi
    for name in "$first" "$second"; do
      [[ $name == "$a" ]] && fn=$fa || fn=$fb
      if declare -F "before_$fn" >/dev/null; then "before_$fn"; fi
      times >"$work/times"; c0=$(child_cpu); t0=$EPOCHREALTIME
      checked "$name" "$fn"
      t1=$EPOCHREALTIME; times >"$work/times"; c1=$(child_cpu)
      echo "$(( $(micros "$t1") - $(micros "$t0") ))" | awk '{ printf "%.3f\n", $1 / 1000 }' >>"$work/$name.wall"
      echo "$((c1 - c0))" | awk '{ printf "%.3f\n", $1 / 1000 }' >>"$work/$name.cpu"
    done
  done
}

# The kernel charges CPU time by clock ticks, so one run's figure is coarse: the mean of many is
# the useful one.
report() {  # report LABEL NAME
  local w c
  read -r -a w < <(stats <"$work/$2.wall")
  c=$(awk '{ s += $1 } END { printf "%.1f", s / NR }' "$work/$2.cpu")
  printf '  %-34s wall median %7.1f ms (IQR %.1f-%.1f, min %.1f, max %.1f)   CPU mean %6.1f ms\n' \
    "$1" "${w[0]}" "${w[1]}" "${w[2]}" "${w[3]}" "${w[4]}" "$c"
}

ratio() {  # ratio LABEL NAME_A NAME_B TARGET
  local a b
  a=$(stats <"$work/$2.wall" | cut -d' ' -f1)
  b=$(stats <"$work/$3.wall" | cut -d' ' -f1)
  awk -v l="$1" -v a="$a" -v b="$b" -v t="$4" \
    'BEGIN { r = a / b; printf "%s: %.2f (target <= %s: %s)\n", l, r, t, (r <= t ? "met" : "MISSED") }'
}

# --- preparation ---------------------------------------------------------------------------
# A debug run fetches the first ticket, extracts the PEM files and dumps the exact getPersona
# envelope; its extra files go, so that the timed runs are ordinary ones.
VORNPADRON_UI_ANSWERS=yes DEBUG=SI "$build/vornpadron" "$line" || die "the first run failed"
[[ -s $envelope && -s $ticket && -s out/vorncuit.csv ]] || { cat dialogs.log >&2; die "the first run wrote no answer"; }
rm -f pedido_ticket.xml firmado.tmp comando2.bat rawresponse.txt valores.txt "in/${represented}_test.source"

# Both sides must send the very same bytes.
vornpadron >/dev/null 2>&1
curl -sf "$control/last?endpoint=padron" >"$work/request.vornpadron"
curl_cached
curl -sf "$control/last?endpoint=padron" >"$work/request.curl"
cmp -s "$work/request.vornpadron" "$work/request.curl" || die "curl does not send what vornpadron sends"
before_tools_renewing
checked "tools" tools_renewing
grep -q '<personaReturn>' "$work/tools/answer.xml" || die "the tools' query got no answer"
: >dialogs.log

echo "vornpadron benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "  machine: $(nproc) CPUs, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  build: $build ($(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt" 2>/dev/null)), $runs runs per side after $warmup warm-up runs, alternating"
echo "  curl: $(curl --version | head -1 | cut -d' ' -f1-2), $(openssl version | cut -d' ' -f1-2)"

# --- cached ticket -------------------------------------------------------------------------
compare vornpadron_cached curl_cached vornpadron curl_cached
[[ -s out/vorncuit.csv && ! -s dialogs.log ]] || die "a cached run did not end silently with its answer"
echo "cached ticket (one getPersona over TLS):"
report "vornpadron" vornpadron_cached
report "curl, same request" curl_cached

# --- ticket renewal ------------------------------------------------------------------------
compare vornpadron_renewal tools_renewal vornpadron_renewing tools_renewing
[[ -s $ticket && -s out/vorncuit.csv ]] || die "a renewal run did not get its ticket and answer"
echo "ticket renewal (sign, loginCms, getPersona):"
report "vornpadron" vornpadron_renewal
report "openssl cms + base64 + curl x2" tools_renewal

# --- memory and instructions ---------------------------------------------------------------
vornpadron >/dev/null 2>&1  # a valid ticket again
if [[ -x /usr/bin/time ]]; then
  for _ in 1 2 3 4 5; do /usr/bin/time -f '%M' -o "$work/rss" "$build/vornpadron" "$line"; cat "$work/rss"; done >"$work/rss.all"
  read -r -a m < <(stats <"$work/rss.all")
  rss_line=$(awk -v m="${m[0]}" -v lo="${m[3]}" -v hi="${m[4]}" \
    'BEGIN { printf "peak memory, cached ticket: %d KiB (min %d, max %d; target <= 12288 KiB: %s)", m, lo, hi, (m <= 12288 ? "met" : "MISSED") }')
else
  rss_line="peak memory: /usr/bin/time is missing (apt-get install time)"
fi
if command -v valgrind >/dev/null; then
  ir() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | awk '/Collected/ { print $NF }'; }
  ir_v=$(ir "$build/vornpadron" "$line")
  [[ -s out/vorncuit.csv ]] || ir_v="(the run failed under valgrind)"
  ir_c=$(ir curl -sSf --http1.1 --cacert "$certs/ca.pem" -H "SOAPAction: NONE" -H "Content-Type: text/xml;charset=UTF-8" \
    -H "Connection: Keep-Alive" -H "Accept:" -H "User-Agent:" --data-binary "@$envelope" "$padron_url" -o /dev/null)
  ir_line="instructions, cached ticket (callgrind Ir): vornpadron $ir_v, curl $ir_c"
else
  ir_line="instructions: valgrind is missing (apt-get install valgrind)"
fi

echo
ratio "cached ticket, vornpadron / curl (median wall time)" vornpadron_cached curl_cached 1.25
ratio "ticket renewal, vornpadron / tools (median wall time)" vornpadron_renewal tools_renewal 0.8
echo "$rss_line"
echo "$ir_line"
