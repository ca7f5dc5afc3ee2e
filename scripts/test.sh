#!/usr/bin/env bash
# Installs what is missing, builds the test tree (Debug, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer targets) in build-test/ and runs every
# test with CTest; then checks the first set-up command (scripts/run.sh: the
# Release tree, its statically linked programs, a text spoken).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talivo_install_deps

jobs=$(nproc)
talivo_use_cache
cmake -S . -B build-test -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALIVO_SANITIZE=ON -DTALIVO_FUZZ=ON -DTALIVO_TESTS=ON -DTALIVO_BENCH=ON "${talivo_cache[@]}"
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$jobs" </dev/null

# The engine's threads under ThreadSanitizer: the tests labelled "tsan", in a
# tree of their own (the target tsan_tests builds them and what they run on).
cmake -S . -B build-tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALIVO_TSAN=ON -DTALIVO_BENCH=OFF "${talivo_cache[@]}"
cmake --build build-tsan -j "$jobs" --target tsan_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L tsan --output-on-failure -j "$jobs" </dev/null

# The first set-up command as a newcomer runs it: the Release tree builds and
# speaks (its programs link statically, which no other tree does).
bash scripts/run.sh "Hello." build/set-up-check.wav
seconds=$(soxi -D build/set-up-check.wav)
awk -v s="$seconds" 'BEGIN { exit !(s > 0.3) }' ||
  { echo "test.sh: scripts/run.sh spoke ${seconds} s for \"Hello.\"" >&2; exit 1; }

# A long text on the Release tree, whose memory and time to the first audio
# the sanitizer tree cannot show (about a minute).
bash tests/long_text.sh "$PWD/build/bin" "$PWD/build/data" "$PWD/build/long_text" 1000000 24576 50
# The server's memory with both speakers speaking by turns, at most 24 MiB.
bash tests/voice_memory.sh "$PWD/build/bin" "$PWD/build/data" "$PWD/build/voice_memory" scripts/bench_sentences.txt 24576
