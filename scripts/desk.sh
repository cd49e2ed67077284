#!/usr/bin/env bash
# Installs, builds and starts a working desk:
#   scripts/desk.sh [clinicdesk|admindesk|stockdesk|warddesk|datadesk]
# Every run uses the same program folder (HIS_HOME, by default
# ~/.local/share/corvanth-his), so every desk works on the same data file.
# It gets the data files of build/bin the first time; to start afresh, stop
# the desks and remove the folder. Sign in as 超级用户 with the empty password.
# Without a display the desks share one Xvfb server, started by the first run
# and kept for later ones; its number is in the folder's file "display".
set -euo pipefail
cd "$(dirname "$0")/.."
DESK="${1:-clinicdesk}"
# The desks and what they load; the tests are built by scripts/test.sh.
scripts/build.sh his_desks
HOME_DIR="${HIS_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/corvanth-his}"
mkdir -p "$HOME_DIR/BackUp"
chmod 700 "$HOME_DIR"
cp -n build/bin/mdb build/bin/sys.mdb build/bin/deskhelp.chm "$HOME_DIR"/
cp -rn build/bin/F1BOOK "$HOME_DIR"/
echo "program folder: $HOME_DIR"
export HIS_HOME="$HOME_DIR"
if [ -z "${DISPLAY:-}" ]; then
  pid="$(cat "$HOME_DIR/xvfb.pid" 2>/dev/null || true)"
  if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null || [ ! -s "$HOME_DIR/display" ]; then
    # The server outlives this run: the setup desk that a desk hands over
    # to, and the desks of later runs, show on it too.
    rm -f "$HOME_DIR/display"
    setsid Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$HOME_DIR/display" >/dev/null 2>&1 < /dev/null &
    echo $! > "$HOME_DIR/xvfb.pid"
    for _ in $(seq 1 50); do [ -s "$HOME_DIR/display" ] && break; sleep 0.1; done
  fi
  export DISPLAY=":$(tr -dc 0-9 < "$HOME_DIR/display")"
  echo "display: $DISPLAY (stop it with: kill $(cat "$HOME_DIR/xvfb.pid"))"
fi
exec "build/bin/$DESK"
