#!/usr/bin/env bash
# Builds artmap and runs the example host program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh $(grep -v '^#' scripts/packages.txt)
cmake --workflow --preset default
build/default/examples/params_example
