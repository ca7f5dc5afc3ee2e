#!/usr/bin/env bash
# Installs what is missing, builds the Release tree in build/ and speaks a
# text to a WAV file through the engine's server:
#   scripts/run.sh ["TEXT" [OUT.wav]]     (default: a \proso text, out.wav)
# Until the synthesizer is built into the engine, the chain of data/ cannot
# start: the script then says so and runs the document preprocessor on a
# sample file instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talivo_install_deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALIVO_TESTS=OFF -DTALIVO_BENCH=ON
cmake --build build -j "$(nproc)"

text=${1:-'\proso{h" 0 0 60 0 0 @ 0 0 60 0 0 l 0 0 60 0 0 @U 0 0 150 0 0}'}
out=${2:-out.wav}
probe=$(cd build/data && ../bin/wsyc /e - /c canaux16.dsc /v voix16.dsc /r rsrc.dsc 2>&1 </dev/null || true)
if grep -q "absent de ce noyau" <<<"$probe"; then
  echo "run.sh: the engine lacks modules of the chain in data/canaux16.dsc (rgl, tds);"
  echo "run.sh: running the document preprocessor on a sample instead."
  build/bin/wsyc /c data/samples/predoc.dsc /v data/voix.dsc /i data/samples/hello.items
  exit 0
fi
build/bin/talivo say -o "$out" "$text"
echo "run.sh: wrote $out"
