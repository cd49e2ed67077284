#!/usr/bin/env bash
# The drug dialog benchmark on a small generated data file: it runs to its
# figures; with a program folder without templates the sheets cannot show,
# so no dialog is measured and it refuses (fails, saying why).
#   test_bench_picker.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
unset HIS_TEST_SERVER
WORK="$(mktemp -d -t his-bench-picker-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$BUILD/tools/his_gendata" "$WORK/small.yy" --years 1 --scale 0.05 >/dev/null

run() {  # EXPECTED_RC LOG ARGS...
  local expected="$1" log="$2"; shift 2
  local rc=0
  "$BUILD/bench/bench_picker" "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne "$expected" ]; then
    cat "$log" >&2
    fail "bench_picker $* ended with $rc, expected $expected"
  fi
}

run 0 "$WORK/picker.log" --data="$WORK/small.yy" --runs=2
grep -q "prescription .*drug dialog, click to first screen" "$WORK/picker.log" || fail "no prescription figure"
grep -q "receipt .*drug dialog, click to first screen" "$WORK/picker.log" || fail "no receipt figure"
grep -q "bare read and paint" "$WORK/picker.log" || fail "no bare figure"

mkdir "$WORK/bin"
for f in "$BUILD/bin"/*; do
  [ "$(basename "$f")" = F1BOOK ] || ln -s "$f" "$WORK/bin/"
done
HIS_BIN_DIR="$WORK/bin" run 1 "$WORK/picker-none.log" --data="$WORK/small.yy" --runs=2
grep -q "no figures" "$WORK/picker-none.log" || fail "bench_picker did not say why it refused"
grep -q "click to first screen" "$WORK/picker-none.log" && fail "bench_picker printed a figure without templates"
echo "bench_picker: figures with templates, refused without"
