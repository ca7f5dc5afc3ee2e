#!/usr/bin/env bash
# Installs what is missing, builds the Release tree in build/ and runs the
# main job: the standalone kernel reads a sample item file and prints the
# items it reads.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talivo_install_deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALIVO_TESTS=OFF -DTALIVO_BENCH=ON
cmake --build build -j "$(nproc)"
build/bin/itemcat /e - data/samples/hello.items
