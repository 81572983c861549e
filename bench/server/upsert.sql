-- A score submission as the store makes it, for pgbench (-D nplayers=N
-- -D week=PERIOD): the level board's all-time and weekly best of a random
-- player, in one call. Used while the store ships no pgbench_upsert.sql.
\set n random(1, :nplayers)
\set score random(1, 9999)
SELECT best, week_best
FROM reefpop_submit_score('CgkIreefpop0EAIQAQ', :week, (SELECT player_id FROM bench_player WHERE n = :n), :score);
