#!/usr/bin/env bash
# server_faults.sh BIN_DIR SETTINGS DIR [CASE]...: what `talivo say` (and a
# program over the library, talivo_speak_lib, in BIN_DIR too) and its
# server do when the other side fails. Each case gives a message, a defined
# exit status, no death by a signal and no wait beyond the client's bound:
# - start: a server program that exits at once (status 3) is noticed at
#   once: "the server process died", status 1, within 3 s.
# - killed: the server killed (SIGKILL) while the client waits for audio:
#   "the server process died", status 1, within 3 s, no output file left.
# - lib-killed: the same for a program over the library (server mode):
#   talivo_wait fails with a message naming the server, status 1, within 3 s.
# - stopped: the server stopped (SIGSTOP) while the client waits: the client
#   gives up with a message, status 1, once the engine has gone a minute
#   without giving audio (plus 6 s of slack), and leaves no server behind.
# - slowed: the server stopped for 3 s then continued: the text is spoken
#   whole, status 0, as long as without the pause.
# - client: the client killed (SIGKILL) while the server speaks: the server
#   ends within 5 s and leaves nothing in /dev/shm.
# - settings: the settings missing or a directory (a message naming them),
#   or empty (the engine cannot start): status 1, within 5 s.
# Without CASE every case runs.
set -u
bin=$1 settings=$2 dir=$3
shift 3
cases=("$@")
[ ${#cases[@]} = 0 ] && cases=(start killed lib-killed stopped slowed client settings)
rm -rf "$dir" && mkdir -p "$dir" || exit 1
export TALIVO_REGISTRY=$settings
fail=0
bad() { echo "FAIL $case: $*"; fail=1; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

text="$dir/text.txt"
for i in $(seq 40); do echo "Sentence number $i goes on for a while before it ends."; done >"$text"

# The server child of a client, waited for up to 10 s; empty when none came.
server_of() {
  local s="" i
  for i in $(seq 100); do
    s=$(pgrep -P "$1" mirsrv) && [ -n "$s" ] && break
    sleep 0.1
  done
  echo "$s"
}

# Waits until FILE has at least BYTES (up to 20 s): the server speaks.
wait_audio() {
  local i
  for i in $(seq 200); do
    [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# The status of `talivo say` is 1 and its message says MESSAGE: checks both.
expect_failure() {
  local status=$1 msg=$2 want=$3
  [ "$status" -ge 128 ] && bad "died of signal $((status - 128))"
  [ "$status" = 1 ] || bad "exit status $status, expected 1"
  grep -q "$want" "$msg" || { cat "$msg"; bad "no message \"$want\""; }
}

for case in "${cases[@]}"; do
  case $case in
  start)
    fake="$dir/fake/bin"
    mkdir -p "$fake" && cp "$bin/talivo" "$fake/" || exit 1
    printf '#!/bin/sh\nexit 3\n' >"$fake/mirsrv" && chmod +x "$fake/mirsrv"
    t0=$(now_ms)
    echo "Hello." | "$fake/talivo" say -o "$dir/start.wav" 2>"$dir/start.err"
    status=$?
    ms=$(( $(now_ms) - t0 ))
    expect_failure "$status" "$dir/start.err" "the server process died"
    [ "$ms" -lt 3000 ] || bad "noticed after $ms ms"
    echo "start: status $status after $ms ms: $(head -1 "$dir/start.err")"
    ;;
  killed | stopped)
    out="$dir/$case.flac"
    "$bin/talivo" say -o "$out" <"$text" 2>"$dir/$case.err" &
    pid=$!
    server=$(server_of $pid)
    [ -n "$server" ] || { bad "no server started"; wait $pid; continue; }
    wait_audio "$out" 20000 || bad "no audio came"
    if [ "$case" = killed ]; then kill -KILL "$server"; else kill -STOP "$server"; fi
    t0=$(now_ms)
    wait $pid
    status=$?
    ms=$(( $(now_ms) - t0 ))
    if [ "$case" = killed ]; then
      expect_failure "$status" "$dir/$case.err" "the server process died"
      [ "$ms" -lt 3000 ] || bad "noticed after $ms ms"
    else
      expect_failure "$status" "$dir/$case.err" "the engine stopped while speaking"
      [ "$ms" -lt 66000 ] || bad "gave up after $ms ms"
      sleep 0.5
      if kill -0 "$server" 2>/dev/null; then
        bad "the stopped server $server was left behind"
        kill -KILL "$server"
      fi
    fi
    [ -e "$out" ] && bad "a part of the output file was left"
    echo "$case: status $status after $ms ms: $(grep -m1 "^talivo:" "$dir/$case.err")"
    ;;
  lib-killed)
    # The same through the library (talivo_speak_lib, server mode).
    # Ten times the text: the library renders faster than it plays, and the
    # server must still be speaking when it is killed.
    for i in $(seq 10); do cat "$text"; done >"$dir/lib-text.txt"
    "$bin/talivo_speak_lib" server <<<"plain none $dir/lib-text.txt" >"$dir/lib.out" 2>"$dir/lib.err" &
    pid=$!
    server=$(server_of $pid)
    [ -n "$server" ] || { bad "no server started"; wait $pid; continue; }
    for i in $(seq 200); do grep -q ready "$dir/lib.out" && break; sleep 0.1; done
    sleep 1
    kill -KILL "$server"
    t0=$(now_ms)
    wait $pid
    status=$?
    ms=$(( $(now_ms) - t0 ))
    [ "$status" -ge 128 ] && bad "died of signal $((status - 128))"
    [ "$status" = 1 ] || bad "exit status $status, expected 1"
    grep -q "talivo_wait: .*server" "$dir/lib.err" || { cat "$dir/lib.err"; bad "no message from talivo_wait"; }
    [ "$ms" -lt 3000 ] || bad "noticed after $ms ms"
    echo "lib-killed: status $status after $ms ms: $(grep -m1 talivo_wait "$dir/lib.err")"
    ;;
  slowed)
    "$bin/talivo" say -o "$dir/whole.wav" <"$text" 2>"$dir/whole.err" || bad "the text alone failed"
    out="$dir/slowed.wav"
    "$bin/talivo" say -o "$out" <"$text" 2>"$dir/slowed.err" &
    pid=$!
    server=$(server_of $pid)
    [ -n "$server" ] || { bad "no server started"; wait $pid; continue; }
    wait_audio "$out" 20000 || bad "no audio came"
    kill -STOP "$server"
    sleep 3
    kill -CONT "$server"
    wait $pid
    status=$?
    [ "$status" = 0 ] || { cat "$dir/slowed.err"; bad "exit status $status, expected 0"; }
    a=$(stat -c %s "$dir/whole.wav" 2>/dev/null || echo 0)
    b=$(stat -c %s "$out" 2>/dev/null || echo 0)
    [ "$a" -gt 0 ] && [ "$a" = "$b" ] || bad "audio of $b bytes, $a without the pause"
    echo "slowed: status $status, $b bytes of audio ($a without the pause)"
    ;;
  client)
    shm_before=$(ls /dev/shm | sort)
    out="$dir/client.flac"
    "$bin/talivo" say -o "$out" <"$text" 2>"$dir/client.err" &
    pid=$!
    server=$(server_of $pid)
    [ -n "$server" ] || { bad "no server started"; wait $pid; continue; }
    wait_audio "$out" 20000 || bad "no audio came"
    kill -KILL $pid
    wait $pid 2>/dev/null
    t0=$(now_ms)
    while kill -0 "$server" 2>/dev/null && [ $(( $(now_ms) - t0 )) -lt 5000 ]; do sleep 0.05; done
    ms=$(( $(now_ms) - t0 ))
    if kill -0 "$server" 2>/dev/null; then
      bad "the server $server still runs $ms ms after its client was killed"
      kill -KILL "$server"
    fi
    left=$(comm -13 <(echo "$shm_before") <(ls /dev/shm | sort))
    [ -z "$left" ] || bad "left in /dev/shm: $left"
    echo "client: the server ended $ms ms after its client"
    ;;
  settings)
    mkdir -p "$dir/settings.d"
    : >"$dir/empty.reg"
    for s in "$dir/no-such.reg" "$dir/settings.d" "$dir/empty.reg"; do
      case $s in
      *no-such.reg) want="settings file $s is missing" ;;
      *settings.d) want="settings file $s is not a file" ;;
      *) want="the engine failed to start" ;;
      esac
      t0=$(now_ms)
      TALIVO_REGISTRY=$s "$bin/talivo" say -o "$dir/settings.wav" Hello. 2>"$dir/settings.err"
      status=$?
      ms=$(( $(now_ms) - t0 ))
      expect_failure "$status" "$dir/settings.err" "$want"
      [ "$ms" -lt 5000 ] || bad "$s: took $ms ms"
      [ -e "$dir/settings.wav" ] && bad "$s: an output file was left"
      echo "settings $(basename "$s"): status $status after $ms ms: $(head -1 "$dir/settings.err")"
    done
    ;;
  *) echo "unknown case $case"; exit 2 ;;
  esac
done
[ "$fail" = 0 ] && echo "every server and client fault as expected"
exit "$fail"
