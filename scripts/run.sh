#!/usr/bin/env bash
# Installs what is missing, builds the Release tree in build/ and runs the
# main job: the standalone kernel runs the document preprocessor on a sample
# file and prints the items it writes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talivo_install_deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALIVO_TESTS=OFF -DTALIVO_BENCH=ON
cmake --build build -j "$(nproc)"
build/bin/wsyc /c data/samples/predoc.dsc /v data/voix.dsc /i data/samples/hello.items
