-- The first schema of the games-services server.
CREATE TABLE players (
  id text PRIMARY KEY,
  name text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  last_played_at timestamptz,
  days_since_last_played int
);
CREATE TABLE installations (
  id text PRIMARY KEY,
  player_id text NOT NULL REFERENCES players (id),
  secret_sha256 bytea NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);
-- Link codes are kept as the SHA-256 of their 8 characters: a copy of the
-- table (a backup, a replica) does not hand out live codes as they are.
CREATE TABLE link_codes (
  code_sha256 bytea PRIMARY KEY,
  player_id text NOT NULL REFERENCES players (id),
  expires_at timestamptz NOT NULL,
  used_at timestamptz
);
CREATE INDEX link_codes_expiry ON link_codes (expires_at);

-- period 0 is all-time; a week is year * 100 + week + 1.
CREATE TABLE scores (
  board text NOT NULL,
  period int NOT NULL,
  player_id text NOT NULL REFERENCES players (id),
  score bigint NOT NULL,
  reached_at timestamptz NOT NULL,
  PRIMARY KEY (board, period, player_id)
);
CREATE INDEX scores_order ON scores (board, period, score DESC, reached_at, player_id);
-- How many players hold each score, so a rank is a sum over the distinct
-- scores above instead of a count of every player above. Split by a shard of
-- the player so the common low scores are not one hot row.
CREATE TABLE score_counts (
  board text NOT NULL,
  period int NOT NULL,
  score bigint NOT NULL,
  shard smallint NOT NULL,
  players bigint NOT NULL,
  PRIMARY KEY (board, period, score, shard)
);

-- Keeps max(best, score) for one span and the count beside it; returns the best.
CREATE FUNCTION reefpop_keep_best(p_board text, p_period int, p_player text, p_score bigint)
RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE
  old_score bigint;
  p_shard smallint := hashtext(p_player) & 3;
BEGIN
  INSERT INTO scores (board, period, player_id, score, reached_at)
  VALUES (p_board, p_period, p_player, p_score, now())
  ON CONFLICT (board, period, player_id) DO NOTHING;
  IF FOUND THEN
    INSERT INTO score_counts AS c (board, period, score, shard, players)
    VALUES (p_board, p_period, p_score, p_shard, 1)
    ON CONFLICT (board, period, score, shard) DO UPDATE SET players = c.players + 1;
    RETURN p_score;
  END IF;
  SELECT score INTO old_score FROM scores
  WHERE board = p_board AND period = p_period AND player_id = p_player FOR UPDATE;
  IF p_score <= old_score THEN
    RETURN old_score;
  END IF;
  UPDATE scores SET score = p_score, reached_at = now()
  WHERE board = p_board AND period = p_period AND player_id = p_player;
  -- Lower score first: every transaction takes the count rows in one order.
  UPDATE score_counts SET players = players - 1
  WHERE board = p_board AND period = p_period AND score = old_score AND shard = p_shard;
  INSERT INTO score_counts AS c (board, period, score, shard, players)
  VALUES (p_board, p_period, p_score, p_shard, 1)
  ON CONFLICT (board, period, score, shard) DO UPDATE SET players = c.players + 1;
  RETURN p_score;
END $$;

-- What a score submission does: the all-time best, then this week's.
CREATE FUNCTION reefpop_submit_score(p_board text, p_week int, p_player text, p_score bigint,
                                     OUT best bigint, OUT week_best bigint)
LANGUAGE plpgsql AS $$
BEGIN
  best := reefpop_keep_best(p_board, 0, p_player, p_score);
  week_best := reefpop_keep_best(p_board, p_week, p_player, p_score);
END $$;

CREATE TABLE achievements (
  player_id text NOT NULL REFERENCES players (id),
  id text NOT NULL,
  steps int NOT NULL,
  PRIMARY KEY (player_id, id)
);
CREATE TABLE events (
  player_id text NOT NULL REFERENCES players (id),
  id text NOT NULL,
  count bigint NOT NULL,
  PRIMARY KEY (player_id, id)
);

-- One row per saved game: the last version number given (never reused, so a
-- stale based_on cannot name a new version) and the lock a commit takes.
CREATE TABLE save_names (
  player_id text NOT NULL REFERENCES players (id),
  name text NOT NULL,
  last_version bigint NOT NULL,
  PRIMARY KEY (player_id, name)
);
-- Only heads are kept: a version that a commit replaced is deleted with it.
CREATE TABLE saves (
  player_id text NOT NULL,
  name text NOT NULL,
  version bigint NOT NULL,
  based_on bigint NOT NULL,
  play_time_ms bigint NOT NULL,
  description text NOT NULL,
  modified_at timestamptz NOT NULL DEFAULT now(),
  size bigint NOT NULL,
  sha256 bytea NOT NULL,
  data bytea NOT NULL,
  PRIMARY KEY (player_id, name, version),
  FOREIGN KEY (player_id, name) REFERENCES save_names (player_id, name)
);

CREATE TABLE remote_config (
  id int PRIMARY KEY CHECK (id = 1),
  body text NOT NULL,
  etag text NOT NULL,
  updated_at timestamptz NOT NULL DEFAULT now()
);

-- The kept replies of idempotency keys; reply is NULL only inside the
-- transaction that applies the change.
CREATE TABLE idempotency (
  player_id text NOT NULL,
  key text NOT NULL,
  kind text NOT NULL,
  reply text,
  created_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (player_id, key)
);
CREATE INDEX idempotency_age ON idempotency (created_at);
