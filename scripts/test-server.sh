#!/usr/bin/env bash
# Runs every test a second time with the test fixtures' data on a throwaway
# PostgreSQL server (made in a temporary folder, listening on 127.0.0.1 only,
# stopped at the end), signed in to as its desk role. Needs a build
# (scripts/build.sh) and postgresql-15.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
FOLDER="$(mktemp -d -t his-pg-XXXXXX)"
stop() {
  "$ROOT/scripts/server.sh" stop "$FOLDER" || true
  rm -rf "$FOLDER"
}
trap stop EXIT
# The tests' roles are made as a hospital's are: the owner makes each test's
# databases (and the fixtures' own tables and triggers), every desk and window
# case runs as the desk role, whose password is the tests' database password
# (see cmake/His.cmake). A server that is thrown away needs no fsync.
export HIS_DB_OWNER=his_test_owner
export HIS_DB_OWNER_PASSWORD="test-owner-$(head -c 12 /dev/urandom | base64 | tr -d '/+=')"
address="$(HIS_DB_PASSWORD=test-password-not-the-default HIS_DB_DESK=his_test_desk NO_DATABASE=1 HIS_PG_FSYNC=off \
  scripts/server.sh "$FOLDER")"
echo "test server: $address"
# The server's passwords are its user's own.
for f in superuser-password owner-password; do
  [ "$(stat -c %a "$FOLDER/$f")" = 600 ] || { echo "test-server.sh: $f is not mode 0600" >&2; exit 1; }
done
cd build
HIS_TEST_SERVER="$address" QT_QPA_PLATFORM=offscreen ctest -j"$(nproc)" --output-on-failure "$@"
