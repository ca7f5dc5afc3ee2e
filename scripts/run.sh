#!/usr/bin/env bash
# Installs what is missing, builds the Release tree in build/ and speaks a
# text to a WAV file through the engine's server:
#   scripts/run.sh ["TEXT" [OUT.wav]]     (default: a \proso text, out.wav)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talivo_install_deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALIVO_TESTS=OFF -DTALIVO_BENCH=ON
cmake --build build -j "$(nproc)"

# The default text: "one two three", written as phones with their durations
# and pitch (the engine speaks \proso text until its English modules exist).
p='# 0 0 200 0 0'
default="\\proso{$p w\" 120 0 70 125 0 uh\" 125 0 120 115 0 n\" 115 0 120 90 0 $p"
default+=" t\" 0 0 80 0 0 uu\" 125 0 220 95 0 $p"
default+=" th\" 0 0 90 0 0 r\" 120 0 60 125 0 ii\" 125 0 200 95 0 $p}"
text=${1:-$default}
out=${2:-out.wav}
build/bin/talivo say -o "$out" "$text"
echo "run.sh: wrote $out"
