-- One score submission exactly as the store runs it (Store::SubmitScore
-- without an idempotency key), for pgbench -M prepared:
--   -D nplayers=N  players numbered 1..N in bench_player (n, player_id)
--   -D week=P      the weekly span's period (year * 100 + week + 1)
-- A random player of the level board submits a random level (the player's
-- id is looked up inside the call, so the script adds no round trip).
\set n random(1, :nplayers)
\set score random(1, 9999)
BEGIN;
SELECT best, week_best FROM reefpop_submit_score('CgkIreefpop0EAIQAQ', :week,
  (SELECT player_id FROM bench_player WHERE n = :n), :score);
COMMIT;
