#!/usr/bin/env bash
# Whole-process load benchmarks of reefpop-server on loopback: its own
# PostgreSQL cluster in a temporary folder (run as nobody when this runs as
# root, since initdb and postgres refuse root), the server on a free port,
# players registered through the API, then wrk (signing every request with a
# player's token) and pgbench (the server's own upsert, the same minute):
#   - score submissions per second, p50/p99, at each --conns, flat out and
#     paced at half the best rate;
#   - the database's own ceiling for that upsert, plain and keyed (the
#     store's pgbench_upsert*.sql);
#   - the page centred on the asking player on boards of each --sizes, flat
#     out and paced at half that rate;
#   - the server's peak RSS (VmHWM) over all of it.
# Every figure is a line "RESULT ..." on stdout. The rate limits are turned
# off (--player-rate 0 --address-rate 0 --register-rate 0), so nothing but
# the server and the database sets the pace.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
# shellcheck source=scripts/server_helpers.sh
source "$ROOT/scripts/server_helpers.sh"

usage() {
  cat <<EOF
Usage: bench/server/run.sh [options] [-- reefpop-server options]
  --build-dir DIR   the build holding reefpop-server (default: build); it is
                    built there first (-j3)
  --duration S      seconds of each measured run (default 15)
  --threads N       wrk and pgbench threads (default 2)
  --players N       players registered through the API, whose tokens sign
                    the requests (default 10000)
  --conns "A B"     connections of the submission runs (default "64 1000")
  --pgbench-clients "A B"  pgbench's clients, a run for each (default: the
                    server's pool size and 64)
  --sizes "A B C"   board sizes of the page runs (default "10000 100000 1000000")
  --pool-size N     the server's database connections (default 16)
  --statements      load pg_stat_statements and print, after the submissions
                    and after each page run, the statements that took the
                    database's time (costs a few per cent)
  --keep            keep the temporary folder (cluster, logs, tokens)
  -h, --help        this text
EOF
}

BUILD="$ROOT/build"
DURATION=15
THREADS=2
PLAYERS=10000
CONNS="64 1000"
SIZES="10000 100000 1000000"
POOL=16
PGCLIENTS=""
KEEP=0
STATEMENTS=0
EXTRA=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) BUILD="$2"; shift 2 ;;
    --duration) DURATION="$2"; shift 2 ;;
    --threads) THREADS="$2"; shift 2 ;;
    --players) PLAYERS="$2"; shift 2 ;;
    --conns) CONNS="$2"; shift 2 ;;
    --pgbench-clients) PGCLIENTS="$2"; shift 2 ;;
    --sizes) SIZES="$2"; shift 2 ;;
    --pool-size) POOL="$2"; shift 2 ;;
    --keep) KEEP=1; shift ;;
    --statements) STATEMENTS=1; shift ;;
    -h|--help) usage; exit 0 ;;
    --) shift; EXTRA=("$@"); break ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
PGCLIENTS="${PGCLIENTS:-$POOL 64}"
PGMAX=0
for c in $PGCLIENTS; do [ "$c" -le "$PGMAX" ] || PGMAX="$c"; done

log() { echo "run.sh: $*" >&2; }
result() { echo "RESULT $*"; }

PGBIN="$(pg_config --bindir)"
cmake --build "$BUILD" --target reefpop-server -j3 >/dev/null
SERVER="$(find "$BUILD" -name CMakeFiles -prune -o -type f -name reefpop-server -perm -u+x -print | head -n1)"
[ -n "$SERVER" ] || { log "no reefpop-server under $BUILD"; exit 1; }

WORK="$(mktemp -d /tmp/reefpop-bench.XXXXXX)"
chmod 711 "$WORK"
DB="$WORK/db"
mkdir "$DB"
if [ "$(id -u)" -eq 0 ]; then chown 65534:65534 "$DB"; fi

SERVER_PID=""
DB_UP=0
cleanup() {
  if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill -TERM "$SERVER_PID"
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  if [ "$DB_UP" -eq 1 ]; then run_db "$PGBIN/pg_ctl" -D "$DB" -m fast -w stop >/dev/null || true; fi
  if [ "$KEEP" -eq 1 ]; then log "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# ---- the database ------------------------------------------------------------
PGPORT="$(free_port)"
run_db "$PGBIN/initdb" -D "$DB" -U postgres -E UTF8 --no-locale --auth=trust >/dev/null
# Durable commits as in production (fsync and synchronous_commit stay on);
# room for the server's pool and pgbench's clients at once.
cat >>"$DB/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $PGPORT
unix_socket_directories = '$DB'
max_connections = $((POOL + PGMAX + 20))
shared_buffers = 256MB
autovacuum_naptime = 1s
EOF
if [ "$STATEMENTS" -eq 1 ]; then echo "shared_preload_libraries = 'pg_stat_statements'" >>"$DB/postgresql.conf"; fi
run_db "$PGBIN/pg_ctl" -D "$DB" -l "$DB/postgres.log" -w -t 60 start >/dev/null
DB_UP=1
psql_db() { "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PGPORT" -U postgres "$@"; }
psql_db -d postgres -c "CREATE DATABASE reefpop"
if [ "$STATEMENTS" -eq 1 ]; then psql_db -d reefpop -c "CREATE EXTENSION pg_stat_statements"; fi
# The eight statements that took the database's time since the last call.
statements() {  # label
  [ "$STATEMENTS" -eq 1 ] || return 0
  psql_db -d reefpop -tA -F ' ' -c "SELECT 'STATEMENTS $1', round(total_exec_time::numeric, 0) AS ms, calls,
      round((total_exec_time / calls)::numeric, 3) AS ms_each, regexp_replace(left(query, 120), '\s+', ' ', 'g')
    FROM pg_stat_statements ORDER BY total_exec_time DESC LIMIT 8"
  psql_db -d reefpop -tAc "SELECT pg_stat_statements_reset()" >/dev/null
}
DATABASE_URL="postgresql://postgres@127.0.0.1:$PGPORT/reefpop"

# ---- the server -------------------------------------------------------------
"$SERVER" migrate --database-url "$DATABASE_URL" >"$WORK/migrate.log" 2>&1 || { cat "$WORK/migrate.log" >&2; exit 1; }
PORT="$(free_port)"
URL="http://127.0.0.1:$PORT"
"$SERVER" --listen "127.0.0.1:$PORT" --database-url "$DATABASE_URL" --pool-size "$POOL" \
  --player-rate 0 --address-rate 0 --register-rate 0 "${EXTRA[@]}" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 100); do
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/server.log" >&2; exit 1; }
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  sleep 0.1
done

commit="$(git -C "$ROOT" rev-parse --short HEAD)"
git -C "$ROOT" diff --quiet HEAD 2>/dev/null || commit="$commit+changes"
result "server commit=$commit pool=$POOL threads=$THREADS duration_s=$DURATION cores=$(nproc) load_1min=$(cut -d" " -f1 /proc/loadavg)"

# CPU seconds (user + system) the server has used so far.
server_cpu() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' "/proc/$SERVER_PID/stat"; }

# The same for the database: the postmaster, its live backends and the ones
# that ended (counted in the postmaster's children's time).
db_cpu() {
  local pm
  pm="$(head -n1 "$DB/postmaster.pid")"
  { awk '{print $14 + $15 + $16 + $17}' "/proc/$pm/stat"
    for c in $(pgrep -P "$pm"); do awk '{print $14 + $15}' "/proc/$c/stat" 2>/dev/null || true; done; } |
    awk -v hz="$(getconf CLK_TCK)" '{t += $1} END {printf "%.2f", t / hz}'
}

# wrk's one line of figures, from the script's done(), and the cores the
# server and the database kept busy meanwhile.
run_wrk() {  # label connections script args...
  local label="$1" conns="$2" script="$3"
  shift 3
  local threads=$THREADS before line
  [ "$conns" -ge "$threads" ] || threads="$conns"
  # Each run starts its players' levels above any the runs before sent (they
  # start up to 9999 above the base, and a player gets far fewer than 10000
  # submissions a second), and with no dirty pages left by them.
  psql_db -d reefpop -c CHECKPOINT
  before="$(server_cpu) $(db_cpu)"
  line="$(BENCH_SCORE_BASE="$(((SECONDS + 1) * 20000))" BENCH_RUN="$RANDOM$RANDOM" BENCH_LABEL="$label" wrk -t "$threads" -c "$conns" -d "${DURATION}s" --timeout 5s -s "$HERE/$script" "$URL" \
    -- "$@" | grep "^RESULT")"
  echo "$line $(awk -v a="$before" -v b="$(server_cpu) $(db_cpu)" -v d="$DURATION" 'BEGIN {
    split(a, x, " "); split(b, y, " "); printf "server_cores=%.2f db_cores=%.2f", (y[1] - x[1]) / d, (y[2] - x[2]) / d }')"
}

# ---- players -----------------------------------------------------------------
per_thread=$(((PLAYERS + THREADS - 1) / THREADS))
wrk -t "$THREADS" -c 32 -d 600s --timeout 10s -s "$HERE/register.lua" "$URL" -- "$per_thread" "$WORK/tokens" \
  >"$WORK/register.log" 2>&1 &
WRK_PID=$!
while kill -0 "$WRK_PID" 2>/dev/null; do
  made="$(cat "$WORK"/tokens.* 2>/dev/null | wc -l || true)"
  [ "$made" -lt "$PLAYERS" ] || break
  sleep 0.2
done
kill "$WRK_PID" 2>/dev/null || true
wait "$WRK_PID" 2>/dev/null || true
cat "$WORK"/tokens.* >"$WORK/tokens.txt"
registered="$(wc -l <"$WORK/tokens.txt")"
log "$registered players registered"
[ "$registered" -ge "$THREADS" ] || { log "too few players registered; see $WORK/server.log"; exit 1; }

# ---- score submissions, then the database's ceiling for the same upsert ----------
DURATION=3 run_wrk warmup 64 submit.lua "$WORK/tokens.txt" "$THREADS" >/dev/null
best=0
for c in $CONNS; do
  line="$(run_wrk "submit c=$c" "$c" submit.lua "$WORK/tokens.txt" "$THREADS")"
  echo "$line"
  rps="$(sed -n 's/.* rps=\([0-9]*\).*/\1/p' <<<"$line")"
  [ "${rps:-0}" -le "$best" ] || best="$rps"
done
# The same connections at half that rate: the latency a server has when it
# is not run flat out (the closed runs above queue every request they can).
if [ "$best" -gt 0 ]; then
  for c in $CONNS; do
    pace=$((c * 2000 / best))
    BENCH_DELAY_MS="$pace" run_wrk "submit c=$c paced=$((best / 2))/s" "$c" submit.lua "$WORK/tokens.txt" "$THREADS"
  done
fi

statements submissions
# The server's own upsert, as the store runs it (the store's pgbench scripts):
# plain, and with an idempotency key as every submission above carries one.
# Those two draw random levels, so most calls keep the best as it is; ours
# raises it every time, as the game and the wrk runs do.
UPSERTS=("$HERE/pgbench_upsert.sql" "$HERE/pgbench_upsert_keyed.sql" "$HERE/rising_upsert.sql")
# pgbench picks players by number; the store's players get one in a table
# of the run's own.
psql_db -d reefpop -f "$HERE/players_by_number.sql" -v ON_ERROR_STOP=1 >/dev/null
nplayers="$(psql_db -d reefpop -tAc "SELECT count(*) FROM bench_player")"
week="$(psql_db -d reefpop -tAf "$HERE/week.sql")"
for script in "${UPSERTS[@]}"; do
  for c in $PGCLIENTS; do
    psql_db -d reefpop -c CHECKPOINT
    before="$(db_cpu)"
    pg_out="$("$PGBIN/pgbench" -n -h 127.0.0.1 -p "$PGPORT" -U postgres -c "$c" -j "$THREADS" -T "$DURATION" \
      -M prepared -D nplayers="$nplayers" -D week="$week" -f "$script" reefpop 2>&1)" || { echo "$pg_out" >&2; exit 1; }
    tps="$(sed -n 's/^tps = \([0-9]*\).*/\1/p' <<<"$pg_out" | head -n1)"
    lat="$(sed -n 's/^latency average = \([0-9.]*\) ms/\1/p' <<<"$pg_out")"
    cores="$(awk -v a="$before" -v b="$(db_cpu)" -v d="$DURATION" 'BEGIN {printf "%.2f", (b - a) / d}')"
    result "pgbench $(basename "$script" .sql) clients=$c tps=$tps latency_avg_ms=$lat db_cores=$cores"
  done
done

# ---- pages centred on the player, on boards of growing size ----------------------
for size in $SIZES; do
  psql_db -d reefpop -v size="$size" -f "$HERE/seed_board.sql" >/dev/null
  on_board="$(psql_db -d reefpop -tAf "$HERE/board_size.sql")"
  DURATION=2 run_wrk warmup 64 page.lua "$WORK/tokens.txt" "$THREADS" >/dev/null
  statements "before page board=$on_board" >/dev/null
  line="$(run_wrk "page board=$on_board c=64" 64 page.lua "$WORK/tokens.txt" "$THREADS")"
  echo "$line"
  rps="$(sed -n 's/.* rps=\([0-9]*\).*/\1/p' <<<"$line")"
  if [ "${rps:-0}" -gt 0 ]; then
    BENCH_DELAY_MS="$((64 * 2000 / rps))" run_wrk "page board=$on_board c=64 paced=$((rps / 2))/s" 64 page.lua \
      "$WORK/tokens.txt" "$THREADS"
  fi
  statements "page board=$on_board"
done

# ---- memory ----------------------------------------------------------------------
hwm="$(awk '/^VmHWM/ {print $2}' "/proc/$SERVER_PID/status")"
rss="$(awk '/^VmRSS/ {print $2}' "/proc/$SERVER_PID/status")"
result "server memory peak_rss_kb=$hwm rss_now_kb=$rss load_1min=$(cut -d" " -f1 /proc/loadavg)"
