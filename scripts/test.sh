#!/usr/bin/env bash
# Installs what is missing, builds the test tree (Debug, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer targets) in build-test/ and runs every
# test with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talivo_install_deps

jobs=$(nproc)
# The compiler cache, when there is one: paths are taken relative to this
# checkout, so that another clone on the same machine finds what this one
# compiled.
cache=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-test -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALIVO_SANITIZE=ON -DTALIVO_FUZZ=ON -DTALIVO_TESTS=ON -DTALIVO_BENCH=ON "${cache[@]}"
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$jobs" </dev/null

# The engine's threads under ThreadSanitizer: the tests labelled "tsan", in a
# tree of their own (the target tsan_tests builds them and what they run on).
cmake -S . -B build-tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALIVO_TSAN=ON -DTALIVO_BENCH=OFF "${cache[@]}"
cmake --build build-tsan -j "$jobs" --target tsan_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L tsan --output-on-failure -j "$jobs" </dev/null
