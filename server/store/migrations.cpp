// The schema's versions (server/schema/). Each is applied once, in its own transaction, and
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

// server/schema/NNN_*.sql, in order, read into the build (migrations_sql.inc).
const Migration kMigrations[] = {
#include "migrations_sql.inc"
};

// Two statements: one naming schema_version cannot be prepared before it exists.
constexpr detail::Statement kHasVersions{"schema_version_exists", "SELECT to_regclass('schema_version') IS NOT NULL"};
constexpr detail::Statement kVersionOf{"schema_version_of", "SELECT coalesce(max(version), 0) FROM schema_version"};
constexpr detail::Statement kRecord{"schema_version_record", "INSERT INTO schema_version (version) VALUES ($1::int)"};

int VersionOn(Pool::Lease& lease) {
  if (!detail::Bool(detail::Exec(lease, kHasVersions, {}), 0, 0)) return 0;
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
