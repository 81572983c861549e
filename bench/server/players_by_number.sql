-- pgbench picks a player by number (random(1, :nplayers)); this numbers the
-- players the API registered, whose all-time and weekly rows the server's
-- submissions already made.
SET client_min_messages = warning;
DROP TABLE IF EXISTS bench_player;
CREATE TABLE bench_player AS
  SELECT row_number() OVER (ORDER BY id) AS n, id AS player_id FROM players;
ALTER TABLE bench_player ADD PRIMARY KEY (n);
ANALYZE bench_player;
