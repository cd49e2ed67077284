#!/usr/bin/env bash
# The benchmarks on a small generated data file: each runs to its figures,
# and each refuses (fails, printing why) a run whose windows could not show
# their lists because the program folder has no templates.
#   test_benchmarks.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
# The benchmarks read the data file given them, whatever engine the other
# tests run on.
unset HIS_TEST_SERVER
WORK="$(mktemp -d -t his-bench-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$BUILD/tools/his_gendata" "$WORK/small.yy" --years 1 --scale 0.05 >/dev/null

run() {  # NAME EXPECTED_RC LOG ARGS...
  local name="$1" expected="$2" log="$3"; shift 3
  local rc=0
  "$BUILD/bench/$name" "$@" --benchmark_min_time=0.001 >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne "$expected" ]; then
    cat "$log" >&2
    fail "$name $* ended with $rc, expected $expected"
  fi
}

# With the build's program folder: figures, and no refusal.
run bench_stats 0 "$WORK/stats.log" --file="$WORK/small.yy" --iterations=1
grep -q "库存统计 bare read" "$WORK/stats.log" || fail "bench_stats printed no figures"
grep -q "药品销售 bare read" "$WORK/stats.log" || fail "bench_stats printed no drug sales figure"
grep -q "收入统计 bare read" "$WORK/stats.log" || fail "bench_stats printed no income figure"
run bench_lists 0 "$WORK/lists.log" --data="$WORK/small.yy"
grep -q "ratio" "$WORK/lists.log" || fail "bench_lists printed no figures"
grep -q "prescription road" "$WORK/lists.log" || fail "bench_lists printed no road"

# A program folder without templates: every window would show its template
# message instead of a list, so no figure may come out.
mkdir "$WORK/bin"
for f in "$BUILD/bin"/*; do
  [ "$(basename "$f")" = F1BOOK ] || ln -s "$f" "$WORK/bin/"
done
HIS_BIN_DIR="$WORK/bin" run bench_stats 1 "$WORK/stats-none.log" --file="$WORK/small.yy" --iterations=1
grep -q "no figures" "$WORK/stats-none.log" || fail "bench_stats did not say why it refused"
grep -q "bare read .* ratio" "$WORK/stats-none.log" && fail "bench_stats printed a ratio without templates"
HIS_BIN_DIR="$WORK/bin" run bench_lists 1 "$WORK/lists-none.log" --data="$WORK/small.yy"
grep -q "ratio" "$WORK/lists-none.log" && fail "bench_lists printed a ratio without templates"
echo "benchmarks: figures with templates, refused without"
