-- Grows the level board's all-time span to :size seeded players (psql -v
-- size=N), levels 1 to 9999 with most of them low (the cube of a uniform
-- draw), and the per-score counts rebuilt to agree, as the store keeps them.
SET client_min_messages = warning;
BEGIN;
SELECT count(*) AS have FROM players WHERE id LIKE 'rank-%' \gset
INSERT INTO players (id, name)
  SELECT 'rank-' || g, 'Rank ' || g FROM generate_series(:have + 1, greatest(:size, :have)) AS g;
INSERT INTO scores (board, period, player_id, score, reached_at)
  SELECT 'CgkIreefpop0EAIQAQ', 0, 'rank-' || g, 1 + floor(9999 * random() ^ 3)::bigint,
         now() - random() * interval '30 days'
  FROM generate_series(:have + 1, greatest(:size, :have)) AS g;
DELETE FROM score_counts WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0;
INSERT INTO score_counts (board, period, score, shard, players)
  SELECT board, period, score, hashtext(player_id) & 3, count(*)
  FROM scores WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0
  GROUP BY board, period, score, hashtext(player_id) & 3;
COMMIT;
VACUUM ANALYZE players;
VACUUM ANALYZE scores;
VACUUM ANALYZE score_counts;
