#!/usr/bin/env bash
# Builds artmap and runs every test: the plain build, then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh $(grep -v '^#' scripts/packages.txt)
cmake --workflow --preset test
cmake --workflow --preset sanitize
