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
-- How many players hold each score, so a rank is a sum over counts instead of
-- a count of every player above (which grows with the board). The counts are
-- a tree of 64-way buckets: level 0 by score, level 1 by score >> 6, level 2
-- by score >> 12, level 3 by score >> 18. The players above a score are the
-- buckets above it among its siblings at each level, at most 63 per level
-- whatever the size of the board. Each count is split by a shard of the
-- player so one hot row does not serialise the submissions.
CREATE TABLE score_counts (
  board text NOT NULL,
  period int NOT NULL,
  level smallint NOT NULL,
  bucket bigint NOT NULL,
  shard smallint NOT NULL,
  players bigint NOT NULL,
  PRIMARY KEY (board, period, level, bucket, shard)
);

-- Higher levels are shared by more submissions (every new player lands in
-- level 3's bucket 0), so they are split wider; a rank reads at most 63
-- buckets of each level, so the rows read stay bounded.
CREATE FUNCTION reefpop_shard(p_player text, p_level int) RETURNS smallint
LANGUAGE sql IMMUTABLE AS $$
  SELECT (hashtext(p_player) & CASE p_level WHEN 0 THEN 3 WHEN 1 THEN 15 ELSE 63 END)::smallint
$$;

-- Moves one player from p_old (NULL: new on this span) to p_new > p_old.
-- Rows are taken in the order (level, bucket), so two submissions never wait
-- on each other crosswise.
CREATE FUNCTION reefpop_move_count(p_board text, p_period int, p_player text, p_old bigint, p_new bigint)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  lvl int;
  old_bucket bigint;
  new_bucket bigint;
  sh smallint;
BEGIN
  FOR lvl IN 0..3 LOOP
    new_bucket := p_new >> (6 * lvl);
    sh := reefpop_shard(p_player, lvl);
    IF p_old IS NOT NULL THEN
      old_bucket := p_old >> (6 * lvl);
      EXIT WHEN old_bucket = new_bucket;  -- and so at every level above
      UPDATE score_counts SET players = players - 1
      WHERE board = p_board AND period = p_period AND level = lvl AND bucket = old_bucket AND shard = sh;
    END IF;
    INSERT INTO score_counts AS c (board, period, level, bucket, shard, players)
    VALUES (p_board, p_period, lvl, new_bucket, sh, 1)
    ON CONFLICT (board, period, level, bucket, shard) DO UPDATE SET players = c.players + 1;
  END LOOP;
END $$;

-- The players with a score above p_score.
CREATE FUNCTION reefpop_above(p_board text, p_period int, p_score bigint) RETURNS bigint
LANGUAGE sql STABLE AS $$
  SELECT coalesce((SELECT sum(players) FROM score_counts WHERE board = p_board AND period = p_period AND level = 0
                     AND bucket > p_score AND bucket < ((p_score >> 6) + 1) << 6), 0)
       + coalesce((SELECT sum(players) FROM score_counts WHERE board = p_board AND period = p_period AND level = 1
                     AND bucket > p_score >> 6 AND bucket < ((p_score >> 12) + 1) << 6), 0)
       + coalesce((SELECT sum(players) FROM score_counts WHERE board = p_board AND period = p_period AND level = 2
                     AND bucket > p_score >> 12 AND bucket < ((p_score >> 18) + 1) << 6), 0)
       + coalesce((SELECT sum(players) FROM score_counts WHERE board = p_board AND period = p_period AND level = 3
                     AND bucket > p_score >> 18), 0)
$$;

-- The players with any score on the span.
CREATE FUNCTION reefpop_total(p_board text, p_period int) RETURNS bigint
LANGUAGE sql STABLE AS $$
  SELECT coalesce(sum(players), 0) FROM score_counts WHERE board = p_board AND period = p_period AND level = 3
$$;

-- The score held by position p_pos (from 0, best first) and the players above
-- that score: down the tree, at each level the bucket whose players reach past
-- p_pos. No row when p_pos is past the end.
CREATE FUNCTION reefpop_score_at(p_board text, p_period int, p_pos bigint, OUT score bigint, OUT above bigint)
LANGUAGE plpgsql STABLE AS $$
DECLARE
  lvl int;
  acc bigint := 0;
  parent bigint;
  hit boolean;
  r record;
BEGIN
  FOR lvl IN REVERSE 3..0 LOOP
    hit := false;
    FOR r IN SELECT c.bucket, sum(c.players) AS n FROM score_counts c
             WHERE c.board = p_board AND c.period = p_period AND c.level = lvl
               AND (lvl = 3 OR (c.bucket >= parent << 6 AND c.bucket < (parent + 1) << 6))
             GROUP BY c.bucket ORDER BY c.bucket DESC LOOP
      IF acc + r.n > p_pos THEN
        parent := r.bucket;
        hit := true;
        EXIT;
      END IF;
      acc := acc + r.n;
    END LOOP;
    IF NOT hit THEN
      RETURN;
    END IF;
  END LOOP;
  score := parent;
  above := acc;
  RETURN;
END $$;

-- Rebuilds a span's counts from its rows (for tools that seed rows in bulk).
CREATE FUNCTION reefpop_rebuild_counts(p_board text, p_period int) RETURNS void
LANGUAGE sql AS $$
  DELETE FROM score_counts WHERE board = p_board AND period = p_period;
  INSERT INTO score_counts (board, period, level, bucket, shard, players)
  SELECT p_board, p_period, l, s.score >> (6 * l), reefpop_shard(s.player_id, l), count(*)
  FROM scores s CROSS JOIN generate_series(0, 3) AS l
  WHERE s.board = p_board AND s.period = p_period
  GROUP BY l, s.score >> (6 * l), reefpop_shard(s.player_id, l);
$$;

-- Keeps max(best, score) for one span and the counts beside it; returns the best.
CREATE FUNCTION reefpop_keep_best(p_board text, p_period int, p_player text, p_score bigint)
RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE
  old_score bigint;
BEGIN
  INSERT INTO scores (board, period, player_id, score, reached_at)
  VALUES (p_board, p_period, p_player, p_score, now())
  ON CONFLICT (board, period, player_id) DO NOTHING;
  IF FOUND THEN
    PERFORM reefpop_move_count(p_board, p_period, p_player, NULL, p_score);
    RETURN p_score;
  END IF;
  SELECT score INTO old_score FROM scores
  WHERE board = p_board AND period = p_period AND player_id = p_player FOR UPDATE;
  IF p_score <= old_score THEN
    RETURN old_score;
  END IF;
  UPDATE scores SET score = p_score, reached_at = now()
  WHERE board = p_board AND period = p_period AND player_id = p_player;
  PERFORM reefpop_move_count(p_board, p_period, p_player, old_score, p_score);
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
