-- Grows the level board's all-time span to :size seeded players (psql -v
-- size=N), levels 1 to 9999 with most of them low (the cube of a uniform
-- draw), and the span's counts rebuilt from its rows.
SET client_min_messages = warning;
BEGIN;
SELECT count(*) AS have FROM players WHERE id LIKE 'rank-%' \gset
INSERT INTO players (id, name)
  SELECT 'rank-' || g, 'Rank ' || g FROM generate_series(:have + 1, greatest(:size, :have)) AS g;
INSERT INTO scores (board, period, player_id, score, reached_at)
  SELECT 'CgkIreefpop0EAIQAQ', 0, 'rank-' || g, 1 + floor(9999 * random() ^ 3)::bigint,
         now() - random() * interval '30 days'
  FROM generate_series(:have + 1, greatest(:size, :have)) AS g;
SELECT reefpop_rebuild_counts('CgkIreefpop0EAIQAQ', 0);
COMMIT;
VACUUM ANALYZE players;
VACUUM ANALYZE scores;
VACUUM ANALYZE score_counts;
