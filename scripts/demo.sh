#!/usr/bin/env bash
# Builds artmap and runs the demo: the four models on the circle-in-the-square problem.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh scripts/packages.txt
cmake --workflow --preset default
build/default/cli/artmap demo --out build/default/demo
