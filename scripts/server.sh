#!/usr/bin/env bash
# One command to run a games-services server on this machine; see usage().
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/server_helpers.sh
source "$ROOT/scripts/server_helpers.sh"

usage() {
  cat <<EOF
Usage: scripts/server.sh [options] [-- reefpop-server options]

Runs a Reef Pop games-services server on this machine, in the foreground:
  1. installs the packages through scripts/install-deps.sh (PostgreSQL among
     them; sudo when not root);
  2. builds reefpop-server in the project's build folder (cmake);
  3. makes a PostgreSQL cluster in a folder of its own, the first time
     (initdb and pg_ctl from \`pg_config --bindir\`; no system service). It
     listens on a unix socket inside that folder only, no TCP port. As root,
     the cluster belongs to and runs as the unprivileged user nobody;
  4. migrates the schema (reefpop-server migrate) and starts reefpop-server
     on the listen address, then prints the --services address to give the
     game.
Running it again reuses the cluster and its data. Ctrl-C (or SIGTERM) stops
the server (it finishes what is in flight) and then the database, cleanly.

Options:
  --db-dir DIR     the cluster's folder
                   (default: \${XDG_DATA_HOME:-~/.local/share}/reefpop-server/db;
                   as root /var/lib/reefpop-server/db, since root's home is
                   closed to the user the database runs as)
  --db-port N      the number of the cluster's socket (default 5787)
  --listen A:P     the server's address (default 127.0.0.1:8787)
  --build-dir DIR  the build folder (default: build, at the repository root)
  --jobs N         build jobs (default: the number of cores)
  --skip-deps      do not run scripts/install-deps.sh
  -h, --help       this text
Everything after -- goes to reefpop-server (for example its limits).

Then play against it:  ./build/reefpop --services http://127.0.0.1:8787
EOF
}

if [ "$(id -u)" -eq 0 ]; then
  DB_DIR="/var/lib/reefpop-server/db"
else
  DB_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/reefpop-server/db"
fi
DB_PORT=5787
LISTEN="127.0.0.1:8787"
BUILD="$ROOT/build"
JOBS="$(nproc)"
DEPS=1
EXTRA=()
while [ $# -gt 0 ]; do
  case "$1" in
    --db-dir) DB_DIR="$2"; shift 2 ;;
    --db-port) DB_PORT="$2"; shift 2 ;;
    --listen) LISTEN="$2"; shift 2 ;;
    --build-dir) BUILD="$2"; shift 2 ;;
    --jobs) JOBS="$2"; shift 2 ;;
    --skip-deps) DEPS=0; shift ;;
    -h|--help) usage; exit 0 ;;
    --) shift; EXTRA=("$@"); break ;;
    *) echo "server.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$DB_PORT" in ''|*[!0-9]*) echo "server.sh: --db-port wants a number, not $DB_PORT" >&2; exit 2 ;; esac

say() { echo "server.sh: $*"; }

# 1. packages
if [ "$DEPS" -eq 1 ]; then bash "$ROOT/scripts/install-deps.sh"; fi
PGBIN="$(pg_config --bindir)"

# 2. the server
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target reefpop-server -j"$JOBS"
SERVER="$(find "$BUILD" -name CMakeFiles -prune -o -type f -name reefpop-server -perm -u+x -print | head -n1)"
if [ -z "$SERVER" ]; then echo "server.sh: the build made no reefpop-server under $BUILD" >&2; exit 1; fi

# 3. the cluster (as nobody when root: see run_db).
mkdir -p "$DB_DIR"
DB_DIR="$(cd "$DB_DIR" && pwd)"
if [ "$(id -u)" -eq 0 ]; then chown 65534:65534 "$DB_DIR"; fi
chmod 700 "$DB_DIR"
if ! run_db test -w "$DB_DIR"; then
  echo "server.sh: the database's user cannot write $DB_DIR (a folder above it is closed?); choose another with --db-dir" >&2
  exit 1
fi
if [ ! -f "$DB_DIR/PG_VERSION" ]; then
  if [ -n "$(ls -A "$DB_DIR")" ]; then
    echo "server.sh: $DB_DIR is neither empty nor a database cluster; choose another with --db-dir" >&2
    exit 1
  fi
  say "making a database cluster in $DB_DIR"
  run_db "$PGBIN/initdb" -D "$DB_DIR" -U postgres -E UTF8 --no-locale --auth-local=trust --auth-host=reject >/dev/null
  # The socket is in the cluster's own folder (mode 700): only its owner (and
  # root) reach it, so trust over it lets no one else in.
  echo "include_if_exists = 'reefpop-server.conf'" >>"$DB_DIR/postgresql.conf"
else
  say "reusing the database cluster in $DB_DIR"
fi
# Written at every start, so a moved folder or a new --db-port applies.
run_db tee "$DB_DIR/reefpop-server.conf" >/dev/null <<EOF
# Written by scripts/server.sh at each start.
listen_addresses = ''
unix_socket_directories = '${DB_DIR//\'/\'\'}'
port = $DB_PORT
# The boards' rows change many times a second: vacuum soon after (the
# tables' own thresholds are in the schema).
autovacuum_naptime = 1s
EOF

STARTED_DB=0
SERVER_PID=""
stop_all() {
  if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  if [ "$STARTED_DB" -eq 1 ]; then
    say "stopping the database"
    run_db "$PGBIN/pg_ctl" -D "$DB_DIR" -m fast -w stop >/dev/null || true
    STARTED_DB=0
  fi
}
trap stop_all EXIT

if run_db "$PGBIN/pg_ctl" -D "$DB_DIR" status >/dev/null 2>&1; then
  say "the database is already running; using it (and leaving it running)"
else
  # Its own session, so the terminal's Ctrl-C reaches this script, which
  # stops the server before the database.
  run_db setsid "$PGBIN/pg_ctl" -D "$DB_DIR" -l "$DB_DIR/postgres.log" -w -t 60 start >/dev/null || {
    echo "server.sh: the database did not start; see $DB_DIR/postgres.log" >&2
    tail -n 20 "$DB_DIR/postgres.log" >&2 || true
    exit 1
  }
  STARTED_DB=1
fi

psql_db() { run_db "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$DB_DIR" -p "$DB_PORT" -U postgres "$@"; }
if [ "$(psql_db -d postgres -tAc "SELECT count(*) FROM pg_roles WHERE rolname = 'reefpop'")" = 0 ]; then
  psql_db -d postgres -c "CREATE ROLE reefpop LOGIN"
fi
if [ "$(psql_db -d postgres -tAc "SELECT count(*) FROM pg_database WHERE datname = 'reefpop'")" = 0 ]; then
  psql_db -d postgres -c "CREATE DATABASE reefpop OWNER reefpop ENCODING 'UTF8'"
fi

# The socket folder goes in the URL's query, percent-encoded.
urlencode() {
  local s="$1" out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c="${s:i:1}"
    case "$c" in [A-Za-z0-9/._~-]) out+="$c" ;; *) out+="$(printf '%%%02X' "'$c")" ;; esac
  done
  printf '%s' "$out"
}
DATABASE_URL="postgresql://reefpop@/reefpop?host=$(urlencode "$DB_DIR")&port=$DB_PORT"

# 4. migrate and serve
"$SERVER" migrate --database-url "$DATABASE_URL"
trap 'say "stopping"' INT TERM
"$SERVER" --listen "$LISTEN" --database-url "$DATABASE_URL" "${EXTRA[@]}" &
SERVER_PID=$!

# Tell the address once the server answers its health check.
healthz() {
  (exec 3<>"/dev/tcp/${LISTEN%:*}/${LISTEN##*:}" &&
    printf 'GET /healthz HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "${LISTEN%:*}" >&3 &&
    head -n1 <&3) 2>/dev/null || true
}
up=0
for _ in $(seq 300); do
  kill -0 "$SERVER_PID" 2>/dev/null || break
  case "$(healthz)" in *" 200"*) up=1; break ;; esac
  sleep 0.1
done
if [ "$up" -eq 1 ]; then
  say "serving; give the game:  --services http://$LISTEN"
  say "Ctrl-C stops the server and the database"
elif kill -0 "$SERVER_PID" 2>/dev/null; then
  say "the server runs but /healthz does not answer 200 yet (see its log above)"
fi

# A trapped signal ends `wait` early; then the server is told to stop and
# waited for again, until it is gone.
rc=0
wait "$SERVER_PID" || rc=$?
while kill -0 "$SERVER_PID" 2>/dev/null; do
  kill -TERM "$SERVER_PID" 2>/dev/null || true
  rc=0
  wait "$SERVER_PID" || rc=$?
done
SERVER_PID=""
stop_all
exit "$rc"
