#!/usr/bin/env bash
# The database's own ceiling for the server's statements, by pgbench:
#
#   pgbench_ceiling.sh [options] upsert   score submissions (pgbench_upsert.sql)
#   pgbench_ceiling.sh [options] keyed    the same with an idempotency key
#   pgbench_ceiling.sh [options] rank     a player's rank alone, then the page
#                                         centred on them, on boards of growing
#                                         size (pgbench_rank_only.sql,
#                                         pgbench_rank.sql)
#
# Options: --host H --port P --user U --db D (default 127.0.0.1, 5432,
# postgres, reefpop), --clients "1 64" (a run each), --threads N, --duration S,
# --players N (upsert: at least N players, seeded when fewer), --sizes "10000
# 100000 1000000" (rank). The database must hold the server's schema
# (reefpop-server migrate); --init applies server/schema/*.sql to an empty one.
# Prints one RESULT line per run: transactions per second and latency (the
# rank runs also p50/p99 from pgbench's per-transaction log).
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
PGBIN="$(pg_config --bindir)"
HOST=127.0.0.1 PORT=5432 USER_=postgres DB=reefpop CLIENTS="1 64" THREADS=2 DURATION=10 PLAYERS=10000
SIZES="10000 100000 1000000" INIT=0 MODE=""
while [ $# -gt 0 ]; do
  case "$1" in
    --host) HOST="$2"; shift 2 ;;
    --port) PORT="$2"; shift 2 ;;
    --user) USER_="$2"; shift 2 ;;
    --db) DB="$2"; shift 2 ;;
    --clients) CLIENTS="$2"; shift 2 ;;
    --threads) THREADS="$2"; shift 2 ;;
    --duration) DURATION="$2"; shift 2 ;;
    --players) PLAYERS="$2"; shift 2 ;;
    --sizes) SIZES="$2"; shift 2 ;;
    --init) INIT=1; shift ;;
    upsert | keyed | rank) MODE="$1"; shift ;;
    *) sed -n '2,17p' "$0" >&2; exit 2 ;;
  esac
done
[ -n "$MODE" ] || { sed -n '2,17p' "$0" >&2; exit 2; }

psql_db() { "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$HOST" -p "$PORT" -U "$USER_" -d "$DB" "$@"; }
run_pgbench() {  # clients script extra-args...
  local c="$1" script="$2" threads="$THREADS"
  shift 2
  [ "$c" -ge "$threads" ] || threads="$c"
  "$PGBIN/pgbench" -n -h "$HOST" -p "$PORT" -U "$USER_" -c "$c" -j "$threads" -T "$DURATION" -M prepared \
    -f "$HERE/$script" "$@" "$DB" 2>&1
}
figure() { sed -n "s/^$1 = \([0-9.]*\).*/\1/p" | head -n1; }

if [ "$(psql_db -tAc "SELECT to_regclass('schema_version') IS NOT NULL")" != t ]; then
  [ "$INIT" -eq 1 ] || { echo "no schema in $DB: run reefpop-server migrate, or pass --init" >&2; exit 1; }
  psql_db -c "CREATE TABLE schema_version (version int PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())"
  for f in "$ROOT"/server/schema/[0-9][0-9][0-9]_*.sql; do
    v="$(basename "$f" | cut -c1-3)"
    psql_db -1 -f "$f" -c "INSERT INTO schema_version (version) VALUES ($((10#$v)))" >/dev/null
  done
fi

if [ "$MODE" = rank ]; then
  LOGS="$(mktemp -d)"
  trap 'rm -rf "$LOGS"' EXIT
  for size in $SIZES; do
    psql_db -v size="$size" -f "$HERE/pgbench_seed_rank.sql" >/dev/null
    # Seeding only grows a board: say how big it is.
    on_board="$(psql_db -tAc "SELECT reefpop_total('CgkIreefpop0EAIQAQ', 0)")"
    biggest="$(psql_db -tAc "SELECT max(players) FROM (SELECT sum(players) AS players FROM score_counts
      WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND level = 0 GROUP BY bucket) t")"
    for script in pgbench_rank_only.sql pgbench_rank.sql; do
      for c in $CLIENTS; do
        rm -f "$LOGS"/*
        out="$(cd "$LOGS" && run_pgbench "$c" "$script" -D nplayers="$size" -l --log-prefix="$LOGS/rank")" ||
          { echo "$out" >&2; exit 1; }
        tps="$(figure tps <<<"$out")"
        avg="$(sed -n 's/^latency average = \([0-9.]*\) ms/\1/p' <<<"$out")"
        # The log's third field is each transaction's latency in microseconds.
        read -r p50 p99 < <(cat "$LOGS"/rank* | awk '{print $3}' | sort -n |
          awk '{v[NR] = $1} END {printf "%.3f %.3f\n", v[int(NR * 0.5) + 1] / 1000, v[int(NR * 0.99) + 1] / 1000}')
        echo "RESULT pgbench ${script%.sql} board=$on_board largest_tie=$biggest clients=$c tps=$tps" \
          "latency_avg_ms=$avg p50_ms=$p50 p99_ms=$p99"
      done
    done
  done
  exit 0
fi

# Players numbered for pgbench, seeded up to --players when the database has fewer.
have="$(psql_db -tAc "SELECT count(*) FROM players")"
if [ "$have" -lt "$PLAYERS" ]; then
  psql_db -c "INSERT INTO players (id, name) SELECT 'bench-' || g, 'Bench ' || g
              FROM generate_series($have + 1, $PLAYERS) AS g ON CONFLICT DO NOTHING" >/dev/null
fi
psql_db >/dev/null <<'SQL'
SET client_min_messages = warning;
DROP TABLE IF EXISTS bench_player;
CREATE TABLE bench_player AS SELECT row_number() OVER (ORDER BY id) AS n, id AS player_id FROM players;
ALTER TABLE bench_player ADD PRIMARY KEY (n);
ANALYZE bench_player;
SQL
nplayers="$(psql_db -tAc "SELECT count(*) FROM bench_player")"
# This week's span by the game's rule (weeks from Sunday, week 0 holds 1 January), in UTC.
year="$(date -u +%Y)"
doy=$((10#$(date -u +%j) - 1))
jan1="$(date -u -d "$year-01-01" +%w)"
week=$((year * 100 + (doy + jan1) / 7 + 1))
script=pgbench_upsert.sql
[ "$MODE" = keyed ] && script=pgbench_upsert_keyed.sql
for c in $CLIENTS; do
  out="$(run_pgbench "$c" "$script" -D nplayers="$nplayers" -D week="$week")" || { echo "$out" >&2; exit 1; }
  tps="$(figure tps <<<"$out")"
  avg="$(sed -n 's/^latency average = \([0-9.]*\) ms/\1/p' <<<"$out")"
  echo "RESULT pgbench $MODE clients=$c players=$nplayers script=$script tps=$tps latency_avg_ms=$avg"
done
