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
run bench_stats 0 "$WORK/stats.log" --data="$WORK/small.yy" --runs=1
grep -q "^  stock statistics, every drug  *[0-9].* ratio" "$WORK/stats.log" || fail "bench_stats printed no figures"
# Every list, each through its window and beside its bare read and paint.
run bench_lists 0 "$WORK/lists.log" --data="$WORK/small.yy" --runs=1
for list in "register" "settled list" "drug list"; do
  grep -q "^  $list  *[0-9].* ratio" "$WORK/lists.log" || fail "bench_lists printed no figure of the $list"
done
for who in "outpatient" "inpatient"; do
  for span in "a day" "a month" "the year"; do
    for by in "" ", a department" ", a doctor"; do
      grep -q "^  $who prescriptions, $span$by  *[0-9].* ratio" "$WORK/lists.log" ||
        fail "bench_lists printed no figure of the $who prescriptions, $span$by"
    done
  done
done
run bench_sales 0 "$WORK/sales.log" --data="$WORK/small.yy" --runs=1
for span in "a day" "a month" "the year"; do
  grep -q "^  drug sales, $span  *[0-9].* ratio" "$WORK/sales.log" || fail "bench_sales printed no drug sales of $span"
  for by in "a department" "a doctor"; do
    grep -q "^  income, $span, $by  *[0-9].* ratio" "$WORK/sales.log" ||
      fail "bench_sales printed no income of $span, $by"
  done
done
run bench_road 0 "$WORK/road.log" --data="$WORK/small.yy" --runs=2
grep -q "prescription road .* ratio" "$WORK/road.log" || fail "bench_road printed no road"
grep -q "plain windows of the road .*[0-9]" "$WORK/road.log" || fail "bench_road printed no floor of plain windows"
for close in 日结 反日结 月结 反月结; do
  grep -q "^  $close  .* ratio" "$WORK/road.log" || fail "bench_road printed no $close"
done

# A run that measured no list prints no figure and fails.
run bench_lists 1 "$WORK/lists-nothing.log" --data="$WORK/small.yy" --runs=1 --only="no such list"
grep -q "no figures" "$WORK/lists-nothing.log" || fail "bench_lists did not say that it measured nothing"

# A program folder without templates: every window would show its template
# message instead of a list, so no figure may come out.
mkdir "$WORK/bin"
for f in "$BUILD/bin"/*; do
  [ "$(basename "$f")" = F1BOOK ] || ln -s "$f" "$WORK/bin/"
done
for bench in bench_stats bench_lists bench_sales bench_road; do
  HIS_BIN_DIR="$WORK/bin" run $bench 1 "$WORK/$bench-none.log" --data="$WORK/small.yy" --runs=1
  grep -q "ratio" "$WORK/$bench-none.log" && fail "$bench printed a ratio without templates"
  grep -q "no list templates" "$WORK/$bench-none.log" || fail "$bench did not say why it refused"
done
echo "benchmarks: figures with templates, refused without"
