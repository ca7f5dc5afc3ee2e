#!/usr/bin/env bash
# install.sh BUILD_DIR WORK_DIR: `cmake --install` of the build tree into a
# prefix of the test's own gives a talivo that speaks with nothing but that
# prefix: no TALIVO_REGISTRY, from another working directory, and after the
# prefix is moved (mv) or copied (cp -a) elsewhere. Its audio is the build
# tree's, byte for byte; the installed engine images are mapped, not
# refused nor loaded around; nothing of the build tree or of the old prefix
# is opened (checked with strace when it works, and with a wrecked old
# prefix that would change the audio or fail if it were read); the server
# is out of the PATH; the manual page opens with man -l.
set -uo pipefail
build=$(cd "$1" && pwd) work=$2
rm -rf "$work" && mkdir -p "$work/elsewhere" || exit 1
work=$(cd "$work" && pwd)
unset TALIVO_REGISTRY
text="Hello world."
fail=0
bad() { echo "FAIL: $*"; fail=1; }

cmake --install "$build" --prefix "$work/p" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
for f in bin/talivo libexec/talivo/mirsrv share/talivo/talivo.reg share/talivo/canaux16.dsc \
         share/talivo/canaux16.dat share/talivo/canaux16-voix16ked.dat share/talivo/kal.seg share/talivo/ked.seg \
         share/talivo/lexicon.all share/talivo/COPYING.kal share/talivo/COPYING.ked share/talivo/COPYING.cmudict \
         share/man/man1/talivo.1; do
  [ -s "$work/p/$f" ] || bad "$f not installed"
done
[ -e "$work/p/bin/mirsrv" ] && bad "the server is installed on the PATH (bin/mirsrv)"
# Only what the programs read: no logs, no build files, no settings naming
# the build tree.
leftovers=$(cd "$work/p" && find . -name '*.log' -o -name 'CMakeFiles' -o -name '*.cmake' -o -name 'README.md' -path './share/talivo/*')
[ -z "$leftovers" ] || bad "not for the install: $leftovers"
grep -qF "$build/" "$work/p/share/talivo/talivo.reg" && bad "the installed settings name the build tree"

# The build tree's audio, the reference.
(cd "$work/elsewhere" && "$build/bin/talivo" say -o "$work/build.wav" "$text") || bad "the build tree's talivo failed"

# PREFIX NAME: speaks the text with PREFIX/bin/talivo from another working
# directory into NAME.wav and checks it against the build tree's; lists the
# voices; maps the image (a second run with a trace, through a copy of the
# installed settings beside them).
speak() {
  local prefix=$1 name=$2
  (cd "$work/elsewhere" && "$prefix/bin/talivo" say "$text" -o "$work/$name.wav") 2>"$work/$name.err" ||
    { bad "$name: talivo say failed"; cat "$work/$name.err"; return; }
  grep -q refused "$work/$name.err" && { bad "$name: an engine image was refused"; cat "$work/$name.err"; }
  local seconds peak
  seconds=$(soxi -D "$work/$name.wav") || { bad "$name: not a WAV file"; return; }
  peak=$(sox "$work/$name.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
  awk -v s="$seconds" -v p="$peak" 'BEGIN { exit !(s > 0.5 && s < 5 && p > 0.1) }' ||
    bad "$name: ${seconds} s with a peak of $peak: not the sentence"
  cmp -s "$work/build.wav" "$work/$name.wav" || bad "$name: the audio differs from the build tree's"
  (cd "$work/elsewhere" && "$prefix/bin/talivo" voices) >"$work/$name.voices" 2>&1 || bad "$name: talivo voices failed"
  for v in Kal16 Kal8 Ked16 Ked8 KalTrame; do
    grep -q "^$v " "$work/$name.voices" || { bad "$name: talivo voices does not list $v"; cat "$work/$name.voices"; }
  done
  sed "s|^Error = null|Error = $work/$name.trace|" "$prefix/share/talivo/talivo.reg" >"$prefix/share/talivo/traced.reg"
  (cd "$work/elsewhere" && TALIVO_REGISTRY=$prefix/share/talivo/traced.reg "$prefix/bin/talivo" say -o "$work/$name-traced.wav" "$text") \
    2>/dev/null || bad "$name: talivo say with a trace failed"
  rm -f "$prefix/share/talivo/traced.reg"
  # Started from the image, the engine loads no data file of its own.
  grep -q "^Ressources in" "$work/$name.trace" || bad "$name: no trace written"
  grep -q "Chargement de" "$work/$name.trace" && { bad "$name: data files loaded beside the image"; grep "Chargement de" "$work/$name.trace" | head -3; }
  grep -qF -e "$build/data/" -e "$build/bin/" "$work/$name.trace" && bad "$name: the trace names the build tree"
  echo "$name: ${seconds} s, peak $peak, $(grep -c . "$work/$name.voices") voices listed"
}

# PREFIX NAME OTHER...: what talivo say opens or looks at (strace, when it
# can run here) is never in the build tree's data or programs nor under the
# OTHER directories.
opens_nothing_of() {
  local prefix=$1 name=$2
  shift 2
  strace -f -qq -e trace=%file -o "$work/$name.strace" true 2>/dev/null || { echo "$name: strace cannot run here"; return; }
  # LeakSanitizer cannot run under ptrace.
  (cd "$work/elsewhere" && ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -f -qq -e trace=%file -o "$work/$name.strace" \
    "$prefix/bin/talivo" say -o "$work/$name-strace.wav" "$text") 2>/dev/null || bad "$name: talivo say under strace failed"
  for other in "$build/data" "$build/bin" "$@"; do
    grep -F "\"$other/" "$work/$name.strace" | head -3 | sed "s|^|$name opens |"
    grep -qF "\"$other/" "$work/$name.strace" && bad "$name: talivo opened files under $other"
  done
  grep -qF "\"$prefix/share/talivo/canaux16.dat\"" "$work/$name.strace" || bad "$name: the image was not opened"
}

speak "$work/p" installed
man -l "$work/p/share/man/man1/talivo.1" 2>/dev/null | grep -q "talivo say" || bad "man -l does not show the page"

# Moved: the old prefix is gone.
mv "$work/p" "$work/q" || exit 1
speak "$work/q" moved
opens_nothing_of "$work/q" moved "$work/p"

# Copied: the old prefix stays, wrecked, so that reading any of it would
# show (a server that fails, settings, images and data that are garbage).
cp -a "$work/q" "$work/r" || exit 1
find "$work/q/share/talivo" -type f -exec sh -c 'printf garbage >"$1"' sh {} \;
printf '#!/bin/sh\nexit 3\n' >"$work/q/libexec/talivo/mirsrv"
speak "$work/r" copied
opens_nothing_of "$work/r" copied "$work/q"

[ $fail = 0 ] && echo "the installed talivo speaks as the build tree, moved or copied, from its own prefix only"
exit $fail
