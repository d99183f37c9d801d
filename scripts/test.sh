#!/usr/bin/env bash
# Builds artmap and runs every test: the plain build, the address and undefined-behaviour
# sanitizer build, and the concurrency tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh $(grep -v '^#' scripts/packages.txt)
cmake --workflow --preset test
cmake --workflow --preset sanitize
cmake --workflow --preset tsan
