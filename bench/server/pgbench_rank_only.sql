-- A player's rank alone, as the store reads it (the player's row, then the
-- players above from the counts and the board's total), for pgbench
-- -M prepared -D nplayers=N over the players pgbench_ceiling.sh seeds.
\set n random(1, :nplayers)
SELECT s.score AS own_score FROM scores s
  WHERE s.board = 'CgkIreefpop0EAIQAQ' AND s.period = 0 AND s.player_id = 'rank-' || :n \gset
SELECT reefpop_above('CgkIreefpop0EAIQAQ', 0, :own_score) + 1 AS rank, reefpop_total('CgkIreefpop0EAIQAQ', 0) AS total;
