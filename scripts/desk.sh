#!/usr/bin/env bash
# Installs, builds and starts a working desk on a fresh data file:
#   scripts/desk.sh [clinicdesk|admindesk|stockdesk|warddesk|setupdesk]
# The desk runs in a fresh program folder of its own (a copy of build/bin's
# data files); sign in as 超级用户 with the empty password.
set -euo pipefail
cd "$(dirname "$0")/.."
DESK="${1:-clinicdesk}"
scripts/build.sh
HOME_DIR="${HIS_HOME:-$(mktemp -d -t his-desk-XXXXXX)}"
mkdir -p "$HOME_DIR/BackUp"
cp -n build/bin/mdb build/bin/sys.mdb build/bin/deskhelp.chm "$HOME_DIR"/
cp -rn build/bin/F1BOOK "$HOME_DIR"/
echo "program folder: $HOME_DIR"
export HIS_HOME="$HOME_DIR"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" "build/bin/$DESK"
fi
exec "build/bin/$DESK"
