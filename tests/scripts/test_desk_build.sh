#!/usr/bin/env bash
# scripts/desk.sh builds the desks and what they load, and nothing of the
# tests, tools or benchmarks: every desk program, module and component is
# among the commands of its target, no test, fake library, screenshot tool or
# benchmark is.
#   test_desk_build.sh SOURCE_DIR BUILD_DIR NINJA
set -euo pipefail
SRC="$1"
BUILD="$2"
NINJA="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }

# What desk.sh asks the build for: run it over a copy of the scripts whose
# build.sh only records its arguments and stops the run.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/scripts"
cp "$SRC/scripts/desk.sh" "$WORK/scripts/"
cat > "$WORK/scripts/build.sh" <<'STUB'
#!/usr/bin/env bash
echo "$*" > "$(dirname "$0")/../asked"
exit 3
STUB
chmod +x "$WORK/scripts/build.sh"
HIS_HOME="$WORK/home" bash "$WORK/scripts/desk.sh" clinicdesk >/dev/null 2>&1 && fail "desk.sh went on after a failed build"
[ -f "$WORK/asked" ] || fail "desk.sh did not build"
asked="$(cat "$WORK/asked")"
[ -n "$asked" ] || fail "desk.sh builds every target"

# The commands of those targets, up to date or not.
commands="$("$NINJA" -C "$BUILD" -t commands $asked)" || fail "no such target: $asked"
for out in setupdesk clinicdesk admindesk stockdesk warddesk datadesk libclinicorders.so libwardorders.so \
           libbuybook.so libhis_dbserver.so libPrintPreview.so libStockInit.so libDatabaseUpgrade.so libdatakeeper.so; do
  grep -q -- "-o [^ ]*bin/$out\b" <<<"$commands" || fail "$out is not built"
done
grep -q "bin/mdb" <<<"$commands" || fail "the empty data file is not made"
for not in "/tests/" "/bench/" "_screenshot" "fakemodules" "his_testsupport"; do
  if grep -q -- "$not" <<<"$commands"; then
    grep -- "$not" <<<"$commands" | head -3 >&2
    fail "builds $not"
  fi
done
echo "desk.sh builds: $asked ($(wc -l <<<"$commands") commands)"
