#!/usr/bin/env bash
# Builds artmap and runs every test: the plain build, the address and undefined-behaviour
# sanitizer build, the concurrency tests under ThreadSanitizer, and a short run of every fuzz
# target when clang and its libFuzzer runtime are present.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh scripts/packages.txt
cmake --workflow --preset test
cmake --workflow --preset sanitize
cmake --workflow --preset tsan
if echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  cmake --workflow --preset fuzz
else
  echo "fuzz targets skipped: clang++ with libFuzzer (clang, libclang-rt-dev) not found" >&2
fi
