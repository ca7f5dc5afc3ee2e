#!/usr/bin/env bash
# sd_talivo under Debian's speech-dispatcher: the server started on a
# private configuration, socket and runtime directory, with the module from
# the build tree and ALSA's file output standing in for a sound card.
#  1. The module alone, driven as the server drives it (speechd_module.py):
#     pause at a sentence mark, stop within 100 ms, voices while speaking.
#  2. spd-say lists the module's voices and speaks a sentence through it;
#     the audio the module sent is what the server played into its WAV file.
#  3. An SSIP client (speechd_client.py) sends SSML with marks and receives
#     them in order, then a long text and a cancel: the end of the speech
#     must reach it within 500 ms of the cancel (the time is printed).
# Skipped (77) when speech-dispatcher is not installed.
# Usage: speechd.sh SD_TALIVO SETTINGS_FILE WORK_DIR
set -uo pipefail
module=$1 settings=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
for p in speech-dispatcher spd-say python3 soxi sox; do
  command -v "$p" >/dev/null || { echo "SKIP: $p is not installed"; exit 77; }
done
[ -x "$module" ] || { echo "FAIL: no module $module"; exit 1; }
module=$(realpath "$module") settings=$(realpath "$settings")

rm -rf "$work"
mkdir -p "$work/conf/modules" "$work/log" "$work/run"
work=$(cd "$work" && pwd)
cat > "$work/conf/modules/talivo.conf" <<EOF
# the build tree's voices
TalivoSettings "$settings"
EOF
cat > "$work/conf/speechd.conf" <<EOF
LogLevel 4
DefaultVolume 100
AudioOutputMethod "alsa"
AudioALSADevice "file:FILE=$work/out.wav,FORMAT=wav"
AddModule "talivo" "$module" "talivo.conf"
DefaultModule talivo
EOF

timeout 60 python3 "$here/speechd_module.py" "$module" "$work/conf/modules/talivo.conf" 2> "$work/module.err" ||
  { tail -n 20 "$work/module.err"; echo "FAIL: the module driven alone"; exit 1; }

export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/conf-home XDG_CACHE_HOME=$work/cache
export SPEECHD_ADDRESS="unix_socket:$work/sock" SPEECHD_CMD=$(command -v false)
speech-dispatcher -s -t 0 -C "$work/conf" -S "$work/sock" -P "$work/pid" -L "$work/log" \
  > "$work/log/server.out" 2>&1 &
server=$!
stop_server() {
  kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
}
trap stop_server EXIT
fail() {
  echo "FAIL: $*"
  echo "--- module log"; tail -n 30 "$work/log/talivo.log" 2>/dev/null
  echo "--- server log"; grep -v 'Command sent\|Reply from' "$work/log/speech-dispatcher.log" 2>/dev/null | tail -n 30
  exit 1
}
for _ in $(seq 100); do [ -S "$work/sock" ] && break; sleep 0.1; done
[ -S "$work/sock" ] || fail "the server did not open its socket"

voices=$(timeout 20 spd-say -o talivo -L 2>&1) || fail "spd-say -L: $voices"
grep -q 'en-US' <<<"$voices" || fail "no English voice in the module's list: $voices"

timeout 30 spd-say -w -o talivo -l en "Hello world, this is talivo." || fail "spd-say did not speak"
# The WAV's header is written at the start, its sizes maybe never: the
# samples are counted from the file's length. Speech, not silence.
[ -s "$work/out.wav" ] || fail "the server played nothing"
stat=$(sox -t wav --ignore-length "$work/out.wav" -n stat 2>&1) || fail "sox cannot read the output: $stat"
length=$(awk '/^Length/ {print $3}' <<<"$stat")
rms=$(awk '/^RMS +amplitude/ {print $3}' <<<"$stat")
awk -v l="$length" -v r="$rms" 'BEGIN { exit !(l > 0.8 && r > 0.03) }' ||
  fail "the output holds no sentence of speech (length ${length}s, RMS $rms)"
echo "played: ${length}s, RMS $rms"

timeout 60 python3 "$here/speechd_client.py" "$work/sock" || fail "SSIP client"
echo "PASS"
