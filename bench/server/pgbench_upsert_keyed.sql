-- A score submission with an Idempotency-Key, exactly as the store runs it:
-- the key claimed, the best kept, the reply kept, in one transaction. The
-- same variables as pgbench_upsert.sql; every key is new. The player's id is
-- looked up inside the transaction, one round trip more than the store makes.
\set n random(1, :nplayers)
\set score random(1, 9999)
\set k random(1, 9223372036854775807)
BEGIN;
SELECT player_id AS player FROM bench_player WHERE n = :n \gset
INSERT INTO idempotency (player_id, key, kind) VALUES (:player, 'bench-' || :k || '-' || :client_id, 'score')
  ON CONFLICT (player_id, key) DO NOTHING RETURNING 1;
SELECT best AS b, week_best AS w FROM reefpop_submit_score('CgkIreefpop0EAIQAQ', :week, :player, :score) \gset
UPDATE idempotency SET reply = '{"best":' || :b || ',"week_best":' || :w || '}'
  WHERE player_id = :player AND key = 'bench-' || :k || '-' || :client_id;
COMMIT;
