-- The page centred on a player, exactly the statements Store::PlayerPage runs
-- (25 rows), on the level board's all-time span, for pgbench -M prepared
-- -D nplayers=N over the players pgbench_ceiling.sh seeds (rank-1..rank-N).
-- The rows above the player's score and below it are asked for every time
-- (the store asks only when its equals do not fill the page).
\set n random(1, :nplayers)
BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY;
SELECT s.score AS own_score, s.reached_at AS own_at, p.name AS own_name FROM scores s
  JOIN players p ON p.id = s.player_id
  WHERE s.board = 'CgkIreefpop0EAIQAQ' AND s.period = 0 AND s.player_id = 'rank-' || :n \gset
SELECT reefpop_above('CgkIreefpop0EAIQAQ', 0, :own_score) AS above, reefpop_total('CgkIreefpop0EAIQAQ', 0) AS total \gset
WITH t AS (SELECT (SELECT reached_at FROM scores WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND score = :own_score
                      ORDER BY reached_at, player_id LIMIT 1) AS first,
                   (SELECT reached_at FROM scores WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND score = :own_score
                      ORDER BY reached_at DESC, player_id DESC LIMIT 1) AS last)
SELECT CASE WHEN :own_at::timestamptz - t.first <= t.last - :own_at::timestamptz
  THEN (SELECT count(*) FROM scores WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND score = :own_score
          AND (reached_at, player_id) < (:own_at::timestamptz, 'rank-' || :n))
  ELSE (SELECT coalesce(sum(players), 0) FROM score_counts WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND level = 0
          AND bucket = :own_score) - 1
       - (SELECT count(*) FROM scores WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND score = :own_score
          AND (reached_at, player_id) > (:own_at::timestamptz, 'rank-' || :n)) END AS before FROM t \gset
SELECT s.player_id, p.name, s.score FROM (SELECT player_id, score, reached_at FROM scores
  WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND score = :own_score
    AND (reached_at, player_id) < (:own_at::timestamptz, 'rank-' || :n)
  ORDER BY reached_at DESC, player_id DESC LIMIT 12) s JOIN players p ON p.id = s.player_id
  ORDER BY s.reached_at DESC, s.player_id DESC;
SELECT s.player_id, p.name, s.score FROM (SELECT player_id, score, reached_at FROM scores
  WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND score > :own_score
  ORDER BY score, reached_at DESC, player_id DESC LIMIT 12) s JOIN players p ON p.id = s.player_id
  ORDER BY s.score, s.reached_at DESC, s.player_id DESC;
SELECT s.player_id, p.name, s.score FROM (SELECT player_id, score, reached_at FROM scores
  WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 AND score = :own_score
    AND (reached_at, player_id) >= (:own_at::timestamptz, 'rank-' || :n)
  ORDER BY reached_at, player_id LIMIT 13) s JOIN players p ON p.id = s.player_id
  ORDER BY s.reached_at, s.player_id;
SELECT s.player_id, p.name, s.score FROM scores s JOIN players p ON p.id = s.player_id
  WHERE s.board = 'CgkIreefpop0EAIQAQ' AND s.period = 0 AND s.score < :own_score
  ORDER BY s.score DESC, s.reached_at, s.player_id LIMIT 13;
SELECT reefpop_above('CgkIreefpop0EAIQAQ', 0, :own_score + 1) AS first_above \gset
COMMIT;
