#!/usr/bin/env bash
# The README's check of a data file with the sqlcipher tool works as written:
# its commands, run as they stand with the password typed at their prompt,
# open a data file of the desks made with that password and print "ok".
#   test_readme_datafile.sh SOURCE_DIR BUILD_DIR   (exit 77: no sqlcipher tool)
set -euo pipefail
SRC="$1"
BUILD="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v sqlcipher >/dev/null || { echo "sqlcipher is not installed"; exit 77; }

# The shell block after the marker.
block="$(awk '/<!-- data file check -->/ { marked = 1; next }
              marked && /^```sh/ { inside = 1; next }
              inside && /^```/ { exit }
              inside { print }' "$SRC/README.md")"
[ -n "$block" ] || fail "the README has no data file check"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
password="a test password"
mkdir -p "$WORK/home/.local/share/corvanth-his"
HIS_DB_PASSWORD="$password" "$BUILD/tools/his_mkdb" mdb "$WORK/home/.local/share/corvanth-his/db1.yy" >/dev/null
printf '%s\n' "$block" > "$WORK/check.sh"

out="$(HOME="$WORK/home" bash "$WORK/check.sh" <<<"$password" 2>&1)" || fail "the check failed: $out"
grep -qx "ok" <<<"$out" || fail "the check did not print ok: $out"
# A wrong password is told, so the "ok" above came from the file.
if out="$(HOME="$WORK/home" bash "$WORK/check.sh" <<<"not the password" 2>&1)" && grep -qx "ok" <<<"$out"; then
  fail "a wrong password passed the check"
fi
echo "the README's check works"
