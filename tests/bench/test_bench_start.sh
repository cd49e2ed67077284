#!/usr/bin/env bash
# The desks' start benchmark on an empty data file: it runs to its figures
# for a desk that shows its sign-in window (and, asked, for the bare dialog
# with a label beside the bare dialog); on a file that is no database
# the desk shows only its refusal, never the sign-in window, and the
# benchmark refuses (fails, saying why, with no ratio).
#   test_bench_start.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
unset HIS_TEST_SERVER
WORK="$(mktemp -d -t his-bench-start-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
fail() { cat "$WORK/log" >&2; echo "FAIL: $*" >&2; exit 1; }

rc=0
"$BUILD/bench/bench_start" --runs=1 --only=clinicdesk --text >"$WORK/log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "bench_start on an empty data file ended with $rc"
grep -Eq "^\| clinicdesk \| [0-9]+x[0-9]+ \|" "$WORK/log" || fail "no figure"
grep -Eq "^\| bare \+ one Chinese label \| 333x180 \| [0-9.]+ \|" "$WORK/log" || fail "no figure of the labelled dialog"

head -c 16384 /dev/urandom >"$WORK/junk.yy"
rc=0
"$BUILD/bench/bench_start" --data="$WORK/junk.yy" --runs=1 --only=clinicdesk --wait=10 >"$WORK/log" 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "bench_start on a file that is no database ended with $rc, expected 1"
grep -q "clinicdesk never showed its window “登录”" "$WORK/log" || fail "no reason"
! grep -q "ratio" "$WORK/log" || fail "a ratio of what was not measured"
echo "bench_start: figures when the window shows, refused when it does not"
