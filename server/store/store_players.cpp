// Players, their installations and tokens, link codes, sign-in.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "server/store/store_internal.h"

namespace server {

namespace {

constexpr detail::Statement kNewPlayer{"player_new", "INSERT INTO players (id, name) VALUES ($1, $2)"};
// The row gets the SHA-256 of the secret, not the secret, so a lost token cannot be rebuilt from
// the table.
constexpr detail::Statement kNewInstallation{
    "installation_new", "INSERT INTO installations (id, player_id, secret_sha256) VALUES ($1, $2, $3::bytea)"};
constexpr detail::Statement kInstallation{"installation_get",
                                          "SELECT player_id, secret_sha256 FROM installations WHERE id = $1"};
constexpr detail::Statement kRename{"player_rename", "UPDATE players SET name = $2 WHERE id = $1"};
// RETURNING 1 yields a row when the insert happened and none when the code's hash was already
// there; MakeLinkCode reads that as "draw another code".
constexpr detail::Statement kNewCode{
    "link_new",
    "INSERT INTO link_codes (code_sha256, player_id, expires_at) "
    "VALUES ($1::bytea, $2, now() + make_interval(secs => $3::int)) ON CONFLICT DO NOTHING RETURNING 1"};
// One use, and the database's clock decides expiry.
constexpr detail::Statement kUseCode{"link_use",
                                     "UPDATE link_codes SET used_at = now() WHERE code_sha256 = $1::bytea "
                                     "AND used_at IS NULL AND expires_at > now() RETURNING player_id"};
constexpr detail::Statement kPlayerName{"player_name", "SELECT name FROM players WHERE id = $1"};
// Both right-hand sides see the row as it was before the update, so the days are counted from the
// previous sign-in although last_played_at is set in the same statement. Whole days are rounded
// down: 47 hours is 169200 s, which gives 1. A first sign-in stores NULL, not 0.
constexpr detail::Statement kSignIn{
    "player_sign_in",
    "UPDATE players SET days_since_last_played = CASE WHEN last_played_at IS NULL THEN NULL "
    "ELSE floor(extract(epoch FROM now() - last_played_at) / 86400)::int END, last_played_at = now() "
    "WHERE id = $1 RETURNING name, days_since_last_played"};
// Reads the figure the last sign-in stored; it does not grow as time passes without one.
constexpr detail::Statement kDays{"player_days", "SELECT days_since_last_played FROM players WHERE id = $1"};
constexpr detail::Statement kProfiles{"player_profiles",
                                      "SELECT id, name FROM players WHERE id = ANY(string_to_array($1, ','))"};

// 1,048,576 entries. At the limit Register and RedeemLinkCode stop adding, while Authenticate
// empties the map and starts again.
constexpr size_t kCacheLimit = 1 << 20;
// In seconds. The same value sets the expiry in the database and is returned to the caller, so the
// two agree.
constexpr int kLinkCodeLifeS = 600;
// Exactly 32 characters, which MakeLinkCode relies on when it indexes with 5 bits. I, O, 0 and 1
// are left out, and CanonicalCode refuses them.
constexpr char kCodeLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

std::string RandomHex(size_t bytes) {
  const auto b = detail::RandomBytes(bytes);
  return detail::Hex(b.data(), b.size());
}

std::string DigestParam(const detail::Digest& d) { return detail::ByteaParam(d.data(), d.size()); }

// 1-32 code points of valid UTF-8, none a control character.
void CheckName(const std::string& name) {
  // Counts code points, not bytes: 32 three-byte characters pass although they take 96 bytes.
  size_t points = 0;
  for (size_t i = 0; i < name.size(); ++points) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The lead byte's top bits give the sequence length; 0 marks a byte that cannot start one,
    // such as a stray continuation byte.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > name.size()) throw std::invalid_argument("a name must be UTF-8");
    // Keeps the payload bits of the lead byte: the mask is 0x1F for 2 bytes, 0x0F for 3 and 0x07
    // for 4. For C3 A9 that leaves 3, and the next byte makes it 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(name[i + k]);
      if ((cc >> 6) != 2) throw std::invalid_argument("a name must be UTF-8");
      cp = cp << 6 | (cc & 0x3F);
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) throw std::invalid_argument("a name has no control characters");
    i += len;
  }
  if (points < 1 || points > 32) throw std::invalid_argument("a name has 1 to 32 characters");
}

bool IsHex32(std::string_view s) {
  return s.size() == 32 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// 43 characters is what 32 bytes take in base64url without padding, the form NewInstallation puts
// in a token.
bool IsSecret(std::string_view s) {
  return s.size() == 43 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

// "abcd-efgh" or "ABCDEFGH" to "ABCDEFGH"; empty when it cannot be a code.
std::string CanonicalCode(const std::string& code) {
  std::string out;
  for (char c : code) {
    if (c == '-') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // strchr also finds the string's terminating zero, so a zero byte in the input needs its own
    // test.
    if (!std::strchr(kCodeLetters, c) || c == '\0') return {};
    out.push_back(c);
  }
  return out.size() == 8 ? out : std::string();
}

}  // namespace

Store::Store(Pool& pool) : pool_(pool), cache_(std::make_shared<Cache>()) {}

// A new installation of `playerId`, inside the caller's transaction.
static Store::Installation NewInstallation(Pool::Lease& lease, const std::string& playerId, const std::string& name,
                                           detail::Digest& hash) {
  Store::Installation inst;
  inst.playerId = playerId;
  inst.installationId = RandomHex(16);
  inst.name = name;
  // 32 random bytes become 43 characters, the length Authenticate insists on.
  const std::string secret = detail::Base64Url(detail::RandomBytes(32));
  inst.token = "rp1." + inst.installationId + "." + secret;
  // The hash covers the base64url text, not the raw bytes, because Authenticate hashes the text it
  // cuts from the token. It goes back through `hash` so that the caller can cache it after its
  // commit.
  hash = detail::Sha256(secret);
  Exec(lease, kNewInstallation, {inst.installationId, playerId, DigestParam(hash)});
  return inst;
}

// Creates the player and its first installation in one transaction, so neither is stored without
// the other. The name is checked before a connection is taken.
Store::Installation Store::Register(const std::string& name) {
  CheckName(name);
  auto lease = pool_.Acquire();
  detail::Tx tx(lease);
  const std::string playerId = RandomHex(16);
  Exec(lease, kNewPlayer, {playerId, name});
  detail::Digest hash{};
  Installation inst = NewInstallation(lease, playerId, name, hash);
  tx.Commit();
  // Cached after the commit, so that the map does not vouch for an installation the database
  // failed to keep.
  std::lock_guard lock(cache_->mutex);
  if (cache_->installations.size() < kCacheLimit) cache_->installations[inst.installationId] = {playerId, hash};
  return inst;
}

// Returns the player id for a valid token. The shape is checked first, then the cache, then the
// database; malformed tokens cost no query. The mutex is not held during the query, so two threads
// may both miss and both store the same entry.
std::optional<std::string> Store::Authenticate(const std::string& token) {
  // rp1.<32 hex>.<43 base64url>
  if (token.size() != 4 + 32 + 1 + 43 || token.compare(0, 4, "rp1.") != 0 || token[36] != '.') return std::nullopt;
  const std::string id = token.substr(4, 32);
  const std::string secret = token.substr(37);
  if (!IsHex32(id) || !IsSecret(secret)) return std::nullopt;
  const detail::Digest hash = detail::Sha256(secret);
  {
    std::lock_guard lock(cache_->mutex);
    auto it = cache_->installations.find(id);
    if (it != cache_->installations.end()) {
      if (!detail::SameDigest(it->second.secretHash, hash)) return std::nullopt;
      return it->second.playerId;
    }
  }
  auto lease = pool_.Acquire();
  auto r = Exec(lease, kInstallation, {id});
  if (Rows(r) == 0) return std::nullopt;
  const auto stored = detail::Bytes(r, 0, 1);
  // The copy below fills a fixed-size digest, so a stored value of another length has to be turned
  // away first.
  if (stored.size() != hash.size()) return std::nullopt;
  detail::Digest known{};
  std::copy(stored.begin(), stored.end(), known.begin());
  const std::string playerId = Text(r, 0, 0);
  {
    std::lock_guard lock(cache_->mutex);
    if (cache_->installations.size() >= kCacheLimit) cache_->installations.clear();
    // Caches the stored hash, not the caller's, before comparing. A wrong secret for a real
    // installation therefore still leaves a correct entry; an unknown id leaves none.
    cache_->installations[id] = {playerId, known};
  }
  if (!detail::SameDigest(known, hash)) return std::nullopt;
  return playerId;
}

// False when no player has this id. Setting the name a player already has still counts as a row
// updated and returns true.
bool Store::Rename(const std::string& playerId, const std::string& name) {
  CheckName(name);
  auto lease = pool_.Acquire();
  auto r = Exec(lease, kRename, {playerId, name});
  return std::string(PQcmdTuples(r.get())) == "1";
}

Store::LinkCode Store::MakeLinkCode(const std::string& playerId) {
  std::string code;
  {
    auto lease = pool_.Acquire();
    for (bool made = false; !made;) {
      // 32 letters: 5 bits of a byte each, so every letter is equally likely.
      code.clear();
      // Each letter comes from 8 of the 256 byte values. Byte 200, for example, gives 200 & 31 =
      // 8, the letter J.
      for (uint8_t b : detail::RandomBytes(8)) code.push_back(kCodeLetters[b & 31]);
      made = Rows(Exec(lease, kNewCode,
                       {DigestParam(detail::Sha256(code)), playerId, std::to_string(kLinkCodeLifeS)})) == 1;
    }
  }
  // Runs after the block above has ended the lease's scope, and shares its call counter with the
  // keyed changes.
  detail::MaybeSweep(pool_, cache_->keyedCalls);
  return {code.substr(0, 4) + "-" + code.substr(4), kLinkCodeLifeS};
}

// Marks the code used and adds an installation to the player who made it, in one transaction: the
// code is spent only if the installation is stored. A malformed, unknown, used or expired code
// gives nullopt alike.
std::optional<Store::Installation> Store::RedeemLinkCode(const std::string& code) {
  const std::string canonical = CanonicalCode(code);
  if (canonical.empty()) return std::nullopt;
  auto lease = pool_.Acquire();
  detail::Tx tx(lease);
  auto used = Exec(lease, kUseCode, {DigestParam(detail::Sha256(canonical))});
  if (Rows(used) == 0) return std::nullopt;
  const std::string playerId = Text(used, 0, 0);
  auto named = Exec(lease, kPlayerName, {playerId});
  detail::Digest hash{};
  Installation inst = NewInstallation(lease, playerId, Rows(named) ? Text(named, 0, 0) : std::string(), hash);
  tx.Commit();
  std::lock_guard lock(cache_->mutex);
  if (cache_->installations.size() < kCacheLimit) cache_->installations[inst.installationId] = {playerId, hash};
  return inst;
}

Store::SignIn Store::SignInNow(const std::string& playerId) {
  auto lease = pool_.Acquire();
  auto r = Exec(lease, kSignIn, {playerId});
  SignIn s;
  if (Rows(r) == 0) return s;  // unknown player: empty id
  s.playerId = playerId;
  s.name = Text(r, 0, 0);
  // Left unset on a first sign-in, which keeps "never played before" apart from 0, "played less
  // than a day ago".
  if (!IsNull(r, 0, 1)) s.daysSinceLastPlayed = static_cast<int>(Int(r, 0, 1));
  return s;
}

// An unknown player and one with no earlier sign-in to count from both give nullopt.
std::optional<int> Store::DaysSinceLastPlayed(const std::string& playerId) {
  auto lease = pool_.Acquire();
  auto r = Exec(lease, kDays, {playerId});
  if (Rows(r) == 0 || IsNull(r, 0, 0)) return std::nullopt;
  return static_cast<int>(Int(r, 0, 0));
}

// Looks all ids up in one query. The result follows the order of `ids`, repeats duplicates and
// leaves out unknown ids, so it may be shorter than the input.
std::vector<Store::Profile> Store::Profiles(const std::vector<std::string>& ids) {
  std::string joined;
  for (const auto& id : ids) {
    if (id.find(',') != std::string::npos) continue;  // no player id holds one
    if (!joined.empty()) joined += ',';
    joined += id;
  }
  std::vector<Profile> out;
  if (joined.empty()) return out;
  auto lease = pool_.Acquire();
  auto r = Exec(lease, kProfiles, {joined});
  std::unordered_map<std::string, std::string> names;
  for (int i = 0; i < Rows(r); ++i) names[Text(r, i, 0)] = Text(r, i, 1);
  for (const auto& id : ids) {
    auto it = names.find(id);
    if (it != names.end()) out.push_back({id, it->second});
  }
  return out;
}

}  // namespace server
