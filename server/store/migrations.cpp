// The schema's versions. Each is applied once, in its own transaction, and
// recorded in schema_version; an advisory lock keeps two servers that migrate
// at once from applying one twice. The DDL is fixed text: nothing in it comes
// from input.
#include <libpq-fe.h>

#include <string>

#include "server/store/db.h"
#include "server/store/store.h"

namespace server {

namespace {

// Any number the other users of the database do not take; "reefpop" in ASCII.
constexpr const char* kLockKey = "8243116453765400";

struct Migration {
  int version;
  const char* sql;
};

const Migration kMigrations[] = {
    {1, R"SQL(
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
)SQL"},
};

constexpr detail::Statement kVersionOf{"schema_version_of",
                                       "SELECT CASE WHEN to_regclass('schema_version') IS NULL THEN 0 "
                                       "ELSE (SELECT coalesce(max(version), 0) FROM schema_version) END"};
constexpr detail::Statement kRecord{"schema_version_record",
                                    "INSERT INTO schema_version (version) VALUES ($1::int)"};

int VersionOn(Pool::Lease& lease) {
  auto r = detail::Exec(lease, kVersionOf, {});
  return static_cast<int>(detail::Int(r, 0, 0));
}

}  // namespace

int SchemaVersionWanted() { return kMigrations[std::size(kMigrations) - 1].version; }

int SchemaVersionOf(Pool& pool) {
  auto lease = pool.Acquire();
  return VersionOn(lease);
}

int Migrate(Pool& pool) {
  auto lease = pool.Acquire();
  detail::Command(lease, (std::string("SELECT pg_advisory_lock(") + kLockKey + ")").c_str());
  struct Unlock {
    Pool::Lease& lease;
    ~Unlock() {
      if (PQstatus(lease.conn()) == CONNECTION_OK)
        PQclear(PQexec(lease.conn(), (std::string("SELECT pg_advisory_unlock(") + kLockKey + ")").c_str()));
    }
  } unlock{lease};
  detail::Command(lease,
                  "CREATE TABLE IF NOT EXISTS schema_version (version int PRIMARY KEY, "
                  "applied_at timestamptz NOT NULL DEFAULT now())");
  int version = VersionOn(lease);
  if (version > SchemaVersionWanted())
    throw std::runtime_error("the database's schema (" + std::to_string(version) + ") is newer than this server's (" +
                             std::to_string(SchemaVersionWanted()) + ")");
  for (const Migration& m : kMigrations) {
    if (m.version <= version) continue;
    detail::Tx tx(lease);
    detail::Command(lease, m.sql);
    detail::Exec(lease, kRecord, {std::to_string(m.version)});
    tx.Commit();
    version = m.version;
  }
  return version;
}

}  // namespace server
