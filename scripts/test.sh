#!/usr/bin/env bash
# Installs what is missing, builds the test tree (Debug, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer targets) in build-test/ and runs every
# test with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talivo_install_deps

jobs=$(nproc)
cmake -S . -B build-test -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALIVO_SANITIZE=ON -DTALIVO_FUZZ=ON -DTALIVO_TESTS=ON -DTALIVO_BENCH=ON
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$jobs" </dev/null

# The engine's threads under ThreadSanitizer: the tests labelled "tsan", in a
# tree of their own (the target tsan_tests builds them and what they run on).
cmake -S . -B build-tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALIVO_TSAN=ON -DTALIVO_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target tsan_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L tsan --output-on-failure -j "$jobs" </dev/null
