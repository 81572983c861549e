// What the Store's files share: the in-memory cache of installations and the
// idempotency keys' bookkeeping. Internal to server/store/.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/store/crypto.h"
#include "server/store/db.h"
#include "server/store/store.h"

namespace server {

struct Store::Cache {
  struct Known {
    std::string playerId;
    detail::Digest secretHash;
  };
  std::mutex mutex;
  // By installation id. Installations never change their secret or player,
  // so an entry never goes stale; the map is emptied when it grows too big.
  std::unordered_map<std::string, Known> installations;
  std::atomic<uint64_t> keyedCalls{0};
};

namespace detail {

// Inside a transaction: with an empty key runs `apply`; with a key seen
// before returns the reply kept for it (applying nothing); otherwise runs
// `apply` and keeps its reply under (player, key). A key used for another
// kind of change is refused (std::invalid_argument).
std::string WithKey(Pool::Lease& lease, const std::string& playerId, const std::string& key, const char* kind,
                    const std::function<std::string()>& apply);
// One change in its own transaction under an idempotency key (see WithKey),
// then now and then a sweep; returns the reply, applied or kept.
std::string KeyedChange(Pool& pool, std::atomic<uint64_t>& calls, const std::string& playerId, const std::string& key,
                        const char* kind, const std::function<std::string(Pool::Lease&)>& apply);
// Now and then (one keyed call in 1024), drops keys older than 7 days and
// link codes long expired, a small batch at a time.
void MaybeSweep(Pool& pool, std::atomic<uint64_t>& calls);

}  // namespace detail

// What every file of the Store reads results with.
using detail::Exec;
using detail::Int;
using detail::IsNull;
using detail::Rows;
using detail::Text;

}  // namespace server
