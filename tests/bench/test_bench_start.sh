#!/usr/bin/env bash
# The desks' start benchmark on an empty data file: it runs to its figures
# for a desk that shows its sign-in window; on a file that is no database
# the desk shows only its refusal, never the sign-in window, and the
# benchmark refuses (fails, saying why, with no ratio).
#   test_bench_start.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
unset HIS_TEST_SERVER
WORK="$(mktemp -d -t his-bench-start-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

run() {  # EXPECTED_RC LOG ARGS...
  local expected="$1" log="$2"; shift 2
  local rc=0
  "$BUILD/bench/bench_start" "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne "$expected" ]; then
    cat "$log" >&2
    fail "bench_start $* ended with $rc, expected $expected"
  fi
}

run 0 "$WORK/start.log" --runs=1 --only=clinicdesk
grep -Eq "^\| clinicdesk \| [0-9]+x[0-9]+ \|" "$WORK/start.log" || { cat "$WORK/start.log" >&2; fail "no figure"; }

head -c 16384 /dev/urandom >"$WORK/junk.yy"
run 1 "$WORK/junk.log" --data="$WORK/junk.yy" --runs=1 --only=clinicdesk --wait=10
grep -q "clinicdesk never showed its window “登录”" "$WORK/junk.log" || { cat "$WORK/junk.log" >&2; fail "no reason"; }
if grep -q "ratio" "$WORK/junk.log"; then cat "$WORK/junk.log" >&2; fail "a ratio of what was not measured"; fi
echo "bench_start: figures when the window shows, refused when it does not"
