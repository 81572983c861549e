/*
 * Implements the game's online services over HTTP, with a token account and a local cache. Reads
 * go through Request into waiting_, and Pump sends them while the transport has room; those that
 * need the token are held until Register has stored an account. Changes go through QueueChange
 * into the cache's outbox; PumpOutbox sends them singly and OnOutboxReply decides between removal
 * and a later retry. BetweenFrames must be called regularly: it polls for replies and moves both
 * queues on. SignIn comes first, as scores, saved games and link codes are refused until signedIn_
 * is set.
 */
#include "platform/online_games_services.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/file_in.h"
#include "engine/file_out.h"
#include "engine/log.h"
#include "platform/percent_encoding.h"
#include "platform/saved_games_folder.h"

namespace fs = std::filesystem;
using engine::Debug;
using json = nlohmann::json;

namespace {

// Doubled after each failure and clamped: 1000, 2000, 4000, 8000, 16000, 32000, then 60000 from
// there on. Registering and the outbox each keep a backoff of their own.
constexpr int64_t kFirstBackoffMs = 1000;
constexpr int64_t kMaxBackoffMs = 60000;
// An hour: the longest pause a Retry-After header can impose on the outbox.
constexpr int64_t kMaxRetryAfterMs = 3600 * 1000;
// What the end of the game waits, at most, for the outbox to drain.
constexpr int kExitWaitMs = 1500;

// Calendar time, for the modified time of a saved game. Waits are measured with Now instead, which
// by default does not jump when the clock is set.
int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Gives 64 lower-case digits, two for each byte: 0xa3 becomes "a3". ReadSavedGame compares this
// text with the server's character by character, so the case matters.
std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, and one more for the zero
  // EVP_EncodeBlock writes at the end: 5 bytes need 4 * 2 + 1 = 9. The resize below cuts that zero
  // off.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

// A token as the server hands them out: it goes into a header, so nothing
// but "rp1." and the characters of its ids and base64url secret.
bool ValidToken(const std::string& token) {
  // From 5 to 200 characters. With no spaces or line ends possible, the token cannot break the
  // Authorization line it is put into.
  return token.size() > 4 && token.size() <= 200 && token.rfind("rp1.", 0) == 0 &&
         std::all_of(token.begin(), token.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool Ok(const HttpReply& r) { return r.status >= 200 && r.status < 300; }
// Worth sending again later: no answer, the server's own trouble, or "not now".
bool Retryable(long status) {
  // 401 counts as retryable, so queued changes survive a token the server does not take for the
  // moment. The other 4xx answers, 408 and 429 apart, are final.
  return status == 0 || status == 401 || status == 408 || status == 429 || status >= 500;
}

// The server's error code, for a log line (never the request, never the token).
std::string ErrorOf(const HttpReply& r) {
  // With no answer there is no status to report, so the transport's own text is used. Otherwise
  // the result reads like "HTTP 400 code (field)", as far as the body has those parts.
  if (!r.answered()) return r.error;
  std::string code = "HTTP " + std::to_string(r.status);
  // The false turns exceptions off: a body that is not JSON gives a discarded value, which
  // is_object rejects. The other parses of replies rely on the same.
  json j = json::parse(r.body, nullptr, false);
  if (j.is_object() && j.contains("error") && j["error"].is_string()) code += " " + j["error"].get<std::string>();
  if (j.is_object() && j.contains("field") && j["field"].is_string())
    code += " (" + j["field"].get<std::string>() + ")";
  return code;
}

// The order matters: 408 is taken as a timeout before the 4xx test would make it BadInput. 429 is
// left out of that test and ends as InternalError, together with 5xx.
RequestStatus StatusOf(const HttpReply& r) {
  if (Ok(r)) return RequestStatus::Success;
  if (!r.answered() || r.status == 408) return RequestStatus::Timeout;
  if (r.status == 401 || r.status == 403) return RequestStatus::AuthenticationError;
  if (r.status >= 400 && r.status < 500 && r.status != 429) return RequestStatus::BadInput;
  return RequestStatus::InternalError;
}

// Presence is tested before the index, as a const object must not be asked for a missing key, and
// the type before get, which would throw on text. A number written as 3.0 is not an integer here
// and counts as absent.
std::optional<int64_t> IntField(const json& j, const char* name) {
  if (!j.is_object() || !j.contains(name) || !j[name].is_number_integer()) return std::nullopt;
  return j[name].get<int64_t>();
}

// A missing field, one of another type and an empty text all give an empty string, so callers test
// empty() and nothing else.
std::string TextField(const json& j, const char* name) {
  if (!j.is_object() || !j.contains(name) || !j[name].is_string()) return {};
  return j[name].get<std::string>();
}

// A row without a score, a rank or a player id is dropped whole. The name is not required;
// PageFromJson reads it separately.
std::optional<LeaderboardScore> RowOf(const json& j) {
  auto score = IntField(j, "score"), rank = IntField(j, "rank");
  const std::string id = TextField(j, "player_id");
  if (!score || !rank || id.empty()) return std::nullopt;
  return LeaderboardScore{id, *score, *rank, std::to_string(*score)};
}

// Missing numbers become 0. isOpen is set for listed games as well as opened ones, so a game from
// LoadSavedGames passes the isOpen tests below; ReadSavedGame still wants a cached record.
SavedGameMeta MetaOf(const json& j, const std::string& name) {
  SavedGameMeta meta;
  meta.name = name;
  meta.description = TextField(j, "description");
  meta.totalTimePlayedMs = IntField(j, "play_time_ms").value_or(0);
  meta.lastModifiedMs = IntField(j, "modified_ms").value_or(0);
  meta.isOpen = true;
  return meta;
}

}  // namespace

bool OnlineGamesServices::IsServerAddress(const std::string& text) {
  for (std::string_view scheme : {"http://", "https://"})
    if (text.size() > scheme.size() && text.compare(0, scheme.size(), scheme) == 0) return true;
  return false;
}

OnlineGamesServices::OnlineGamesServices(OnlineServicesOptions options) : options_(std::move(options)) {
  transport_ = options_.transport;
  if (!transport_) {
    CurlHttpTransport::Options curl;
    curl.baseUrl = options_.url;
    transport_ = std::make_shared<CurlHttpTransport>(curl);
  }
  // A cache that fails to open does not stop the construction; SignIn tests for it and answers
  // false.
  cache_.Open((fs::path(options_.profileDir) / kCacheFile).string());
  LoadAccount();
}

OnlineGamesServices::~OnlineGamesServices() {
  // A game that ends while this machine registers, or with changes queued,
  // gives a server that answers a moment to finish; what it did not take
  // waits for the next start.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitWaitMs);
  // reachable_ follows the last reply, so a server that did not answer then costs no wait at exit.
  while (reachable_ && cache_.open() && std::chrono::steady_clock::now() < until) {
    transport_->Poll();
    Pump();
    PumpOutbox();
    if (!registering_ && !outboxBusy_) break;  // nothing on its way (a backoff is not waited out)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  *alive_ = false;
  // From here replies that the transport still delivers find the flag through their own copy of
  // the pointer and return before they touch this object.
  const size_t left = cache_.open() ? cache_.Count() : 0;
  if (left > 0)
    Debug::Log("GamesServices : " + std::to_string(left) + " changes wait in the outbox for the next start");
}

int64_t OnlineGamesServices::Now() const {
  // A clock given in the options wins. The steady clock is the default, so setting the system's
  // date neither shortens nor stretches a backoff.
  if (options_.nowMs) return options_.nowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- the account ------------------------------------------------------------

std::optional<OnlineGamesServices::Account> OnlineGamesServices::AccountIn(const json& j) {
  // Needs a player id and a well-formed token; a missing name passes as empty. The account file
  // and the server's replies go through the same test.
  Account a{TextField(j, "player_id"), TextField(j, "name"), TextField(j, "token")};
  if (a.playerId.empty() || !ValidToken(a.token)) return std::nullopt;
  return a;
}

void OnlineGamesServices::LoadAccount() {
  const std::string file = (fs::path(options_.profileDir) / kAccountFile).string();
  engine::FileRead read = engine::ReadFileBounded(file, {.maxBytes = 4096});
  if (!read.bytes) {
    // A missing file is the usual first start and is not logged.
    if (read.fault != engine::ReadFault::Missing)
      Debug::LogWarning("GamesServices : the account file " + file + " cannot be read: " + read.why);
    return;
  }
  json j = json::parse(*read.bytes, nullptr, false);
  const auto held = AccountIn(j);
  // Without an account the members stay unset, and the next SignIn registers a new player.
  if (!held) {
    Debug::LogWarning("GamesServices : the account file " + file +
                      " holds no account; this machine registers again");
    return;
  }
  const Account a = *held;
  struct stat st{};
  // 077 masks the group's and the others' permission bits: 0644 gives 044 and goes on to chmod,
  // 0600 gives 0 and is left alone. The file holds the token, which is all that is needed to act
  // as this player.
  if (stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    // Someone widened it: take it back to the owner alone.
    chmod(file.c_str(), 0600);
    Debug::LogWarning("GamesServices : the account file " + file + " was readable by others; now by its owner only");
  }
  account_ = a;
  playerId_ = a.playerId;
  playerName_ = a.name;
}

bool OnlineGamesServices::StoreAccount(const Account& a) {
  std::error_code ec;
  fs::create_directories(options_.profileDir, ec);
  const std::string file = (fs::path(options_.profileDir) / kAccountFile).string();
  const json j = {{"player_id", a.playerId}, {"name", a.name}, {"token", a.token}};
  // The file is written first and the members are set after, so the account in memory is also the
  // one on disk. On failure the earlier account, if there was one, stays in use.
  if (auto bad = engine::WriteFileWhole(file, j.dump() + "\n", /*ownerOnly=*/true)) {
    Debug::LogError("GamesServices : the account file " + file + " cannot be written: " + *bad);
    return false;
  }
  account_ = a;
  playerId_ = a.playerId;
  playerName_ = a.name;
  return true;
}

void OnlineGamesServices::SignIn(Done done) {
  // Wraps done so that the ways out of the sign-in all answer through Post.
  auto finish = [this, done = std::move(done)](bool ok) {
    Post([ok, done] {
      if (done) done(ok);
    });
  };
  if (!cache_.open()) {
    Debug::Log("GamesServices : the offline cache cannot be opened, sign-in failed");
    finish(false);
    return;
  }
  // A known account signs in directly; registering again would ask for a second player.
  if (account_) {
    SendSignIn(std::move(finish));
    return;
  }
  Register(std::move(finish));
}

void OnlineGamesServices::Register(Done done) {
  // A second call while one is running is answered false; the first goes on undisturbed.
  if (registering_) {
    if (done) Post([done] { done(false); });
    return;
  }
  registering_ = true;
  // The name from the options comes first, then the system user's. If cleaning leaves nothing,
  // "Player" is sent.
  const std::string name =
      ServicesStore::CleanName(!options_.playerName.empty() ? options_.playerName : SystemUserName());
  HttpRequest req{"POST", "/v1/players", json{{"name", name.empty() ? "Player" : name}}.dump(), {}};
  // Sent with withToken false: this is the request that brings the token, so holding it for one
  // would block it for good.
  Request(std::move(req), [this, done = std::move(done)](const HttpReply& r) {
    registering_ = false;
    json j = json::parse(r.body, nullptr, false);
    const auto given = AccountIn(j);
    // 201 alone counts as success, and the body must also hold a usable account.
    if (r.status != 201 || !given) {
      Debug::Log("GamesServices : registering this machine failed (" + ErrorOf(r) + "); trying again later");
      // From 0 the clamp gives 1000 at the first failure. BetweenFrames makes the next attempt
      // once nextRegisterMs_ has come.
      registerBackoffMs_ = std::clamp(registerBackoffMs_ * 2, kFirstBackoffMs, kMaxBackoffMs);
      nextRegisterMs_ = Now() + registerBackoffMs_;
      // Requests held for the token are answered now rather than left waiting through the backoff.
      FailHeld();
      if (done) done(false);
      return;
    }
    nextRegisterMs_ = -1;
    registerBackoffMs_ = 0;
    if (!StoreAccount(*given)) {
      FailHeld();
      if (done) done(false);
      return;
    }
    Debug::Log("GamesServices : registered as player " + given->playerId);
    // The Request made inside also pumps the held requests, which can go now that account_ is set.
    SendSignIn(std::move(done));
  }, false);
}

// Needs the account stored already. It sets signedIn_ before the request goes out and answers true
// whatever the server says: having an account is enough to play, and the cache and the outbox
// bridge the time without a server.
void OnlineGamesServices::SendSignIn(Done done) {
  // Known here: the player plays, from the cache while the server is away.
  signedIn_ = true;
  HttpRequest req{"POST", "/v1/players/" + PercentEncode(playerId_) + "/sign-in", "{}", {}};
  Request(std::move(req), [this, done = std::move(done)](const HttpReply& r) {
    if (Ok(r)) {
      json j = json::parse(r.body, nullptr, false);
      // A reply without the field clears the value, so LoadPlayerStats does not report an old
      // count.
      if (auto days = IntField(j, "days_since_last_played")) daysSinceLastPlayed_ = static_cast<int>(*days);
      else daysSinceLastPlayed_.reset();
      const std::string name = TextField(j, "name");
      if (!name.empty()) playerName_ = name;
    } else {
      Debug::Log("GamesServices : the server did not take the sign-in (" + ErrorOf(r) +
                 "); playing from the offline cache");
    }
    if (done) done(true);
  });
}

// ---- requests ---------------------------------------------------------------------

void OnlineGamesServices::Request(HttpRequest request, Reply reply, bool withToken) {
  waiting_.push_back({std::move(request), std::move(reply), withToken});
  Pump();
}

// Answers the requests that wait for a token that is not coming yet. waiting_ is settled before
// the first callback runs, because a callback may call Request and add to it.
void OnlineGamesServices::FailHeld() {
  std::deque<Waiting> kept;
  std::vector<Reply> failed;
  for (Waiting& w : waiting_) {
    if (w.withToken && !account_) failed.push_back(std::move(w.reply));
    else kept.push_back(std::move(w));
  }
  waiting_ = std::move(kept);
  HttpReply none;
  none.error = "this machine is not registered";
  for (Reply& r : failed)
    if (r) r(none);
}

void OnlineGamesServices::Pump() {
  // The loop head has no increment: erase already returns the next element, and a held one is
  // stepped over by hand.
  for (auto it = waiting_.begin(); it != waiting_.end() && transport_->inFlight() < options_.maxInFlight;) {
    // Stepping over instead of stopping lets the registering request pass the held ones; it can
    // stand behind them in the queue while they depend on it.
    if (it->withToken && !account_) {
      ++it;  // waits for the registering
      continue;
    }
    Waiting w = std::move(*it);
    it = waiting_.erase(it);
    if (w.withToken) w.request.headers.emplace_back("Authorization", "Bearer " + account_->token);
    transport_->Send(std::move(w.request), [this, alive = alive_, reply = std::move(w.reply)](const HttpReply& r) {
      if (!*alive) return;
      // A status below 500 shows a server at work, a refusal included. The destructor reads this
      // to decide whether to wait.
      reachable_ = r.answered() && r.status < 500;
      if (reply) reply(r);
    });
  }
}

// With waitForRepliesMs at 0 this makes one pass and returns; otherwise it repeats, for up to that
// long, while requests are in flight.
void OnlineGamesServices::BetweenFrames() {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(options_.waitForRepliesMs);
  for (;;) {
    transport_->Poll();
    // nextRegisterMs_ is -1 once no retry is planned, and holds the time of the next one after a
    // failure. It is cleared before Register, which sets it again if the attempt fails.
    if (!account_ && !registering_ && nextRegisterMs_ >= 0 && Now() >= nextRegisterMs_) {
      nextRegisterMs_ = -1;
      Register([this](bool ok) {
        if (ok) Debug::Log("GamesServices : signed in as " + playerName_);
      });
    }
    PumpOutbox();
    Pump();
    // A reply may send the next request (the outbox goes one change at a
    // time): a waiting frame goes on until nothing is in flight.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (options_.waitForRepliesMs <= 0 || transport_->inFlight() == 0 || left <= 0) return;
    // Waits at most 100 ms at a time, so a due registration and the outbox are looked at again
    // during a long wait.
    transport_->Wait(static_cast<int>(std::min<int64_t>(left, 100)));
  }
}

// ---- the outbox ---------------------------------------------------------------

bool OnlineGamesServices::QueueChange(const std::string& method, const std::string& path, const std::string& body,
                                      const std::string& what) {
  OnlineCache::Change c;
  c.method = method;
  c.path = path;
  c.body = body;
  c.what = what;
  // True means that the change is on disk, not that the server has it. An attempt to send follows
  // directly; during a backoff, or behind another change, it stays queued.
  if (!cache_.Queue(std::move(c))) return false;
  PumpOutbox();
  return true;
}

void OnlineGamesServices::PumpOutbox() {
  // One change at a time keeps them in order.
  if (!account_ || outboxBusy_ || cache_.Count() == 0 || Now() < outboxNextMs_) return;
  if (transport_->inFlight() >= options_.maxInFlight) return;
  // Read but not removed: the change stays in the file until OnOutboxReply, so after a crash in
  // between it is sent again with the same key.
  std::optional<OnlineCache::Change> c = cache_.Front();
  if (!c) return;
  HttpRequest req;
  req.method = c->method;
  req.path = c->path;
  // Filled in at sending and not at queueing, so the path names the player whose token goes with
  // it. 8 is the length of "{player}".
  for (size_t at; (at = req.path.find("{player}")) != std::string::npos;) req.path.replace(at, 8, PercentEncode(playerId_));
  req.body = c->body;
  if (c->method == "PUT" && c->what == "saved game") {
    // Based on the version this machine knows now: an earlier commit's reply may have moved it on.
    const std::string name = c->path.substr(c->path.rfind('/') + 1);
    json j = json::parse(c->body, nullptr, false);
    auto kept = cache_.GetSavedGame(name);
    if (j.is_object()) {
      // 0 when this machine knows no version. Two commits queued on version 4 go out one after the
      // other: the first based on 4 and, once its reply says 5, the second based on 5.
      j["based_on"] = kept ? kept->version : 0;
      req.body = j.dump();
    }
  }
  if (c->what == "score") {
    json j = json::parse(c->body, nullptr, false);
    if (j.is_object()) {
      // The body carries the same placeholder as the paths, and is filled with the player of the
      // moment too.
      j["player_id"] = playerId_;
      req.body = j.dump();
    }
  }
  req.headers.emplace_back("Idempotency-Key", c->key);
  req.headers.emplace_back("Authorization", "Bearer " + account_->token);
  // Set before Send, so that no second change starts while this one is on its way.
  outboxBusy_ = true;
  transport_->Send(std::move(req), [this, alive = alive_, change = *c](const HttpReply& r) {
    if (!*alive) return;
    reachable_ = r.answered() && r.status < 500;
    OnOutboxReply(change, r);
  });
}

void OnlineGamesServices::OnOutboxReply(const OnlineCache::Change& change, const HttpReply& r) {
  // Cleared first: the PumpOutbox at the end would otherwise return at its opening test.
  outboxBusy_ = false;
  if (Retryable(r.status)) {
    int64_t waitMs = 0;
    const std::string after = r.Header("retry-after");
    // Retry-After may also be an HTTP date; digits alone are taken, and anything else uses the
    // backoff. Under 7 digits the largest value is 999999, so the multiplication cannot overflow.
    // 120 gives 120000 ms, and 7200 is cut to 3600000.
    if ((r.status == 429 || r.status == 503) && !after.empty() &&
        std::all_of(after.begin(), after.end(), [](unsigned char ch) { return std::isdigit(ch); }) &&
        after.size() < 7) {
      waitMs = std::min<int64_t>(std::stoll(after) * 1000, kMaxRetryAfterMs);
    } else {
      outboxBackoffMs_ = std::clamp(outboxBackoffMs_ * 2, kFirstBackoffMs, kMaxBackoffMs);
      waitMs = outboxBackoffMs_;
    }
    outboxNextMs_ = Now() + waitMs;
    cache_.CountAttempt(change.seq);
    // change.attempts is the count from before this try, so the log gets a line for the first
    // failure and not one for each retry.
    if (change.attempts == 0)
      Debug::Log("GamesServices : a queued " + change.what + " is kept for later (" + ErrorOf(r) + ")");
    return;
  }
  // A final answer, refusal included, shows the server working, so the next change need not wait.
  outboxBackoffMs_ = 0;
  outboxNextMs_ = 0;
  // A refused change is removed as well: left at the front, it would hold up those behind it for
  // good.
  cache_.Remove(change.seq);
  if (!Ok(r)) {
    Debug::LogWarning("GamesServices : the server refused a queued " + change.what + " (" + ErrorOf(r) +
                      "); it is dropped");
  } else if (change.what == "saved game" && change.method == "PUT") {
    const std::string name = change.path.substr(change.path.rfind('/') + 1);
    json j = json::parse(r.body, nullptr, false);
    // The new version is stored before the PumpOutbox below, since the next queued commit takes
    // its based_on from the cache.
    if (auto version = IntField(j, "version")) {
      OnlineCache::SavedGame kept = cache_.GetSavedGame(name).value_or(OnlineCache::SavedGame{name});
      kept.version = *version;
      cache_.SetSavedGame(kept);
    }
  }
  PumpOutbox();
}

// ---- players ---------------------------------------------------------------------

void OnlineGamesServices::LoadProfiles(const std::vector<std::string>& ids, ProfilesDone done) {
  if ((!signedIn_ && !registering_) || ids.empty()) {
    Post([done = std::move(done)] {
      if (done) done({});
    });
    return;
  }
  std::string list;
  for (size_t i = 0; i < ids.size() && i < 100; ++i) list += (i ? "," : "") + PercentEncode(ids[i]);
  Request({"GET", "/v1/profiles?ids=" + list, "", {}}, [this, ids, done = std::move(done)](const HttpReply& r) {
    std::vector<PlayerProfile> found;
    json j = json::parse(r.body, nullptr, false);
    if (Ok(r) && j.is_object() && j.contains("players") && j["players"].is_array()) {
      for (const json& p : j["players"]) {
        PlayerProfile profile{TextField(p, "player_id"), TextField(p, "name"), ""};
        if (profile.id.empty()) continue;
        cache_.SetName(profile.id, profile.name);
        found.push_back(std::move(profile));
      }
    } else {
      // Without a usable reply the cached names answer. An id with no cached name is left out, so
      // the result can be shorter than ids.
      for (const auto& id : ids)
        if (auto name = cache_.Name(id)) found.push_back({id, *name, ""});
    }
    Post([found = std::move(found), done] {
      if (done) done(found);
    });
  });
}

void OnlineGamesServices::LoadFriends(FriendsDone done) {
  // The server has no friends list.
  Post([ok = signedIn_, done = std::move(done)] {
    if (done) done(ok, {});
  });
}

void OnlineGamesServices::LoadPlayerStats(StatsDone done) {
  PlayerStats stats;
  // Answers from what the last accepted sign-in reported; nothing is asked of the server here.
  stats.code = signedIn_ ? 0 : 4;  // the service's SIGN_IN_REQUIRED
  if (signedIn_) stats.daysSinceLastPlayed = daysSinceLastPlayed_;
  Post([stats, done = std::move(done)] {
    if (done) done(stats);
  });
}

// ---- leaderboards, achievements, events ---------------------------------------------

std::vector<BoardInfo> OnlineGamesServices::Boards() const { return options_.catalogue.BoardInfos(); }

void OnlineGamesServices::SubmitScore(const std::string& boardId, int64_t score, Done done) {
  bool ok = false;
  if (signedIn_ && score >= 0 && options_.catalogue.FindBoard(boardId)) {
    // Raised here as well, so an offline page can show the new score before the server has it.
    cache_.RaiseBest(boardId, score);
    // ok reports that the score was queued; the server's own answer goes to OnOutboxReply and does
    // not reach done.
    ok = QueueChange("POST", "/v1/boards/" + PercentEncode(boardId) + "/scores",
                     json{{"player_id", "{player}"}, {"score", score}}.dump(), "score");
  }
  Post([ok, done = std::move(done)] {
    if (done) done(ok);
  });
}

void OnlineGamesServices::ShowLeaderboards() { ShowOwnLeaderboards(); }

void OnlineGamesServices::ShowLeaderboard(const std::string& boardId) { ShowOwnLeaderboard(boardId); }

void OnlineGamesServices::ShowAchievements() { ShowOwnAchievements(); }

void OnlineGamesServices::ReportAchievementProgress(const std::string& id, double progress, Done done) {
  const auto* a = options_.catalogue.FindAchievement(id);
  bool ok = false;
  // isfinite is needed because the clamp lets NaN through, and NaN cannot be converted to an int.
  if (signedIn_ && a && std::isfinite(progress)) {
    const double percent = std::clamp(progress, 0.0, 100.0);
    // As the server counts them: whole steps done, so only 100 % unlocks.
    const int steps = static_cast<int>(std::floor(percent / 100.0 * a->totalSteps));
    // With 10 steps in all, 39 % gives floor(3.9) = 3 and 99.9 % gives 9. The cache keeps the
    // higher count, so a lower report changes nothing here.
    cache_.RaiseSteps(id, steps, steps >= a->totalSteps);
    ok = QueueChange("POST", "/v1/players/{player}/achievements/" + PercentEncode(id) + "/progress",
                     json{{"percent", percent}}.dump(), "achievement");
  }
  Post([ok, done = std::move(done)] {
    if (done) done(ok);
  });
}

void OnlineGamesServices::IncrementAchievement(const std::string& id, int steps, Done done) {
  const auto* a = options_.catalogue.FindAchievement(id);
  bool ok = false;
  if (signedIn_ && a && steps > 0) {
    // Bounded before it is added, and the same bounded number goes into the request.
    steps = std::min(steps, 10000);
    // With 7 of 10 steps kept, an increment of 5 gives min(10, 12) = 10 and unlocks. The server is
    // sent the 5, not the total.
    const int now = std::min(a->totalSteps, cache_.Steps(id).value_or(std::pair{0, false}).first + steps);
    cache_.RaiseSteps(id, now, now >= a->totalSteps);
    ok = QueueChange("POST", "/v1/players/{player}/achievements/" + PercentEncode(id) + "/increment",
                     json{{"steps", steps}}.dump(), "achievement");
  }
  Post([ok, done = std::move(done)] {
    if (done) done(ok);
  });
}

void OnlineGamesServices::LoadAchievements(std::function<void(bool, const std::vector<AchievementState>&)> done) {
  if (!signedIn_) {
    Post([done = std::move(done)] {
      if (done) done(false, {});
    });
    return;
  }
  Request({"GET", "/v1/players/" + PercentEncode(playerId_) + "/achievements", "", {}},
          [this, done = std::move(done)](const HttpReply& r) {
            json j = json::parse(r.body, nullptr, false);
            if (Ok(r) && j.is_object() && j.contains("achievements") && j["achievements"].is_array()) {
              for (const json& a : j["achievements"]) {
                auto steps = IntField(a, "current_steps");
                const std::string id = TextField(a, "achievement_id");
                const bool unlocked = a.contains("unlocked") && a["unlocked"].is_boolean() && a["unlocked"].get<bool>();
                // Merged by maximum, so steps still waiting in the outbox are not lost to a lower
                // count from the server.
                if (!id.empty() && steps) cache_.RaiseSteps(id, static_cast<int>(*steps), unlocked);
              }
            }
            // The catalogue's names, with the higher of the server's and this machine's steps.
            std::vector<AchievementState> out;
            for (const auto& a : options_.catalogue.achievements) {
              // The list follows the catalogue, so other ids from the server are cached but not
              // returned. A failed request arrives here too, and answers true with the cached
              // steps.
              const auto kept = cache_.Steps(a.id).value_or(std::pair{0, false});
              out.push_back({a.id, a.name, a.description, kept.first, a.totalSteps, kept.second});
            }
            Post([out = std::move(out), done] {
              if (done) done(true, out);
            });
          });
}

// Reads fresh replies and kept pages alike; offline tells which. Fresh ones feed the name cache
// and may carry a token for the next page; kept ones take in this machine's best instead.
ScorePage OnlineGamesServices::PageFromJson(const std::string& boardId, const std::string& text, bool offline) {
  ScorePage page;
  page.boardId = boardId;
  json j = json::parse(text, nullptr, false);
  // status keeps its default on this way out, and LoadScores tests Valid() before it stores the
  // text.
  if (!j.is_object() || !j.contains("scores") || !j["scores"].is_array()) {
    Debug::LogWarning("GamesServices : a page of board " + boardId + " is not one" +
                      (offline ? " (offline cache)" : ""));
    return page;
  }
  page.status = RequestStatus::Success;
  page.offline = offline;
  const auto* board = options_.catalogue.FindBoard(boardId);
  page.title = board ? board->title : TextField(j, "title");
  page.totalRows = IntField(j, "total").value_or(0);
  // No further page is offered offline, as LoadMoreScores has no cached answer to give.
  page.nextPageToken = offline ? "" : TextField(j, "next_page_token");
  std::optional<int64_t> best;
  if (offline) best = cache_.Best(boardId);
  for (const json& row : j["scores"]) {
    if (auto s = RowOf(row)) {
      // Offline, the player's own row shows what this machine reported since.
      if (best && s->playerId == playerId_ && *best > s->value) {
        // With 900 on the kept page and a best of 1200, the row shows 1200. Its rank and its place
        // in the list stay as they were kept.
        s->value = *best;
        s->formatted = std::to_string(*best);
      }
      const std::string name = TextField(row, "name");
      if (!offline && !name.empty()) cache_.SetName(s->playerId, name);
      page.scores.push_back(std::move(*s));
    }
  }
  if (j.contains("player") && j["player"].is_object()) {
    // The player's row is a separate copy here, so it needs the same correction as the one in the
    // list.
    page.playerScore = RowOf(j["player"]);
    if (page.playerScore && best && *best > page.playerScore->value) {
      page.playerScore->value = *best;
      page.playerScore->formatted = std::to_string(*best);
    }
  }
  // LoadMoreScores is given a token and no board, so the board is remembered here.
  if (!page.nextPageToken.empty()) tokenBoards_[page.nextPageToken] = boardId;
  return page;
}

void OnlineGamesServices::LoadScores(const std::string& boardId, ScoreStart start, int rowCount, ScoresDone done) {
  // Asked while this machine registers (the first start), it waits for the token.
  const bool player = signedIn_ || registering_;
  ScorePage refused;
  refused.boardId = boardId;
  if (!player) refused.status = RequestStatus::AuthenticationError;
  else if (!options_.catalogue.FindBoard(boardId) || rowCount <= 0) refused.status = RequestStatus::BadInput;
  if (!player || !options_.catalogue.FindBoard(boardId) || rowCount <= 0) {
    Post([refused, done = std::move(done)] {
      if (done) done(refused);
    });
    return;
  }
  // startName is both the query value and part of the kept page's key, so the two starts of a
  // board do not overwrite each other.
  const std::string startName = start == ScoreStart::Top ? "top" : "player";
  const std::string path = "/v1/boards/" + PercentEncode(boardId) + "/scores?span=all&start=" + startName +
                           "&count=" + std::to_string(std::clamp(rowCount, 1, 100));
  Request({"GET", path, "", {}}, [this, boardId, startName, done = std::move(done)](const HttpReply& r) {
    ScorePage page;
    page.boardId = boardId;
    if (Ok(r)) {
      page = PageFromJson(boardId, r.body, false);
      // The raw reply is kept and parsed again when needed. One page is held for each board and
      // start, whatever rowCount was, so an offline page may have another length than asked.
      if (page.Valid()) cache_.SetPage(boardId, startName, r.body);
    } else if (auto kept = cache_.Page(boardId, startName); kept && Retryable(r.status)) {
      // Reached for retryable statuses; a definite refusal such as 404 is passed on even when a
      // page is kept.
      page = PageFromJson(boardId, *kept, true);
    } else {
      page.status = StatusOf(r);
      Debug::Log("GamesServices : the page of board " + boardId + " did not come (" + ErrorOf(r) + ")");
    }
    Post([page = std::move(page), done] {
      if (done) done(page);
    });
  });
}

void OnlineGamesServices::LoadMoreScores(const std::string& pageToken, int rowCount, ScoresDone done) {
  // The token must have come from a page read by this object; one it does not know is refused as
  // BadInput without a request.
  auto it = tokenBoards_.find(pageToken);
  if (!signedIn_ || it == tokenBoards_.end() || rowCount <= 0) {
    Post([status = signedIn_ ? RequestStatus::BadInput : RequestStatus::AuthenticationError, done = std::move(done)] {
      if (done) done(ScorePage{.status = status});
    });
    return;
  }
  const std::string boardId = it->second;
  const std::string path = "/v1/boards/" + PercentEncode(boardId) + "/scores?span=all&count=" +
                           std::to_string(std::clamp(rowCount, 1, 100)) + "&page_token=" + PercentEncode(pageToken);
  Request({"GET", path, "", {}}, [this, boardId, done = std::move(done)](const HttpReply& r) {
    ScorePage page;
    page.boardId = boardId;
    if (Ok(r)) page = PageFromJson(boardId, r.body, false);
    else page.status = StatusOf(r);
    Post([page = std::move(page), done] {
      if (done) done(page);
    });
  });
}

void OnlineGamesServices::IncrementEvent(const std::string& id, int steps) {
  // The id goes into the path below without encoding, which this character set allows: letters,
  // digits, underscore, dot and hyphen, 64 at most.
  const bool valid = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == '-';
  });
  if (!signedIn_ || steps <= 0) return;
  if (!valid) {
    Debug::LogWarning("GamesServices : an event id that the server refuses is not sent");
    return;
  }
  QueueChange("POST", "/v1/players/{player}/events/" + id + "/increment",
              json{{"steps", std::min(steps, 10000)}}.dump(), "event");
}

// ---- saved games --------------------------------------------------------------------

void OnlineGamesServices::OpenSavedGame(const std::string& name, SavedGameDone done) {
  // The name is put into the path below as it is, so it has to pass ValidName first.
  if (!signedIn_ || !SavedGamesFolder::ValidName(name)) {
    SavedGameMeta meta;
    meta.name = name;
    Post([status = signedIn_ ? RequestStatus::BadInput : RequestStatus::AuthenticationError, meta,
          done = std::move(done)] {
      if (done) done(status, meta);
    });
    return;
  }
  Request({"GET", "/v1/players/" + PercentEncode(playerId_) + "/saves/" + name, "", {}},
          [this, name, done = std::move(done)](const HttpReply& r) {
            RequestStatus status = RequestStatus::Success;
            SavedGameMeta meta;
            meta.name = name;
            // The order of the cases below matters: this machine's waiting commit, then the
            // server's heads, then 404 for a new game, then the cached record when the server is
            // away, and an error last.
            OnlineCache::SavedGame kept = cache_.GetSavedGame(name).value_or(OnlineCache::SavedGame{name});
            json j = json::parse(r.body, nullptr, false);
            if (CommitWaiting(name) && cache_.GetSavedGame(name)) {
              // This machine's own newer save is still in the outbox: the
              // server's heads are older, and must not replace it in the cache.
              meta = SavedGameMeta{name, kept.description, kept.playTimeMs, kept.modifiedMs, true};
            } else if (Ok(r) && j.is_object() && j.contains("heads") && j["heads"].is_array() &&
                       !j["heads"].empty()) {
              // The longest play time wins; the others stop being heads.
              const json* best = nullptr;
              // The comparison is strict, so among equal play times the first listed stays: 50,
              // 90, 90 gives the second head.
              for (const json& h : j["heads"])
                if (!best || IntField(h, "play_time_ms").value_or(0) > IntField(*best, "play_time_ms").value_or(0))
                  best = &h;
              meta = MetaOf(*best, name);
              const int64_t version = IntField(*best, "version").value_or(0);
              // The choice is queued and not sent directly, so it survives an exit and keeps its
              // place among the commits.
              if (j["heads"].size() > 1)
                QueueChange("POST", "/v1/players/{player}/saves/" + name + "/resolve",
                            json{{"keep", version}}.dump(), "saved game");
              // Bytes kept for another version must not be handed out for this one, so
              // ReadSavedGame will fetch them anew. With the same version they stay and save a
              // download.
              if (kept.version != version) {
                kept.hasBytes = false;
                kept.bytes.clear();
              }
              kept.version = version;
              kept.playTimeMs = meta.totalTimePlayedMs;
              kept.modifiedMs = meta.lastModifiedMs;
              kept.description = meta.description;
              cache_.SetSavedGame(kept);
              // ReadSavedGame checks downloaded bytes against this sum.
              cache_.SetValue("sha256:" + name, TextField(*best, "sha256"));
            } else if (r.status == 404) {
              meta.isOpen = true;  // a new game, made by its first commit
              // The record has version 0 and no bytes: ReadSavedGame answers it with empty bytes
              // and no request, and the first commit is based on 0.
              cache_.SetSavedGame(OnlineCache::SavedGame{name});
            } else if (Retryable(r.status) && cache_.GetSavedGame(name)) {
              meta = SavedGameMeta{name, kept.description, kept.playTimeMs, kept.modifiedMs, true};
            } else {
              status = StatusOf(r);
              // A 2xx reply without usable heads gets here too, and must not be reported as a
              // success with nothing opened.
              if (status == RequestStatus::Success) status = RequestStatus::InternalError;
              Debug::Log("GamesServices : saved game " + name + " did not open (" + ErrorOf(r) + ")");
            }
            Post([status, meta, done] {
              if (done) done(status, meta);
            });
          });
}

// The slash before the name keeps "slot1" from matching a path that ends in "myslot1". Queued
// deletes and resolves are not commits and are passed over.
bool OnlineGamesServices::CommitWaiting(const std::string& name) {
  const std::string path = "/saves/" + name;
  for (const OnlineCache::Change& c : cache_.All())
    if (c.method == "PUT" && c.path.ends_with(path)) return true;
  return false;
}

void OnlineGamesServices::ReadSavedGame(const SavedGameMeta& game, ReadDone done) {
  auto kept = cache_.GetSavedGame(game.name);
  auto reply = [this, done](RequestStatus status, std::vector<uint8_t> bytes) {
    Post([status, bytes = std::move(bytes), done] {
      if (done) done(status, bytes);
    });
  };
  // The cached record supplies the version to ask for, so a game has to be opened or committed on
  // this machine before it can be read.
  if (!signedIn_ || !game.isOpen || !kept) {
    reply(signedIn_ ? RequestStatus::BadInput : RequestStatus::AuthenticationError, {});
    return;
  }
  // Version 0 means that the server has given none yet: the bytes are those of a queued commit, or
  // empty for a new game.
  if (kept->version == 0 || kept->hasBytes) {
    reply(RequestStatus::Success, std::vector<uint8_t>(kept->bytes.begin(), kept->bytes.end()));
    return;
  }
  const std::string name = game.name;
  const int64_t version = kept->version;
  Request({"GET", "/v1/players/" + PercentEncode(playerId_) + "/saves/" + name + "/versions/" + std::to_string(version), "",
           {}},
          [this, name, version, reply](const HttpReply& r) {
            if (!Ok(r)) {
              Debug::Log("GamesServices : saved game " + name + " was not read (" + ErrorOf(r) + ")");
              reply(StatusOf(r), {});
              return;
            }
            const std::string sum = Sha256Hex(r.body);
            const std::string said = r.Header("x-content-sha256");
            const std::string listed = cache_.Value("sha256:" + name).value_or("");
            // Two sums are compared, the one in this reply's header and the one listed when the
            // game was opened. One that is absent is passed over.
            if ((!said.empty() && said != sum) || (!listed.empty() && listed != sum)) {
              Debug::LogError("GamesServices : saved game " + name + " version " + std::to_string(version) +
                              " came with bytes that do not match their SHA-256; not used");
              reply(RequestStatus::InternalError, {});
              return;
            }
            OnlineCache::SavedGame k = cache_.GetSavedGame(name).value_or(OnlineCache::SavedGame{name});
            // While the request ran, a commit's reply or another open may have moved the version
            // on. The bytes then still go to the caller, but are not cached as the newer
            // version's.
            if (k.version == version) {
              k.bytes = r.body;
              k.hasBytes = true;
              cache_.SetSavedGame(k);
            }
            reply(RequestStatus::Success, std::vector<uint8_t>(r.body.begin(), r.body.end()));
          });
}

// Success means that the save is queued on this machine; what the server says to it comes later
// and does not reach done.
void OnlineGamesServices::CommitSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes,
                                          int64_t playTimeMs, const std::string& description, SavedGameDone done) {
  RequestStatus status = RequestStatus::Success;
  // A negative play time becomes 0, and the modified time is this machine's clock.
  SavedGameMeta meta{game.name, description, std::max<int64_t>(0, playTimeMs), WallMs(), true};
  const std::string data(bytes.begin(), bytes.end());
  if (!signedIn_) {
    status = RequestStatus::AuthenticationError;
  } else if (!game.isOpen || !SavedGamesFolder::ValidName(game.name) || bytes.size() > (size_t{1} << 20) ||
             description.size() > 256) {
    // The limits are 1 << 20 = 1048576 bytes of data, measured before Base64 makes them a third
    // longer, and 256 bytes of description.
    status = RequestStatus::BadInput;
  } else {
    // based_on is filled when it is sent: the version the outbox has reached by then.
    const json body = {{"play_time_ms", meta.totalTimePlayedMs},
                       {"description", description},
                       {"data", Base64(data)},
                       {"sha256", Sha256Hex(data)}};
    // Queued before the cache is changed, so a commit that could not be kept leaves the earlier
    // save readable.
    if (!QueueChange("PUT", "/v1/players/{player}/saves/" + game.name, body.dump(), "saved game")) {
      status = RequestStatus::InternalError;
    } else {
      // The version is left as it was, since the server has not numbered the new bytes yet.
      // hasBytes lets ReadSavedGame return them meanwhile.
      OnlineCache::SavedGame kept = cache_.GetSavedGame(game.name).value_or(OnlineCache::SavedGame{game.name});
      kept.playTimeMs = meta.totalTimePlayedMs;
      kept.modifiedMs = meta.lastModifiedMs;
      kept.description = description;
      kept.bytes = data;
      kept.hasBytes = true;
      cache_.SetSavedGame(kept);
      // The sum kept until now was that of the version opened, not of the bytes just committed.
      cache_.SetValue("sha256:" + game.name, "");
    }
  }
  Post([status, meta, done = std::move(done)] {
    if (done) done(status, meta);
  });
}

void OnlineGamesServices::DeleteSavedGame(const SavedGameMeta& game) {
  if (!signedIn_ || !SavedGamesFolder::ValidName(game.name)) return;
  cache_.ForgetSavedGame(game.name);
  // Commits of this game already in the outbox go out first and the delete after them, as the
  // outbox keeps the order.
  QueueChange("DELETE", "/v1/players/{player}/saves/" + game.name, "", "saved game");
}

void OnlineGamesServices::LoadSavedGames(SavedGamesDone done) {
  if (!signedIn_) {
    Post([done = std::move(done)] {
      if (done) done(RequestStatus::AuthenticationError, {});
    });
    return;
  }
  Request({"GET", "/v1/players/" + PercentEncode(playerId_) + "/saves", "", {}}, [this, done = std::move(done)](const HttpReply& r) {
    std::vector<SavedGameMeta> games;
    json j = json::parse(r.body, nullptr, false);
    // There is no cached list to fall back on: when the request fails, the status says so and the
    // list is empty.
    const RequestStatus status = StatusOf(r);
    if (Ok(r) && j.is_object() && j.contains("saves") && j["saves"].is_array())
      for (const json& s : j["saves"]) games.push_back(MetaOf(s, TextField(s, "name")));
    Post([status, games = std::move(games), done] {
      if (done) done(status, games);
    });
  });
}

void OnlineGamesServices::ShowSavedGames(const std::string& title, int maxShown, bool allowCreate, bool allowDelete,
                                         SavedGameDone done) {
  (void)allowCreate;  // the game's picker has no entry for a new saved game
  ShowOwnPicker(signedIn_, title, maxShown, allowDelete, std::move(done));
}

// ---- linking --------------------------------------------------------------------------

void OnlineGamesServices::MakeLinkCode(LinkCodeDone done) {
  if (!signedIn_ || !account_) {
    Post([done = std::move(done)] {
      if (done) done(RequestStatus::AuthenticationError, "", 0);
    });
    return;
  }
  Request({"POST", "/v1/players/" + PercentEncode(playerId_) + "/link-codes", "{}", {}},
          [this, done = std::move(done)](const HttpReply& r) {
            json j = json::parse(r.body, nullptr, false);
            const std::string code = TextField(j, "code");
            RequestStatus status = StatusOf(r);
            // A 2xx reply without a code is no success, as the caller would have nothing to show.
            if (status == RequestStatus::Success && code.empty()) status = RequestStatus::InternalError;
            if (status != RequestStatus::Success)
              Debug::Log("GamesServices : no link code (" + ErrorOf(r) + ")");
            const int expires = static_cast<int>(IntField(j, "expires_in_s").value_or(0));
            Post([status, code, expires, done] {
              if (done) done(status, status == RequestStatus::Success ? code : "", expires);
            });
          });
}

void OnlineGamesServices::RedeemLinkCode(const std::string& code, Done done) {
  // Sent without the token, so a machine that is not registered yet can redeem a code. The reply
  // is read like a registration's.
  Request({"POST", "/v1/links", json{{"code", code}}.dump(), {}}, [this, done = std::move(done)](const HttpReply& r) {
    json j = json::parse(r.body, nullptr, false);
    const auto given = AccountIn(j);
    bool ok = r.status == 201 && given;
    if (!ok) {
      Debug::Log("GamesServices : the link code was not taken (" + ErrorOf(r) + ")");
    } else {
      // A code can lead back to the player already in use; the cache is then still right and is
      // kept.
      const bool another = given->playerId != playerId_;
      if (another) {
        // What was cached is the other player's view; the changes still queued
        // were made on this machine and go to the player it plays as now.
        cache_.ForgetPlayer();
        // These page tokens were given out to the earlier player.
        tokenBoards_.clear();
      }
      // Must come before SendSignIn, which takes the player id and the token from the members set
      // here.
      ok = StoreAccount(*given);
      if (ok && another) Debug::Log("GamesServices : this machine now plays as player " + given->playerId);
    }
    if (ok) {
      SendSignIn([done](bool signedIn) {
        if (done) done(signedIn);
      });
      return;
    }
    Post([done] {
      if (done) done(false);
    });
  }, false);
}
