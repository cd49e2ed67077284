#!/usr/bin/env bash
# Runs every test a second time with the test fixtures' data on a throwaway
# PostgreSQL server (made in a temporary folder, listening on 127.0.0.1 only,
# stopped at the end). Needs a build (scripts/build.sh) and postgresql-15.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
FOLDER="$(mktemp -d -t his-pg-XXXXXX)"
stop() {
  "$ROOT/scripts/server.sh" stop "$FOLDER" || true
  rm -rf "$FOLDER"
}
trap stop EXIT
# The tests' database password (see cmake/His.cmake) is the server's too; a
# server that is thrown away needs no fsync.
address="$(HIS_DB_PASSWORD=test-password-not-the-default NO_DATABASE=1 HIS_PG_FSYNC=off scripts/server.sh "$FOLDER")"
echo "test server: $address"
cd build
HIS_TEST_SERVER="$address" QT_QPA_PLATFORM=offscreen ctest -j"$(nproc)" --output-on-failure "$@"
