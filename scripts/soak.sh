#!/usr/bin/env bash
# soak.sh MINUTES [CLIENTS]: concurrent clients speak a rotating mix of texts
# for MINUTES, every answer checked, their processes watched for growth.
#
# Clients, in turn (CLIENTS of them, 4 by default):
#   say     talivo say -o FILE, a new process for each text, voices rotated
#   inproc  one process over the library, the engine in it (talivo_speak_lib)
#   server  one process over the library, the engine in its server
#   module  one sd_talivo process driven over its standard input as
#           speech-dispatcher drives it (tests/speechd_soak.py)
# The texts: prose from the fortunes package, numbers and dates, in-text
# commands (pauses, bookmarks, rate, the second speaker), SSML, random
# bytes; stops and pauses in the middle for the library and module clients,
# stops for the module.
# Checks: each text's exit status or answer; its audio length within a
# range from its words (0.1 s to 1.2 s a word, plus its pauses and 3 s),
# where the whole text was spoken and is not random bytes; the events in
# order (the library and module clients check them). Each minute the
# memory (VmRSS, VmHWM), open descriptors and threads of the long-lived
# clients and their servers are written to samples.txt; at the end, their
# growth from the first sample to the last must stay within TALIVO_SOAK_RSS_KIB
# (8192 by default: raise it under the sanitizers, whose allocator keeps
# freed memory for a while), 2 descriptors and 2 threads.
#
# Environment: TALIVO_BUILD (the build tree, default build), TALIVO_SOAK_DIR
# (the work directory, default $TALIVO_BUILD/soak).
# Prints a summary (texts spoken and failed per client, first and last
# sample of each process) and exits with 0 when nothing failed.
set -uo pipefail
minutes=${1:?usage: soak.sh MINUTES [CLIENTS]}
clients=${2:-4}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${TALIVO_BUILD:-$root/build}" && pwd) || exit 1
bin=$build/bin
settings=$build/data/talivo.reg
work=${TALIVO_SOAK_DIR:-$build/soak}
rss_slack=${TALIVO_SOAK_RSS_KIB:-8192}
rm -rf "$work" && mkdir -p "$work/texts" || exit 1
# The library client comes with the test tree; a tree without the tests
# (the Release one) has it compiled here against its libtalivo.so.
speak_lib=$bin/talivo_speak_lib
if [ ! -x "$speak_lib" ] && [ -e "$build/lib/libtalivo.so" ]; then
  speak_lib=$work/talivo_speak_lib
  cc -O2 -I"$root/include" "$root/tests/lib/talivo_speak_lib.c" -L"$build/lib" -ltalivo -Wl,-rpath,"$build/lib" \
    -o "$speak_lib" || exit 1
fi
for p in "$bin/talivo" "$speak_lib" "$bin/sd_talivo" "$settings"; do
  [ -e "$p" ] || { echo "soak.sh: $p is missing (build talivo talivo_lib sd_talivo and the data)"; exit 1; }
done
command -v soxi >/dev/null || { echo "soak.sh: soxi (package sox) is missing"; exit 1; }
fortunes=(/usr/share/games/fortunes/{fortunes,literature,wisdom,people,science})
[ -r "${fortunes[0]}" ] || { echo "soak.sh: no fortune files (package fortunes)"; exit 1; }
export TALIVO_REGISTRY=$settings
end=$(( $(date +%s) + minutes * 60 ))

# The texts: NNN.KIND, with NNN.range holding "MIN MAX" seconds for texts
# whose length can be told from their words.
make_texts() {
  local i=0 f words pauses kind
  grep -hv '^%$' "${fortunes[@]}" | awk 'length > 20' | shuf -n 400 --random-source=<(yes) >"$work/prose.txt"
  for round in $(seq 8); do
    for kind in prose numbers commands ssml voice random; do
      f=$(printf '%s/texts/%03d' "$work" $i)
      pauses=0
      case $kind in
      prose) sed -n "$((round * 20 + 1)),$((round * 20 + 4 + round))p" "$work/prose.txt" >"$f.plain" ;;
      numbers)
        echo "On March $((round + 3)), 19$((60 + round)) at $((round + 1)):$((10 + round)) p.m. they paid \$$((round * 1234)).5$round" \
          "for $((round * 97)) items, $((round * 12)).$((round * 7)) percent more than the $((round + 1))th of June;" \
          "call 555-01$((10 + round)) before 12/$((round + 10))/20$((round + 10))." >"$f.plain" ;;
      commands)
        echo "\\mrk{$round}The first part \\pause{300} comes before a pause. \\rate{130}Then faster, \\rate{100}and" \
          "\\mrk{$((round + 100))}back again at the end." >"$f.commands"
        pauses=300 ;;
      ssml)
        echo "<speak>Here is <emphasis>round $round</emphasis> of the soak.<break time=\"400ms\"/>" \
          "<mark name=\"m$round\"/><prosody rate=\"slow\">It says $((round * 11)) words slowly.</prosody></speak>" >"$f.ssml"
        pauses=400 ;;
      voice)
        echo "The first speaker says this. \\vox{ked}The second speaker answers. \\vox{kal}And the first ends it." >"$f.commands" ;;
      random) head -c $((200 + round * 50)) /dev/urandom >"$f.plain" ;;
      esac
      if [ "$kind" != random ]; then
        words=$(sed -e 's/<[^>]*>//g' -e 's/\\[a-z]*{[^}]*}//g' "$f".* | wc -w)
        awk -v w="$words" -v p="$pauses" 'BEGIN { printf "%.2f %.2f\n", 0.1 * w, 1.2 * w + p / 1000 + 3 }' >"$f.range"
      fi
      i=$((i + 1))
    done
  done
}
make_texts
mapfile -t texts < <(ls "$work/texts" | grep -v '\.range$' | sort)
ntexts=${#texts[@]}

# in_range FILE SECONDS: within the text's range, or a text without one.
in_range() {
  local r="$work/texts/${1%.*}.range"
  [ -e "$r" ] || return 0
  awk -v s="$2" '{ exit !(s >= $1 && s <= $2) }' "$r"
}

kind_of() { echo "${1##*.}"; }

# A talivo say client: a process for each text.
say_client() {
  local id=$1 n=0 t f out voice status secs
  local voices=(Kal16 KalKed Ked16 Kal8)
  while [ "$(date +%s)" -lt "$end" ]; do
    t=${texts[$(( (n + id) % ntexts ))]}
    f=$work/texts/$t
    out=$work/c$id.wav
    voice=${voices[$(( n % 4 ))]}
    grep -q 'vox{' "$f" && voice=KalKed
    local args=(say -o "$out" --voice "$voice")
    [ "$(kind_of "$t")" = ssml ] && args+=(--ssml)
    "$bin/talivo" "${args[@]}" <"$f" 2>"$work/c$id.err"
    status=$?
    if [ $status != 0 ]; then
      echo "FAIL c$id say $t ($voice): status $status: $(head -c 300 "$work/c$id.err")"
    else
      secs=$(soxi -D "$out" 2>/dev/null || echo -1)
      if in_range "$t" "$secs"; then echo "OK c$id say $t $secs"
      else echo "FAIL c$id say $t ($voice): $secs s, outside $(cat "$work/texts/${t%.*}.range")"; fi
    fi
    n=$((n + 1))
  done
}

# A library client: one process, one engine, texts fed a line at a time.
lib_client() {
  local id=$1 mode=$2 n=0 t kind action line secs
  coproc LIB { exec "$speak_lib" "$mode" 2>"$work/c$id.err"; }
  local pid=$LIB_PID
  read -r -t 60 line <&"${LIB[0]}"
  [ "$line" = ready ] || { echo "FAIL c$id $mode: did not start: $(head -c 300 "$work/c$id.err")"; return; }
  echo "$pid" >"$work/c$id.pid"
  while [ "$(date +%s)" -lt "$end" ]; do
    t=${texts[$(( (n + id) % ntexts ))]}
    kind=$(kind_of "$t")
    case $((n % 5)) in 3) action=stop ;; 4) action=pause ;; *) action=none ;; esac
    echo "$kind $action $work/texts/$t" >&"${LIB[1]}"
    if ! read -r -t 300 line <&"${LIB[0]}"; then
      echo "FAIL c$id $mode $t $action: no answer: $(head -c 300 "$work/c$id.err")"
      return
    fi
    secs=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "seconds") print $(i + 1) }' <<<"$line")
    if [[ $line == *refused:* ]]; then echo "OK c$id $mode $t refused"
    elif [ -z "$secs" ]; then echo "FAIL c$id $mode $t: $line"
    elif [ "$action" = stop ] || in_range "$t" "$secs"; then echo "OK c$id $mode $t $action $secs"
    else echo "FAIL c$id $mode $t $action: $secs s, outside $(cat "$work/texts/${t%.*}.range")"; fi
    n=$((n + 1))
  done
  eval "exec ${LIB[1]}>&-"
  wait "$pid" || echo "FAIL c$id $mode: ended with $?: $(head -c 300 "$work/c$id.err")"
}

# A speech-dispatcher module client: one module process.
module_client() {
  local id=$1 n=0 t line
  mkdir -p "$work/module"
  echo "TalivoSettings \"$settings\"" >"$work/module/talivo.conf"
  coproc MOD { exec python3 "$root/tests/speechd_soak.py" "$bin/sd_talivo" "$work/module/talivo.conf" 2>"$work/c$id.err"; }
  local pid=$MOD_PID
  read -r -t 60 line <&"${MOD[0]}"
  [[ $line == ready* ]] || { echo "FAIL c$id module: did not start: $line $(head -c 300 "$work/c$id.err")"; return; }
  echo "${line#ready }" >"$work/c$id.pid"
  while [ "$(date +%s)" -lt "$end" ]; do
    t=${texts[$(( (n + id) % ntexts ))]}
    echo "$work/texts/$t" >&"${MOD[1]}"
    if ! read -r -t 300 line <&"${MOD[0]}"; then
      echo "FAIL c$id module $t: no answer: $(tail -c 300 "$work/c$id.err")"
      return
    fi
    case $line in
    *" end 702" | *" end 703") echo "OK c$id module $t ${line#* }" ;;
    *) echo "FAIL c$id module $t: $line" ;;
    esac
    n=$((n + 1))
  done
  eval "exec ${MOD[1]}>&-"
  wait "$pid" || echo "FAIL c$id module: ended with $?: $(tail -c 300 "$work/c$id.err")"
}

# One line per process: "MINUTE ROLE PID RSS_KIB HWM_KIB FDS THREADS".
sample() {
  local minute=$1 f pid role s
  for f in "$work"/c*.pid; do
    [ -e "$f" ] || continue
    pid=$(cat "$f")
    role=$(basename "$f" .pid)
    for s in "$pid" $(pgrep -P "$pid" 2>/dev/null); do
      [ -r /proc/$s/status ] || continue
      [ "$s" = "$pid" ] || role="$(basename "$f" .pid)-$(cat /proc/$s/comm)"
      awk -v m="$minute" -v r="$role" -v p="$s" -v fds="$(ls /proc/$s/fd 2>/dev/null | wc -l)" \
        '/^VmRSS/ { rss = $2 } /^VmHWM/ { hwm = $2 } /^Threads/ { th = $2 }
         END { print m, r, p, rss, hwm, fds, th }' /proc/$s/status
    done
  done
}

roles=(say inproc server module)
for i in $(seq 0 $((clients - 1))); do
  role=${roles[$((i % 4))]}
  case $role in
  say) say_client "$i" ;;
  inproc | server) lib_client "$i" "$role" ;;
  module) module_client "$i" ;;
  esac >"$work/c$i.log" 2>&1 &
done

# The first sample once the long-lived clients have started, then one a
# minute, the last just before the end.
sleep 20
minute=0
sample $minute >"$work/samples.txt"
while [ $(( end - $(date +%s) )) -gt 5 ]; do
  left=$(( end - $(date +%s) - 3 ))
  sleep $(( left < 60 ? left : 60 ))
  minute=$((minute + 1))
  sample $minute >>"$work/samples.txt"
done
wait

fail=0
echo "soak: $minutes min, $clients clients"
for i in $(seq 0 $((clients - 1))); do
  ok=$(grep -c '^OK' "$work/c$i.log")
  bad=$(grep -c '^FAIL' "$work/c$i.log")
  echo "c$i ${roles[$((i % 4))]}: $ok texts, $bad failed"
  [ "$bad" = 0 ] && [ "$ok" -gt 0 ] || { grep '^FAIL' "$work/c$i.log" | head -5; fail=1; }
done
echo "growth (minute role pid rss_kib hwm_kib fds threads), first and last sample:"
last=$(awk '{ print $1 }' "$work/samples.txt" | sort -n | tail -1)
while read -r role pid; do
  a=$(awk -v p="$pid" '$3 == p' "$work/samples.txt" | head -1)
  b=$(awk -v p="$pid" '$3 == p' "$work/samples.txt" | tail -1)
  echo "  $a -> $b"
  # A process gone before the last sample (a say client's) is not judged.
  [ "$(awk '{ print $1 }' <<<"$b")" = "$last" ] && [ "$a" != "$b" ] || continue
  read -r _ _ _ rss0 _ fd0 th0 <<<"$a"
  read -r _ _ _ rss1 _ fd1 th1 <<<"$b"
  if [ $((rss1 - rss0)) -gt "$rss_slack" ] || [ $((fd1 - fd0)) -gt 2 ] || [ $((th1 - th0)) -gt 2 ]; then
    echo "FAIL $role $pid grew: $a -> $b"
    fail=1
  fi
done < <(awk '{ print $2, $3 }' "$work/samples.txt" | sort -u)
[ "$fail" = 0 ] && echo "soak: no failure"
exit "$fail"
