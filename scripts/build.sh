#!/usr/bin/env bash
# Builds the program folder build/bin (programs, libraries, data files, templates).
#   scripts/build.sh [TARGET...]   (default: everything, tests included)
# BUILD_TYPE (Debug) and BUILD_DIR (build) choose another configuration and folder;
# JOBS (the number of cores) how many compilers run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
"$(dirname "$0")/deps.sh"
BUILD_TYPE="${BUILD_TYPE:-Debug}"
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" "${targets[@]}"
