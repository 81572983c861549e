#!/usr/bin/env bash
# scripts/server.sh end to end: it makes a cluster, serves, and a Ctrl-C (a
# SIGINT to its whole process group, as a terminal sends) stops the server
# and the database; run again, it reuses the cluster, so a player made the
# first time still signs in; a SIGTERM to the script alone stops both too.
# Arguments: the repository, the build folder.
set -euo pipefail
SRC="$1"
BUILD="$2"
# shellcheck source=scripts/server_helpers.sh
source "$SRC/scripts/server_helpers.sh"

T="$(mktemp -d /tmp/reefpop-server-sh.XXXXXX)"
chmod 711 "$T"
SCRIPT_PID=""
cleanup() {
  if [ -n "$SCRIPT_PID" ] && kill -0 "$SCRIPT_PID" 2>/dev/null; then
    kill -TERM "$SCRIPT_PID" 2>/dev/null || true
    sleep 3
  fi
  # A database the script failed to stop must not outlive the test.
  if [ -f "$T/db/postmaster.pid" ]; then kill -QUIT "$(head -n1 "$T/db/postmaster.pid")" 2>/dev/null || true; fi
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$T"/out*; do echo "---- $f"; cat "$f"; done; exit 1; }
HTTP_PORT="$(free_port)"
DB_PORT="$(free_port)"

# method path token body: prints the reply (status line, headers, body).
http() {
  local auth=""
  [ -z "$3" ] || auth="Authorization: Bearer $3"$'\r\n'
  (exec 3<>"/dev/tcp/127.0.0.1/$HTTP_PORT" &&
    printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n%sContent-Length: %d\r\n\r\n%s' \
      "$1" "$2" "$auth" "${#4}" "$4" >&3 &&
    cat <&3)
}

start() {  # the log's name
  setsid bash "$SRC/scripts/server.sh" --skip-deps --build-dir "$BUILD" --jobs 1 --db-dir "$T/db" \
    --db-port "$DB_PORT" --listen "127.0.0.1:$HTTP_PORT" >"$T/$1" 2>&1 &
  SCRIPT_PID=$!
  for _ in $(seq 1200); do
    grep -q -- "--services http://127.0.0.1:$HTTP_PORT" "$T/$1" && return 0
    kill -0 "$SCRIPT_PID" 2>/dev/null || fail "server.sh ended before serving"
    sleep 0.1
  done
  fail "server.sh did not print the --services address"
}
stopped() {  # how it was stopped
  local rc=0
  for _ in $(seq 300); do kill -0 "$SCRIPT_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$SCRIPT_PID" 2>/dev/null && fail "server.sh still runs 30 s after $1"
  wait "$SCRIPT_PID" || rc=$?
  SCRIPT_PID=""
  [ "$rc" -eq 0 ] || fail "server.sh exits $rc after $1"
  [ ! -f "$T/db/postmaster.pid" ] || fail "the database still runs after $1"
  (exec 3<>"/dev/tcp/127.0.0.1/$HTTP_PORT") 2>/dev/null && fail "the server still listens after $1"
  return 0
}

start out1
grep -q "making a database cluster in $T/db" "$T/out1" || fail "no new cluster the first time"
reply="$(http POST /v1/players "" '{"name":"first run"}')"
case "$reply" in "HTTP/1."?" 201"*) ;; *) fail "registering: $reply" ;; esac
player="$(sed -n 's/.*"player_id" *: *"\([^"]*\)".*/\1/p' <<<"$reply")"
token="$(sed -n 's/.*"token" *: *"\([^"]*\)".*/\1/p' <<<"$reply")"
[ -n "$player" ] && [ -n "$token" ] || fail "no player id or token in: $reply"
kill -INT -- "-$SCRIPT_PID"
stopped "Ctrl-C"

start out2
grep -q "reusing the database cluster in $T/db" "$T/out2" || fail "the cluster was not reused"
reply="$(http GET "/v1/players/$player/stats" "$token" "")"
case "$reply" in "HTTP/1."?" 200"*) ;; *) fail "the first run's player, on the second: $reply" ;; esac
kill -TERM "$SCRIPT_PID"
stopped "SIGTERM"
echo "server.sh: served, stopped cleanly twice, reused its cluster"
