// Achievements, events and the remote configuration.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

#include "server/store/catalogue.h"
#include "server/store/store_internal.h"

namespace server {

namespace {

constexpr detail::Statement kSteps{"achievement_steps", "SELECT id, steps FROM achievements WHERE player_id = $1"};
// Steps only rise, and never past the total.
constexpr detail::Statement kRaise{
    "achievement_raise",
    "INSERT INTO achievements AS a (player_id, id, steps) VALUES ($1, $2, $3::int) "
    "ON CONFLICT (player_id, id) DO UPDATE SET steps = GREATEST(a.steps, excluded.steps) RETURNING steps"};
// The cap applies on insert and on update alike. With a total of 10, a first increment of 15
// stores 10, and 5 more on top of 8 also stores 10.
constexpr detail::Statement kAdd{
    "achievement_add",
    "INSERT INTO achievements AS a (player_id, id, steps) VALUES ($1, $2, LEAST($3::int, $4::int)) "
    "ON CONFLICT (player_id, id) DO UPDATE SET steps = LEAST($4::int, a.steps + $3::int) RETURNING steps"};
// Unlike achievement steps, the count has no upper cap here, and it is kept as a bigint.
constexpr detail::Statement kEvent{
    "event_add",
    "INSERT INTO events AS e (player_id, id, count) VALUES ($1, $2, $3::bigint) "
    "ON CONFLICT (player_id, id) DO UPDATE SET count = e.count + $3::bigint RETURNING count"};
// The table is used as a single row with id 1, which config_set creates or overwrites.
constexpr detail::Statement kConfig{"config_get", "SELECT body, etag FROM remote_config WHERE id = 1"};
constexpr detail::Statement kSetConfig{
    "config_set",
    "INSERT INTO remote_config (id, body, etag) VALUES (1, $1, $2) "
    "ON CONFLICT (id) DO UPDATE SET body = excluded.body, etag = excluded.etag, updated_at = now()"};

// Clamps to the catalogue's total, so a stored 12 against a total of 10 shows as 10 and unlocked.
// Unlocked is worked out here on each call and is not read from the database.
Store::Achievement Described(const AchievementInfo& info, int steps) {
  Store::Achievement a;
  a.id = info.id;
  a.name = info.name;
  a.description = info.description;
  a.totalSteps = info.totalSteps;
  a.currentSteps = std::clamp(steps, 0, info.totalSteps);
  a.unlocked = a.currentSteps >= a.totalSteps;
  return a;
}

}  // namespace

// Lists the whole catalogue in its own order, including achievements the player has not begun.
// Stored ids that the catalogue lacks are left out.
std::vector<Store::Achievement> Store::Achievements(const std::string& playerId) {
  auto lease = pool_.Acquire();
  auto r = Exec(lease, kSteps, {playerId});
  std::unordered_map<std::string, int> steps;
  for (int i = 0; i < Rows(r); ++i) steps[Text(r, i, 0)] = static_cast<int>(Int(r, i, 1));
  std::vector<Achievement> out;
  // operator[] supplies 0 steps for an id with no row.
  for (const auto& info : GameAchievements()) out.push_back(Described(info, steps[info.id]));
  return out;
}

// Raises the achievement to the steps that `percent` stands for, rounded down: 55 % of 10 steps is
// 5. The small epsilon matters for cases like 29 % of 100, which floating point puts just under
// 29. A report below what is stored changes nothing, and the higher stored figure is returned.
std::optional<Store::Achievement> Store::ReportProgress(const std::string& playerId, const std::string& id,
                                                        double percent, const std::string& key) {
  const AchievementInfo* info = FindAchievement(id);
  if (!info) return std::nullopt;
  // NaN and infinities are refused before the cast to int below; finite values outside 0 to 100
  // are clamped instead, so 150 counts as 100.
  if (!std::isfinite(percent)) throw std::invalid_argument("progress is a number from 0 to 100");
  // Whole steps reached; 100 % is every step (a small epsilon: 10 % of 10 is 1).
  const int steps =
      std::clamp(static_cast<int>(std::floor(std::clamp(percent, 0.0, 100.0) / 100.0 * info->totalSteps + 1e-9)), 0,
                 info->totalSteps);
  // The kept reply is just the step count. A repeated key returns the count from the first call,
  // even if the steps have risen since, and Described fills in the rest from the catalogue.
  const std::string reply =
      detail::KeyedChange(pool_, cache_->keyedCalls, playerId, key, "achievement", [&](Pool::Lease& lease) {
        auto r = Exec(lease, kRaise, {playerId, id, std::to_string(steps)});
        return std::to_string(Int(r, 0, 0));
      });
  return Described(*info, std::stoi(reply));
}

// Adds steps, so a retry without a key counts twice. The key kind is the same as in
// ReportProgress, and a key already used there returns that call's steps here.
std::optional<Store::Achievement> Store::Increment(const std::string& playerId, const std::string& id, int steps,
                                                   const std::string& key) {
  const AchievementInfo* info = FindAchievement(id);
  if (!info) return std::nullopt;
  if (steps < 1) throw std::invalid_argument("an increment is at least 1 step");
  const std::string reply =
      detail::KeyedChange(pool_, cache_->keyedCalls, playerId, key, "achievement", [&](Pool::Lease& lease) {
        auto r = Exec(lease, kAdd, {playerId, id, std::to_string(steps), std::to_string(info->totalSteps)});
        return std::to_string(Int(r, 0, 0));
      });
  return Described(*info, std::stoi(reply));
}

// Event ids are not looked up in a catalogue: a new id starts its own counter. Returns the total
// after this increment, or the total kept for a repeated key.
int64_t Store::IncrementEvent(const std::string& playerId, const std::string& id, int steps, const std::string& key) {
  if (steps < 1) throw std::invalid_argument("an increment is at least 1 step");
  const std::string reply =
      detail::KeyedChange(pool_, cache_->keyedCalls, playerId, key, "event", [&](Pool::Lease& lease) {
        auto r = Exec(lease, kEvent, {playerId, id, std::to_string(steps)});
        return std::to_string(Int(r, 0, 0));
      });
  return std::stoll(reply);
}

Store::Config Store::RemoteConfig() {
  auto lease = pool_.Acquire();
  auto r = Exec(lease, kConfig, {});
  // Before any configuration is set, the answer is an empty object with the same etag that
  // SetRemoteConfig would store for "{}".
  if (Rows(r) == 0) return {"{}", detail::Hex(detail::Sha256("{}"))};
  return {Text(r, 0, 0), Text(r, 0, 1)};
}

// The etag is the hash of the exact text, so the same body keeps its etag and a change in spacing
// alters it. Body and etag are written in one statement, so a reader gets a matching pair.
void Store::SetRemoteConfig(const std::string& body) {
  auto lease = pool_.Acquire();
  Exec(lease, kSetConfig, {body, detail::Hex(detail::Sha256(body))});
}

}  // namespace server
