#!/usr/bin/env bash
# install_lib.sh BUILD_DIR WORK_DIR CC CXX [FLAGS]: the library as a program
# outside the project uses it. `cmake --install` into a prefix of the test's
# own; tests/lib/talivo_lib_test.c compiled against the installed header and
# library with `pkg-config --cflags --libs talivo` (PKG_CONFIG_PATH at the
# prefix; FLAGS: the build's sanitizer flags, which a sanitized library
# needs at link time) and run from another directory with no TALIVO_
# variable: it speaks in process and through the installed server. The
# in-process engine maps the installed engine image (a run with a traced copy
# of the installed settings shows no refusal and no data file loaded beside
# it), and the installed sd_talivo answers speech-dispatcher's handshake.
set -uo pipefail
build=$(cd "$1" && pwd) work=$2 cc=$3 cxx=$4 flags=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work/elsewhere" || exit 1
work=$(cd "$work" && pwd)
unset TALIVO_REGISTRY
fail=0
bad() { echo "FAIL: $*"; fail=1; }

p=$work/p
cmake --install "$build" --prefix "$p" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
pc=$(find "$p" -name talivo.pc -path '*/pkgconfig/*' | head -1)
[ -n "$pc" ] || { echo "FAIL: no talivo.pc installed"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
cflags=$(pkg-config --cflags talivo) && libs=$(pkg-config --libs talivo) ||
  { echo "FAIL: pkg-config does not know talivo"; exit 1; }
case " $cflags $libs " in *"$build/lib"* | *"$(dirname "$here")/include"*)
  bad "pkg-config names the build tree or the sources: $cflags $libs" ;;
esac
libdir=$(pkg-config --variable=libdir talivo)
for f in "$libdir/libtalivo.so.1" "$libdir/libtalivo.a" "$(pkg-config --variable=includedir talivo)/talivo/talivo.h"; do
  [ -s "$f" ] || bad "$f not installed"
done

# Compiled as C against the installed header only (the source tree's
# include directory is not on the line), linked against the installed
# library, found at run time through the path recorded at link.
"$cc" -std=c11 $flags $cflags -c "$here/lib/talivo_lib_test.c" -o "$work/talivo_lib_test.o" 2>"$work/compile.err" ||
  { cat "$work/compile.err"; echo "FAIL: the test does not compile against the installed header"; exit 1; }
"$cxx" $flags "$work/talivo_lib_test.o" -o "$work/talivo_lib_test" $libs -Wl,-rpath,"$libdir" -lpthread -lm \
  2>"$work/link.err" || { cat "$work/link.err"; echo "FAIL: the test does not link against the installed library"; exit 1; }
ldd "$work/talivo_lib_test" | grep -q "$libdir/libtalivo.so.1" ||
  { ldd "$work/talivo_lib_test"; bad "the program does not load the installed libtalivo"; }

for mode in speak errors; do
  (cd "$work/elsewhere" && env -u TALIVO_REGISTRY "$work/talivo_lib_test" $mode "$work" >"$work/$mode.out" 2>&1) ||
    { tail -n 20 "$work/$mode.out"; bad "the installed library: talivo_lib_test $mode failed"; }
done
grep -q "through the server the audio is the same" "$work/speak.out" ||
  bad "the installed library did not speak through the installed server"

# The in-process engine starts from the installed image.
sed "s|^Error = null|Error = $work/lib.trace|" "$p/share/talivo/talivo.reg" >"$p/share/talivo/traced.reg"
(cd "$work/elsewhere" && TALIVO_REGISTRY=$p/share/talivo/traced.reg "$work/talivo_lib_test" errors >"$work/traced.out" 2>&1) ||
  bad "talivo_lib_test errors with a trace failed"
rm -f "$p/share/talivo/traced.reg"
if [ ! -s "$work/lib.trace" ]; then
  bad "no trace written by the in-process engine"
else
  grep -q refused "$work/lib.trace" && { bad "the in-process engine refused its image"; grep refused "$work/lib.trace" | head -3; }
  grep -q "Chargement de" "$work/lib.trace" && bad "the in-process engine loaded data files beside its image"
fi

# sd_talivo from the prefix: INIT, LIST VOICES, QUIT.
module=$(find "$p" -name sd_talivo -type f | head -1)
conf=$(find "$p" -name talivo.conf -path '*speech-dispatcher/modules*' | head -1)
if [ -z "$module" ] || [ -z "$conf" ]; then
  bad "sd_talivo or its configuration not installed ($module, $conf)"
else
  (cd "$work/elsewhere" && printf 'INIT\nLIST VOICES\nQUIT\n' | timeout 60 env -u TALIVO_REGISTRY "$module" "$conf") \
    >"$work/module.out" 2>"$work/module.err" || { cat "$work/module.err"; bad "sd_talivo from the prefix failed"; }
  grep -q "^299 OK LOADED SUCCESSFULLY" "$work/module.out" || { cat "$work/module.out"; bad "sd_talivo: no 299 after INIT"; }
  grep -q "^200 OK VOICE LIST SENT" "$work/module.out" || { cat "$work/module.out"; bad "sd_talivo: no voice list"; }
  for v in Kal16 Ked16; do
    grep -q "^200-$v	en-US	none" "$work/module.out" || bad "sd_talivo does not list $v"
  done
fi

[ $fail = 0 ] && echo "the installed library, compiled against with pkg-config, speaks from its prefix; sd_talivo answers"
exit $fail
