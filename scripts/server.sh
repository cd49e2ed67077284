#!/usr/bin/env bash
# A local PostgreSQL server for trying the desks on a server database.
#
#   scripts/server.sh [FOLDER]         makes the server in FOLDER (default
#                                      build/pgserver), starts it, makes the
#                                      database "his" with the empty data
#                                      file's schema and prints the desks'
#                                      address of it
#   scripts/server.sh start FOLDER     starts a server made before (no database made)
#   NO_DATABASE=1 scripts/server.sh F  makes and starts the server only and prints
#                                      the desks' address of its maintenance
#                                      database (the tests' HIS_TEST_SERVER)
#   scripts/server.sh stop FOLDER      stops the server of FOLDER
#
# The server listens on 127.0.0.1 only (HIS_PG_LISTEN gives other addresses,
# see the README before), takes passwords (scram-sha-256) and
# runs as an unprivileged user (nobody when started by root). It has three
# roles:
#   postgres   the server's superuser, for the server's administrator only:
#              a generated password, kept in FOLDER/superuser-password
#   his_owner  (HIS_DB_OWNER) owns the database "his": the upkeep (making,
#              replacing, compacting, upgrading, restoring) signs in as it;
#              may make databases, is no superuser. Its password is
#              HIS_DB_OWNER_PASSWORD, else a generated one; either is kept in
#              FOLDER/owner-password
#   his_desk   (HIS_DB_DESK) the desks' role: reads and writes the rows of the
#              database's tables and uses its sequences, nothing else. Its
#              password is the database password setting (HIS_DB_PASSWORD,
#              else the desks' default)
# Every password file is the server user's own (mode 0600); the address
# printed carries no password. PGPORT chooses the port (default: the first
# free one from 54320).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
# Every file this script writes, passwords among them, is its user's own.
umask 077
OWNER="${HIS_DB_OWNER:-his_owner}"
DESK="${HIS_DB_DESK:-his_desk}"
ACTION="make"
case "${1:-}" in
  start|stop) ACTION="$1"; shift ;;
esac
FOLDER="${1:-$ROOT/build/pgserver}"
PGBIN="${PGBIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}"
[ -x "$PGBIN/initdb" ] || { echo "server.sh: PostgreSQL not installed (apt-get install postgresql-15)" >&2; exit 1; }

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

pg_password() {
  if [ -n "${HIS_DB_PASSWORD:-}" ]; then printf '%s' "$HIS_DB_PASSWORD"; else printf '%s' 'hisdesk-2003'; fi
}

generated_password() {
  head -c 24 /dev/urandom | base64 | tr -d '/+='
}

# Runs psql as the superuser on `database`, the rest of the arguments psql's.
as_superuser() {
  local database="$1"
  shift
  PGPASSWORD="$(cat "$FOLDER/superuser-password")" "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 \
    -h 127.0.0.1 -p "$(cat "$FOLDER/port")" -U postgres -d "$database" "$@"
}

free_port() {
  local p=${PGPORT:-54320}
  while (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; do p=$((p + 1)); done
  echo "$p"
}

start_server() {
  local port
  port="$(cat "$FOLDER/port")"
  as_server_user "$PGBIN/pg_ctl" -D "$FOLDER/data" -l "$FOLDER/server.log" -w -t 60 \
    -o "-c listen_addresses=${HIS_PG_LISTEN:-127.0.0.1} -p $port -k $FOLDER/socket -c max_connections=300 -c fsync=${HIS_PG_FSYNC:-on}" start >/dev/null
}

case "$ACTION" in
  stop)
    [ -d "$FOLDER/data" ] && as_server_user "$PGBIN/pg_ctl" -D "$FOLDER/data" -m fast -w stop >/dev/null || true
    exit 0 ;;
  start)
    start_server
    echo "postgresql://$DESK@127.0.0.1:$(cat "$FOLDER/port")/postgres"
    exit 0 ;;
esac

made=0
if [ ! -d "$FOLDER/data" ]; then
  (umask 022 && mkdir -p "$(dirname "$FOLDER")")
  mkdir -p "$FOLDER/socket"
  generated_password > "$FOLDER/superuser-password"
  if [ -n "${HIS_DB_OWNER_PASSWORD:-}" ]; then
    printf '%s' "$HIS_DB_OWNER_PASSWORD" > "$FOLDER/owner-password"
  else
    generated_password > "$FOLDER/owner-password"
  fi
  chmod 600 "$FOLDER/superuser-password" "$FOLDER/owner-password"
  free_port > "$FOLDER/port"
  [ "$(id -u)" -eq 0 ] && chown -R nobody "$FOLDER"
  as_server_user "$PGBIN/initdb" -D "$FOLDER/data" -U postgres --auth=scram-sha-256 \
    --pwfile="$FOLDER/superuser-password" -E UTF8 --locale=C.UTF-8 >/dev/null
  made=1
fi
start_server
port="$(cat "$FOLDER/port")"
if [ "$made" = 1 ]; then
  # The two roles; nobody but a database's owner makes anything in it (new
  # databases are copies of template1).
  as_superuser postgres -v owner="$OWNER" -v desk="$DESK" \
    -v owner_pw="$(cat "$FOLDER/owner-password")" -v desk_pw="$(pg_password)" <<'SQL'
CREATE ROLE :"owner" LOGIN CREATEDB NOSUPERUSER NOCREATEROLE PASSWORD :'owner_pw';
CREATE ROLE :"desk" LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD :'desk_pw';
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
SQL
  as_superuser template1 -c "REVOKE CREATE ON SCHEMA public FROM PUBLIC"
fi
address="postgresql://$DESK@127.0.0.1:$port/his"
if [ "${NO_DATABASE:-0}" = 1 ]; then
  address="postgresql://$DESK@127.0.0.1:$port/postgres"
else
  MKDB="$ROOT/build/tools/his_mkdb"
  [ -x "$MKDB" ] || { echo "server.sh: build first (scripts/build.sh)" >&2; exit 1; }
  as_superuser postgres -c "SELECT 1 FROM pg_database WHERE datname = 'his'" -t | grep -q 1 || {
    as_superuser postgres -v owner="$OWNER" <<'SQL'
CREATE DATABASE his OWNER :"owner";
SQL
    HIS_DB_OWNER="$OWNER" HIS_DB_OWNER_PASSWORD="$(cat "$FOLDER/owner-password")" "$MKDB" mdb "$address"
  }
fi
echo "$address"
