-- Grows the level board's all-time span to :size players (psql -v size=N):
-- made-up players with levels from 1 to 9999, most of them low as on a real
-- board (the cube of a uniform draw), then the counts the ranks are summed
-- from, rebuilt by the store's own function so they agree with the rows.
SET client_min_messages = warning;
BEGIN;
SELECT count(*) AS have FROM scores WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0 \gset
SELECT count(*) AS seeded FROM players WHERE id LIKE 'seed-%' \gset
INSERT INTO players (id, name)
  SELECT 'seed-' || g, 'Seed ' || g FROM generate_series(:seeded + 1, :seeded + greatest(:size - :have, 0)) AS g;
INSERT INTO scores (board, period, player_id, score, reached_at)
  SELECT 'CgkIreefpop0EAIQAQ', 0, 'seed-' || g, 1 + floor(9999 * random() ^ 3)::bigint, now() - random() * interval '30 days'
  FROM generate_series(:seeded + 1, :seeded + greatest(:size - :have, 0)) AS g;
SELECT reefpop_rebuild_counts('CgkIreefpop0EAIQAQ', 0);
COMMIT;
VACUUM ANALYZE players;
VACUUM ANALYZE scores;
VACUUM ANALYZE score_counts;
