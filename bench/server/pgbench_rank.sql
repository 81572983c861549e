-- The page centred on a player, exactly the statements Store::PlayerPage runs
-- (25 rows), on the level board's all-time span, for pgbench -M prepared
-- -D nplayers=N over the players pgbench_ceiling.sh seeds (rank-1..rank-N).
\set n random(1, :nplayers)
BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY;
SELECT s.score AS own_score, s.reached_at AS own_at, p.name AS own_name FROM scores s
  JOIN players p ON p.id = s.player_id
  WHERE s.board = 'CgkIreefpop0EAIQAQ' AND s.period = 0 AND s.player_id = 'rank-' || :n \gset
SELECT reefpop_above('CgkIreefpop0EAIQAQ', 0, :own_score) AS above, reefpop_total('CgkIreefpop0EAIQAQ', 0) AS total \gset
SELECT count(*) AS before FROM scores WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND score = :own_score
  AND (reached_at, player_id) < (:own_at::timestamptz, 'rank-' || :n) \gset
\set start greatest(0, :above + :before - 12)
SELECT score AS g_score, above AS g_above FROM reefpop_score_at('CgkIreefpop0EAIQAQ', 0, :start)
  WHERE score IS NOT NULL \gset
\set inner :start - :g_above
SELECT s.player_id, p.name, s.score FROM (SELECT player_id, score, reached_at FROM scores
  WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND score = :g_score
  ORDER BY reached_at, player_id OFFSET :inner LIMIT 25) s JOIN players p ON p.id = s.player_id
  ORDER BY s.reached_at, s.player_id;
SELECT s.player_id, p.name, s.score FROM scores s JOIN players p ON p.id = s.player_id
  WHERE s.board = 'CgkIreefpop0EAIQAQ' AND s.period = 0 AND s.score < :g_score
  ORDER BY s.score DESC, s.reached_at, s.player_id LIMIT 25;
COMMIT;
