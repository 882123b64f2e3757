#!/usr/bin/env bash
# Peak memory of whole vornpadron runs (cached ticket) whose padron answer is as large as the
# max_answer setting lets it be (33554432 bytes by default), in shapes that stress each part of
# the reading: deep nesting, many elements, many text runs, one huge value, many kept elements.
#   bash bench/large_answers.sh                 (after `make build`)
#   BEFORE=dir bash bench/large_answers.sh      (also runs dir/vornpadron on the same answers and
#                                                checks that every output is byte for byte the same)
#   DEBUG_RUNS=1 bash bench/large_answers.sh    (the runs in debug mode, which lists every node)
#   SHAPES="nested_open kept_flood" ...         (some shapes only)
#   ENDPOINT=wsaa bash bench/large_answers.sh   (the shapes as the WSAA answer, ticket renewed by
#                                                every run; the padron answer is the simulator's own)
# Prints one line per shape: peak resident memory (/usr/bin/time %M) against the 256 MiB target,
# marked met or MISSED. Exits 1 only when the two builds' outputs differ.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/common.sh"
before=${BEFORE:-}
limit=${MAX_ANSWER:-33554432}
endpoint=${ENDPOINT:-padron}
target_kib=$((256 * 1024))
cuit=20111111112
represented=20123456786

[[ -z $before || -x $before/vornpadron ]] || die "$before/vornpadron is missing"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (apt-get install time)"
bench_setup large curl yes head tr cmp
bench_start_sim

run=$work/run
mkdir -p "$run/out"
cp "$certs/user-nopass.pfx" "$run/certif.pfx"
cd "$run"
unset DEBUG SOLICITARTKT $(compgen -e | grep '^VORNPADRON_' || true)
export VORNPADRON_WSAA_HOST_HOMO=$host VORNPADRON_PADRON_HOST_HOMO=$host VORNPADRON_CONSTANCIA_HOST=$host
export VORNPADRON_CA_FILE=$certs/ca.pem VORNPADRON_UI=script VORNPADRON_UI_LOG=$run/dialogs.log
export VORNPADRON_MAX_ANSWER=$limit
line="0,,certif.pfx,S,N,N,$cuit,,out,,N"

# A first run fetches the ticket that every measured run then reuses.
"$build/vornpadron" "$line" || die "the first run failed"
[[ -s out/vorncuit.csv ]] || { cat dialogs.log >&2; die "the first run wrote no answer"; }

# repeat TEXT BYTES: TEXT over and over, as many whole times as fit in BYTES. (yes ends on the
# broken pipe, which is no failure here.)
repeat() { yes -- "$1" | tr -d '\n' | head -c $(($2 / ${#1} * ${#1})) || true; }

head_xml='<?xml version="1.0" encoding="UTF-8"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><ns2:getPersonaResponse xmlns:ns2="http://a5.soap.ws.server.puc.sr/"><personaReturn>'
tail_xml='</personaReturn></ns2:getPersonaResponse></soap:Body></soap:Envelope>'
general() {  # general ADDRESS
  printf '%s' "<datosGenerales><apellido>PEREZ</apellido><domicilioFiscal><codPostal>1900</codPostal><direccion>$1</direccion><idProvincia>1</idProvincia><localidad>LA PLATA</localidad></domicilioFiscal><estadoClave>ACTIVO</estadoClave><idPersona>$cuit</idPersona><nombre>JUAN</nombre><tipoClave>CUIT</tipoClave><tipoPersona>FISICA</tipoPersona></datosGenerales><datosMonotributo><impuesto><idImpuesto>20</idImpuesto></impuesto></datosMonotributo>"
}

# Each shape writes the answer to $1, at most $limit bytes.
shape_nested_closed() {  # the taxpayer inside millions of elements, each closed
  local inner fixed levels
  inner=$(general "CALLE 7 1234")
  fixed=$((${#head_xml} + ${#inner} + ${#tail_xml}))
  levels=$(((limit - fixed) / 7))
  { printf '%s' "$head_xml"; repeat '<a>' $((levels * 3)); printf '%s' "$inner"; repeat '</a>' $((levels * 4)); printf '%s' "$tail_xml"; } >"$1"
}
shape_nested_open() { repeat '<a>' "$limit" >"$1"; }  # never closed: cut at the end
shape_flat_elements() {
  { printf '<r>'; repeat '<a/>' $((limit - 7)); printf '</r>'; } >"$1"
}
shape_text_runs() {  # a text run beside every element: mixed content
  { printf '<r>'; repeat 'x<a/>' $((limit - 7)); printf '</r>'; } >"$1"
}
shape_attributes() {
  { printf '<r>'; repeat '<a b="1" c="2"/>' $((limit - 7)); printf '</r>'; } >"$1"
}
shape_entities() {  # the address is one huge run of references to decode
  local before_text after_text
  before_text="$head_xml$(general "")"
  before_text=${before_text%%</direccion>*}
  after_text="</direccion>$(general "" | sed 's/.*<\/direccion>//')$tail_xml"
  { printf '%s' "$before_text"; repeat '&amp;' $((limit - ${#before_text} - ${#after_text})); printf '%s' "$after_text"; } >"$1"
}
shape_long_value() {  # the address is one value of 33 MB
  local before_text after_text
  before_text="$head_xml$(general "")"
  before_text=${before_text%%</direccion>*}
  after_text="</direccion>$(general "" | sed 's/.*<\/direccion>//')$tail_xml"
  { printf '%s' "$before_text"; repeat 'CALLE 7 ' $((limit - ${#before_text} - ${#after_text})); printf '%s' "$after_text"; } >"$1"
}
shape_kept_flood() {  # nothing but elements that the flattening keeps
  { printf '<r>'; repeat '<error/>' $((limit - 7)); printf '</r>'; } >"$1"
}
shapes=(nested_closed nested_open flat_elements text_runs attributes entities long_value kept_flood)
[[ -n ${SHAPES:-} ]] && read -r -a shapes <<<"$SHAPES"

# measure BINARY: one run against the answer set up; prints the peak in KiB, outputs in $work/got.
measure() {
  rm -f out/vorncuit.csv out/vorncuitimp.csv out/vorncuiterro.txt rawresponse.txt valores.txt
  [[ $endpoint == padron ]] || rm -f out/vorna5_*.tkt
  : >dialogs.log
  if [[ -n ${DEBUG_RUNS:-} ]]; then
    DEBUG=SI VORNPADRON_UI_ANSWERS=yes /usr/bin/time -f '%M' -o "$work/rss" "$1" "$line" >/dev/null 2>&1 || true
  else
    /usr/bin/time -f '%M' -o "$work/rss" "$1" "$line" >/dev/null 2>&1 || true
  fi
  mkdir -p "$work/got"
  for f in vorncuit.csv vorncuitimp.csv vorncuiterro.txt; do
    if [[ -e out/$f ]]; then cp "out/$f" "$work/got/$f"; else rm -f "$work/got/$f"; fi
  done
  cp dialogs.log "$work/got/dialogs.log"
  cat "$work/rss"
}

echo "large answers to $endpoint, $(date -u '+%Y-%m-%d %H:%M UTC'), max_answer $limit bytes${DEBUG_RUNS:+, debug mode}"
echo "  machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg); build: $build"
differ=0
for shape in "${shapes[@]}"; do
  "shape_$shape" "$work/answer.xml"
  size=$(stat -c %s "$work/answer.xml")
  ((size <= limit)) || die "$shape: $size bytes, over the limit"
  # Handed over as a file: the control port takes no request body this large.
  curl -sf -d "" \
    "$control/fault?endpoint=$endpoint&kind=body&file=$work/answer.xml&status=200&content_type=text%2Fxml%3Bcharset%3DUTF-8" \
    >/dev/null || die "the simulator did not take the $shape answer"
  after_kib=$(measure "$build/vornpadron")
  rm -rf "$work/after"; mv "$work/got" "$work/after"
  if [[ -n ${SHOW:-} ]]; then  # what the run left, for a look at it
    echo "--- $shape"
    for f in dialogs.log vorncuiterro.txt vorncuit.csv; do [[ -e $work/after/$f ]] && head -c 400 "$work/after/$f" | cat -v; done
    echo
  fi
  verdict=$([[ $after_kib -le $target_kib ]] && echo met || echo MISSED)
  text=$(printf '  %-14s %9d bytes  peak %8d KiB  (target <= %d KiB: %s)' "$shape" "$size" "$after_kib" "$target_kib" "$verdict")
  if [[ -n $before ]]; then
    before_kib=$(measure "$before/vornpadron")
    same=same
    for f in vorncuit.csv vorncuitimp.csv vorncuiterro.txt dialogs.log; do
      if [[ -e $work/after/$f || -e $work/got/$f ]]; then
        cmp -s "$work/after/$f" "$work/got/$f" || { same="DIFFERENT ($f)"; differ=1; }
      fi
    done
    text+=$(printf '  before %8d KiB  outputs %s' "$before_kib" "$same")
  fi
  echo "$text"
done
curl -sf -d "" "$control/reset" >/dev/null || true
exit $differ
