#!/usr/bin/env bash
# A local PostgreSQL server for trying the desks on a server database.
#
#   scripts/server.sh [FOLDER]         makes the server in FOLDER (default
#                                      build/pgserver), starts it, makes the
#                                      database "his" with the empty data
#                                      file's schema and prints its address
#   scripts/server.sh start FOLDER     starts a server made before (no database made)
#   NO_DATABASE=1 scripts/server.sh F  makes and starts the server only and prints
#                                      its maintenance address (the tests' HIS_TEST_SERVER)
#   scripts/server.sh stop FOLDER      stops the server of FOLDER
#
# The server listens on 127.0.0.1 only, takes passwords (scram-sha-256) and
# runs as an unprivileged user (nobody when started by root). Its superuser
# "his" has the database password setting (HIS_DB_PASSWORD, else the desks'
# default) as its password; the address printed carries no password. PGPORT
# chooses the port (default: the first free one from 54320).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ACTION="make"
case "${1:-}" in
  start|stop) ACTION="$1"; shift ;;
esac
FOLDER="${1:-$ROOT/build/pgserver}"
PGBIN="${PGBIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}"
[ -x "$PGBIN/initdb" ] || { echo "server.sh: PostgreSQL not installed (apt-get install postgresql-15)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

pg_password() {
  if [ -n "${HIS_DB_PASSWORD:-}" ]; then printf '%s' "$HIS_DB_PASSWORD"; else printf '%s' 'hisdesk-2003'; fi
}

free_port() {
  local p=${PGPORT:-54320}
  while (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; do p=$((p + 1)); done
  echo "$p"
}

start_server() {
  local port
  port="$(cat "$FOLDER/port")"
  as_owner "$PGBIN/pg_ctl" -D "$FOLDER/data" -l "$FOLDER/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $FOLDER/socket -c max_connections=300 -c fsync=${HIS_PG_FSYNC:-on}" start >/dev/null
}

case "$ACTION" in
  stop)
    [ -d "$FOLDER/data" ] && as_owner "$PGBIN/pg_ctl" -D "$FOLDER/data" -m fast -w stop >/dev/null || true
    exit 0 ;;
  start)
    start_server
    echo "postgresql://his@127.0.0.1:$(cat "$FOLDER/port")/postgres"
    exit 0 ;;
esac

if [ ! -d "$FOLDER/data" ]; then
  mkdir -p "$FOLDER/socket"
  pwfile="$FOLDER/pw"
  pg_password > "$pwfile"
  free_port > "$FOLDER/port"
  [ "$(id -u)" -eq 0 ] && chown -R nobody "$FOLDER"
  as_owner "$PGBIN/initdb" -D "$FOLDER/data" -U his --auth=scram-sha-256 --pwfile="$pwfile" \
    -E UTF8 --locale=C.UTF-8 >/dev/null
  rm -f "$pwfile"
fi
start_server
port="$(cat "$FOLDER/port")"
address="postgresql://his@127.0.0.1:$port/his"
if [ "${NO_DATABASE:-0}" = 1 ]; then
  address="postgresql://his@127.0.0.1:$port/postgres"
else
  MKDB="$ROOT/build/tools/his_mkdb"
  [ -x "$MKDB" ] || { echo "server.sh: build first (scripts/build.sh)" >&2; exit 1; }
  PGPASSWORD="$(pg_password)" "$PGBIN/psql" -X -q -h 127.0.0.1 -p "$port" -U his -d postgres \
    -c "SELECT 1 FROM pg_database WHERE datname = 'his'" -t | grep -q 1 || {
    PGPASSWORD="$(pg_password)" "$PGBIN/createdb" -h 127.0.0.1 -p "$port" -U his his
    "$MKDB" mdb "$address"
  }
fi
echo "$address"
