-- The game's submission for pgbench (-D nplayers=N -D week=PERIOD): a random
-- player's level count, one more than the best the board holds for them, so
-- every call raises it, as the wrk submissions do; the same call as the
-- store's, in one transaction.
\set n random(1, :nplayers)
BEGIN;
SELECT best, week_best
FROM (SELECT player_id FROM bench_player WHERE n = :n) AS p,
  reefpop_submit_score('CgkIreefpop0EAIQAQ', :week, p.player_id,
    coalesce((SELECT score FROM scores WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0
              AND player_id = p.player_id), 0) + 1);
COMMIT;
