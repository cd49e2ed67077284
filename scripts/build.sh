#!/usr/bin/env bash
# Builds the program folder build/bin (programs, libraries, data files, templates).
set -euo pipefail
cd "$(dirname "$0")/.."
"$(dirname "$0")/deps.sh"
BUILD_TYPE="${BUILD_TYPE:-Debug}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
cmake --build build -j"$(nproc)"
