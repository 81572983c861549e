/*
 * Applies a change once per player and key, and answers repeats with the kept reply. KeyedChange
 * opens the transaction in which WithKey claims the key, runs the change and stores its reply, so
 * a throw undoes all three and leaves the key free for a retry. After the commit, keyed calls
 * count towards an occasional sweep of old rows.
 */
#include <stdexcept>

#include "server/store/store_internal.h"

namespace server::detail {

namespace {

// A concurrent request with the same key waits on this insert until the first
// commits, then finds its reply.
constexpr Statement kClaim{"idem_claim",
                           "INSERT INTO idempotency (player_id, key, kind) VALUES ($1, $2, $3) "
                           "ON CONFLICT (player_id, key) DO NOTHING RETURNING 1"};
constexpr Statement kKept{"idem_kept", "SELECT kind, reply FROM idempotency WHERE player_id = $1 AND key = $2"};
constexpr Statement kKeep{"idem_keep", "UPDATE idempotency SET reply = $3 WHERE player_id = $1 AND key = $2"};
// PostgreSQL's DELETE has no LIMIT, so the subquery picks at most 1000 rows by ctid. Once its row
// is swept, a repeated key applies its change again.
constexpr Statement kSweepKeys{"idem_sweep",
                               "DELETE FROM idempotency WHERE ctid = ANY(ARRAY(SELECT ctid FROM idempotency "
                               "WHERE created_at < now() - interval '7 days' LIMIT 1000))"};
constexpr Statement kSweepCodes{"link_sweep",
                                "DELETE FROM link_codes WHERE ctid = ANY(ARRAY(SELECT ctid FROM link_codes "
                                "WHERE expires_at < now() - interval '1 day' LIMIT 1000))"};

}  // namespace

std::string WithKey(Pool::Lease& lease, const std::string& playerId, const std::string& key, const char* kind,
                    const std::function<std::string()>& apply) {
  if (key.empty()) return apply();
  auto claimed = Exec(lease, kClaim, {playerId, key, std::string(kind)});
  if (Rows(claimed) == 0) {
    // A separate statement, so under PostgreSQL's default isolation it sees a row committed while
    // the claim waited.
    auto kept = Exec(lease, kKept, {playerId, key});
    if (Rows(kept) == 0 || IsNull(kept, 0, 1)) throw std::runtime_error("idempotency key without its reply");
    // Another kind's reply may have a different shape, so it is refused, not returned.
    if (Text(kept, 0, 0) != kind) throw std::invalid_argument("idempotency key already used for another change");
    return Text(kept, 0, 1);
  }
  std::string reply = apply();
  Exec(lease, kKeep, {playerId, key, reply});
  return reply;
}

std::string KeyedChange(Pool& pool, std::atomic<uint64_t>& calls, const std::string& playerId, const std::string& key,
                        const char* kind, const std::function<std::string(Pool::Lease&)>& apply) {
  std::string reply;
  {
    // The block returns the connection before MaybeSweep takes its own; in a pool of one, the
    // sweep would otherwise wait for this very lease. `tx` comes after `lease` so that a rollback
    // runs while the connection is still held.
    auto lease = pool.Acquire();
    Tx tx(lease);
    reply = WithKey(lease, playerId, key, kind, [&] { return apply(lease); });
    tx.Commit();
  }
  if (!key.empty()) MaybeSweep(pool, calls);
  return reply;
}

void MaybeSweep(Pool& pool, std::atomic<uint64_t>& calls) {
  // fetch_add returns the count before adding, so calls 1024, 2048 and so on sweep.
  if ((calls.fetch_add(1, std::memory_order_relaxed) & 1023) != 1023) return;
  auto lease = pool.Acquire();
  Exec(lease, kSweepKeys, {});
  Exec(lease, kSweepCodes, {});
}

}  // namespace server::detail
