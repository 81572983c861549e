-- The page centred on a player, exactly the statements Store::PlayerPage runs
-- (25 rows), on the level board's all-time span, for pgbench -M prepared
-- -D nplayers=N over the players pgbench_ceiling.sh seeds (rank-1..rank-N).
\set n random(1, :nplayers)
BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY;
SELECT s.score AS own_score, s.reached_at AS own_at, p.name AS own_name FROM scores s
  JOIN players p ON p.id = s.player_id
  WHERE s.board = 'CgkIreefpop0EAIQAQ' AND s.period = 0 AND s.player_id = 'rank-' || :n \gset
SELECT coalesce(sum(players) FILTER (WHERE score > :own_score), 0) AS above, coalesce(sum(players), 0) AS total
  FROM score_counts WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 \gset
SELECT count(*) AS before FROM scores WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND score = :own_score
  AND (reached_at, player_id) < (:own_at::timestamptz, 'rank-' || :n) \gset
\set start greatest(0, :above + :before - 12)
SELECT score AS g_score, above AS g_above FROM (SELECT score, sum(n) OVER (ORDER BY score DESC) - n AS above, n FROM
  (SELECT score, sum(players) AS n FROM score_counts WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0
   GROUP BY score) g) w WHERE above + n > :start ORDER BY score DESC LIMIT 1 \gset
\set inner :start - :g_above
SELECT s.player_id, p.name, s.score FROM scores s JOIN players p ON p.id = s.player_id
  WHERE s.board = 'CgkIreefpop0EAIQAQ' AND s.period = 0 AND s.score = :g_score
  ORDER BY s.reached_at, s.player_id OFFSET :inner LIMIT 25;
SELECT s.player_id, p.name, s.score FROM scores s JOIN players p ON p.id = s.player_id
  WHERE s.board = 'CgkIreefpop0EAIQAQ' AND s.period = 0 AND s.score < :g_score
  ORDER BY s.score DESC, s.reached_at, s.player_id LIMIT 25;
COMMIT;
