#!/usr/bin/env bash
# Starts clinicdesk on a fresh data file under Xvfb, waits for its sign-in
# window (by then, on a data file, it has loaded no server engine), signs the
# super user in with the empty password and waits for the setup desk that it
# hands over to. It runs once: the first failure fails, with the windows the
# display showed and what the desks printed.
set -euo pipefail
cd "$(dirname "$0")/.."
HOME_DIR="$(mktemp -d -t his-smoke-XXXXXX)"
trap 'rm -rf "$HOME_DIR"' EXIT
cp build/bin/mdb build/bin/sys.mdb "$HOME_DIR"/
export HIS_HOME="$HOME_DIR" HIS_RUNTIME_DIR="$HOME_DIR/run"
# A display number of its own, so that another X server started at the same
# moment cannot take it.
if ! xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x900x24" bash -c '
  set -e
  log="$HIS_HOME/desk.log"
  # What the display shows and what the desks said, when a step fails.
  seen() {
    echo "desk smoke: $1"
    echo "desk smoke: windows shown:"
    for w in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
      echo "  $(xdotool getwindowname "$w" 2>/dev/null) (pid $(xdotool getwindowpid "$w" 2>/dev/null || echo ?))"
    done
    echo "desk smoke: clinicdesk $(kill -0 $desk 2>/dev/null && echo "runs" || echo "has ended")"
    echo "desk smoke: what the desks printed:"
    sed "s/^/  /" "$log" 2>/dev/null || true
  }
  # The setup desk is started by clinicdesk, not by this script: it is ours
  # when it runs with the program folder of this smoke test.
  our_setupdesk() {
    for pid in $(pgrep -x setupdesk); do
      if tr "\\0" "\\n" < /proc/$pid/environ 2>/dev/null | grep -qxF "HIS_HOME=$HIS_HOME"; then echo $pid; fi
    done
  }
  build/bin/clinicdesk >>"$log" 2>&1 & desk=$!
  for i in $(seq 1 150); do
    if xdotool search --onlyvisible --name "^登录$" >/dev/null 2>&1; then found=1; break; fi
    sleep 0.2
  done
  if [ -z "${found:-}" ]; then seen "no sign-in window within 30 s"; kill $desk 2>/dev/null; exit 1; fi
  echo "desk smoke: clinicdesk shows its sign-in window"
  # On a data file the desk loads neither the server engine nor libpq.
  server_libs=$(grep -Eo "[^ ]*/(libhis_dbserver|libpq)\.so[^ ]*" /proc/$desk/maps | sort -u | tr "\n" " ")
  if [ -n "$server_libs" ]; then seen "clinicdesk on a data file loaded $server_libs"; kill $desk; exit 1; fi
  echo "desk smoke: clinicdesk on a data file has not loaded the server engine"
  build/bin/clinicdesk >>"$log" 2>&1 & second=$!
  for i in $(seq 1 100); do
    if xdotool search --onlyvisible --name "^提示$" >/dev/null 2>&1; then refused=1; break; fi
    sleep 0.2
  done
  if [ -z "${refused:-}" ]; then seen "a second clinicdesk was not refused within 20 s"; kill $second $desk 2>/dev/null; exit 1; fi
  kill $second 2>/dev/null || true
  wait $second 2>/dev/null || true
  echo "desk smoke: a second clinicdesk says it is already running"
  xdotool key --window "$(xdotool search --onlyvisible --name "^登录$" | head -1)" Return
  for i in $(seq 1 150); do
    setup_pid=$(our_setupdesk | head -1)
    if [ -n "$setup_pid" ] && xdotool search --onlyvisible --name "Corvanth医院管理系统" >/dev/null 2>&1; then setup=1; break; fi
    sleep 0.2
  done
  if [ -z "${setup:-}" ]; then seen "no setup desk within 30 s of the sign-in"; kill $desk 2>/dev/null; exit 1; fi
  echo "desk smoke: the setup desk took over with the signed-in user"
  kill $setup_pid 2>/dev/null || true
  wait $desk || true
'; then
  echo "desk smoke: failed"
  exit 1
fi
echo "desk smoke: passed"
