#!/usr/bin/env bash
# Installs what is missing, builds the Release tree in build/ and speaks a
# text to a WAV file through the engine's server:
#   scripts/run.sh ["TEXT" [OUT.wav]]     (default: a plain English sentence, out.wav)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talivo_install_deps
talivo_use_cache

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALIVO_TESTS=OFF -DTALIVO_BENCH=ON \
  "${talivo_cache[@]}"
cmake --build build -j "$(nproc)"

default='Hello. The quick train to Boston leaves at 3:45 PM; will you be on it?'
text=${1:-$default}
out=${2:-out.wav}
build/bin/talivo say -o "$out" "$text"
echo "run.sh: wrote $out"
