// Saved games: versions, heads and conflicts. Only heads are stored: a commit
// based on a head replaces it in the same transaction; a commit based on
// anything else is kept beside the heads. Bytes carry their SHA-256, checked
// on every read.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "server/store/save_meta_json.h"
#include "server/store/store_internal.h"

namespace server {

namespace {

// Metas reads these columns by position, so their order must change in both places together. The
// last one is true when the name has more than one head; the window counts rows after the WHERE,
// so each query must select all heads of a name for it to be right. Being a macro, it joins the
// neighbouring string literals at compile time.
#define REEFPOP_SAVE_META                                                                              \
  "name, version, play_time_ms, description, (extract(epoch FROM modified_at) * 1000)::bigint, size, " \
  "encode(sha256, 'hex'), count(*) OVER (PARTITION BY name) > 1"

constexpr detail::Statement kHeads{"save_heads", "SELECT " REEFPOP_SAVE_META
                                                 " FROM saves WHERE player_id = $1 AND name = $2 "
                                                 "ORDER BY play_time_ms DESC, version DESC"};
// Ordering by name first keeps the heads of one saved game next to each other, which ListSaves
// needs.
constexpr detail::Statement kAll{"save_all", "SELECT " REEFPOP_SAVE_META
                                             " FROM saves WHERE player_id = $1 "
                                             "ORDER BY name, play_time_ms DESC, version DESC"};
constexpr detail::Statement kRead{"save_read",
                                  "SELECT data, sha256 FROM saves WHERE player_id = $1 AND name = $2 "
                                  "AND version = $3::bigint"};
// Gives the next version and holds the saved game's lock until the commit.
constexpr detail::Statement kNextVersion{
    "save_next_version",
    "INSERT INTO save_names AS n (player_id, name, last_version) VALUES ($1, $2, 1) "
    "ON CONFLICT (player_id, name) DO UPDATE SET last_version = n.last_version + 1 RETURNING last_version"};
// Locks the same save_names row that save_next_version updates, so commits, resolves and deletes
// of one saved game take turns. If the name was never committed there is no row, and nothing is
// locked.
constexpr detail::Statement kLock{"save_lock",
                                  "SELECT 1 FROM save_names WHERE player_id = $1 AND name = $2 FOR UPDATE"};
constexpr detail::Statement kReplace{"save_replace",
                                     "DELETE FROM saves WHERE player_id = $1 AND name = $2 AND version = $3::bigint"};
constexpr detail::Statement kCount{"save_count", "SELECT count(*) FROM saves WHERE player_id = $1 AND name = $2"};
constexpr detail::Statement kInsert{
    "save_insert",
    "INSERT INTO saves (player_id, name, version, based_on, play_time_ms, description, size, sha256, data) "
    "VALUES ($1, $2, $3::bigint, $4::bigint, $5::bigint, $6, $7::bigint, $8::bytea, $9::bytea)"};
constexpr detail::Statement kKeepOnly{"save_keep_only",
                                      "DELETE FROM saves WHERE player_id = $1 AND name = $2 AND version <> $3::bigint"};
constexpr detail::Statement kHas{"save_has",
                                 "SELECT 1 FROM saves WHERE player_id = $1 AND name = $2 AND version = $3::bigint"};
// Leaves the save_names row in place, so numbering goes on: if version 5 was the last before the
// delete, the next commit is 6 and an old number is not reused.
constexpr detail::Statement kDelete{"save_delete", "DELETE FROM saves WHERE player_id = $1 AND name = $2"};

std::vector<Store::SaveMeta> Metas(const detail::Result& r) {
  std::vector<Store::SaveMeta> out;
  for (int i = 0; i < Rows(r); ++i) {
    Store::SaveMeta m;
    m.name = Text(r, i, 0);
    m.version = Int(r, i, 1);
    m.playTimeMs = Int(r, i, 2);
    m.description = Text(r, i, 3);
    m.modifiedMs = Int(r, i, 4);
    m.size = Int(r, i, 5);
    m.sha256 = Text(r, i, 6);
    m.conflict = detail::Bool(r, i, 7);
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

// One entry for each saved game, the most recently modified first. A game with several heads is
// shown by the one with the longest play time, or the higher version on a tie; its conflict flag
// still tells that there are others.
std::vector<Store::SaveMeta> Store::ListSaves(const std::string& playerId) {
  auto lease = pool_.Acquire();
  auto all = Metas(Exec(lease, kAll, {playerId}));
  std::vector<SaveMeta> out;
  for (auto& m : all)
    if (out.empty() || out.back().name != m.name) out.push_back(std::move(m));  // the longest play time first
  std::stable_sort(out.begin(), out.end(),
                   [](const SaveMeta& a, const SaveMeta& b) { return a.modifiedMs > b.modifiedMs; });
  return out;
}

std::vector<Store::SaveMeta> Store::Heads(const std::string& playerId, const std::string& name) {
  auto lease = pool_.Acquire();
  return Metas(Exec(lease, kHeads, {playerId, name}));
}

// Replaced versions are gone, so they give NotFound. `bytes` and `sha256` are written only on Ok;
// on any other result the caller's values stay as they were.
Store::ReadResult Store::ReadVersion(const std::string& playerId, const std::string& name, int64_t version,
                                     std::vector<uint8_t>& bytes, std::string& sha256) {
  auto lease = pool_.Acquire();
  auto r = Exec(lease, kRead, {playerId, name, std::to_string(version)});
  if (Rows(r) == 0) return ReadResult::NotFound;
  std::vector<uint8_t> data = detail::Bytes(r, 0, 0);
  const std::vector<uint8_t> stored = detail::Bytes(r, 0, 1);
  const detail::Digest actual = detail::Sha256(data.data(), data.size());
  detail::Digest expected{};
  // Guards the copy below, which writes into a fixed-size digest.
  if (stored.size() != expected.size()) return ReadResult::Corrupt;
  std::copy(stored.begin(), stored.end(), expected.begin());
  if (!detail::SameDigest(actual, expected)) return ReadResult::Corrupt;
  bytes = std::move(data);
  sha256 = detail::Hex(actual);
  return ReadResult::Ok;
}

// Stores a new version. With head 3, a commit based on 3 deletes it and leaves head 4 without a
// conflict; one based on 2 deletes nothing and leaves heads 3 and 4 in conflict. A first save,
// based on 0, meets no heads and is no conflict.
Store::Commit Store::CommitSave(const std::string& playerId, const std::string& name, int64_t basedOn,
                                int64_t playTimeMs, const std::string& description, const std::vector<uint8_t>& bytes,
                                const std::string& key) {
  if (bytes.size() > kMaxSaveBytes) throw std::invalid_argument("a saved game is at most 1 MiB");
  if (basedOn < 0 || playTimeMs < 0) throw std::invalid_argument("based_on and play time are not negative");
  // Hashed and encoded before the transaction: a megabyte's work is not done
  // while the save's row is locked.
  const detail::Digest sha = detail::Sha256(bytes.data(), bytes.size());
  const std::string shaParam = detail::ByteaParam(sha.data(), sha.size());
  const std::string dataParam = detail::ByteaParam(bytes);
  const std::string reply =
      detail::KeyedChange(pool_, cache_->keyedCalls, playerId, key, "save_commit", [&](Pool::Lease& lease) {
        // Must come first: it takes the saved game's lock, so the delete, the count and the list
        // of heads below see no other commit halfway through.
        auto next = Exec(lease, kNextVersion, {playerId, name});
        const int64_t version = Int(next, 0, 0);
        auto replaced = Exec(lease, kReplace, {playerId, name, std::to_string(basedOn)});
        // Versions start at 1, so 0 means "based on nothing" and cannot replace a head.
        const bool replacedHead = basedOn > 0 && std::string(PQcmdTuples(replaced.get())) == "1";
        auto others = Exec(lease, kCount, {playerId, name});
        // Counted after the delete and before the insert, so the count holds just the heads this
        // commit did not replace. The flag is about this commit: with heads 3 and 4, one based on
        // 4 reports false although 3 remains beside it, and `heads` shows both.
        const bool conflict = !replacedHead && Int(others, 0, 0) > 0;
        Exec(lease, kInsert,
             {playerId, name, std::to_string(version), std::to_string(basedOn), std::to_string(playTimeMs), description,
              std::to_string(bytes.size()), shaParam, dataParam});
        // Read after the insert, so the list includes the new version.
        auto heads = Metas(Exec(lease, kHeads, {playerId, name}));
        return nlohmann::json{{"version", version}, {"conflict", conflict}, {"heads", MetasJson(heads)}}.dump();
      });
  // New and kept replies take the same path, so a retried commit returns its first version and the
  // heads as they were then, and stores nothing more.
  const auto j = nlohmann::json::parse(reply);
  return {j.at("version").get<int64_t>(), j.at("conflict").get<bool>(), MetasFrom(j.at("heads"))};
}

// Ends a conflict by deleting every head but `keep`: of heads 3 and 4, keeping 4 deletes 3. If
// `keep` is not a head, nothing is deleted and the result is false; with a key, that answer is
// kept too, and a retry gets it again.
bool Store::Resolve(const std::string& playerId, const std::string& name, int64_t keep, const std::string& key) {
  const std::string reply =
      detail::KeyedChange(pool_, cache_->keyedCalls, playerId, key, "save_resolve", [&](Pool::Lease& lease) {
        // Locked before the check: otherwise a commit could replace `keep` between the check and
        // the delete, and the delete would then remove the new head as well.
        Exec(lease, kLock, {playerId, name});
        if (Rows(Exec(lease, kHas, {playerId, name, std::to_string(keep)})) == 0) return std::string("false");
        Exec(lease, kKeepOnly, {playerId, name, std::to_string(keep)});
        return std::string("true");
      });
  return reply == "true";
}

// Removes all heads of the saved game. A name without saves is not an error, and the reply "{}"
// exists just so that a repeated key has something to return.
void Store::DeleteSave(const std::string& playerId, const std::string& name, const std::string& key) {
  detail::KeyedChange(pool_, cache_->keyedCalls, playerId, key, "save_delete", [&](Pool::Lease& lease) {
    Exec(lease, kLock, {playerId, name});
    Exec(lease, kDelete, {playerId, name});
    return std::string("{}");
  });
}

}  // namespace server
