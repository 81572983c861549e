/*
 * Plays the part of an online games service with folders on this machine. The constructor settles
 * who the player is, then opens the store of scores and achievements, then the saved games folder,
 * whose default path contains the player's id. SignIn sets signedIn_, and requests for player data
 * are refused or answered empty until then. Requests to the store do their work at once and hand
 * the answer to Post, while opening, reading and listing saved games run in steps through PostJob.
 * basedOn_ links those opens and reads to later commits.
 */
#include "platform/desktop_games_services.h"

#include <SDL.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include "engine/file_in.h"
#include "engine/file_out.h"
#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

using engine::Debug;

// Wall-clock time, not a steady clock, because the values are stored and compared with those of
// later runs.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string NewPlayerId() {
  std::random_device rd;
  // Two random draws fill the upper and lower half of the seed, and the clock is mixed in so that
  // the ids still differ where random_device repeats itself.
  std::mt19937_64 gen((uint64_t{rd()} << 32) ^ rd() ^ static_cast<uint64_t>(NowMs()));
  static const char* hex = "0123456789abcdef";
  std::string id = "p";
  uint64_t bits = gen();
  // The lowest four bits come first, so bits ending in hex 3a give an id that starts "pa3". The
  // result is "p" and 16 digits.
  for (int i = 0; i < 16; ++i, bits >>= 4) id += hex[bits & 15];
  return id;
}

// Two lines in the profile folder: the player's id, then the name.
constexpr const char* kPlayerFile = "player.txt";

}  // namespace

std::string SystemUserName() {
  // An empty USER counts as unset, and so does an empty name in the password entry, so the result
  // is never empty.
  if (const char* user = std::getenv("USER"); user && *user) return user;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  return "Player";
}

// The pointer leads into boards and holds only while that vector is unchanged. Null, for an
// unknown id, becomes BadInput in MakePage.
const ServicesCatalogue::Board* ServicesCatalogue::FindBoard(const std::string& id) const {
  for (const auto& b : boards)
    if (b.id == id) return &b;
  return nullptr;
}

// Null makes reporting and incrementing answer false without touching the store.
const ServicesCatalogue::Achievement* ServicesCatalogue::FindAchievement(const std::string& id) const {
  for (const auto& a : achievements)
    if (a.id == id) return &a;
  return nullptr;
}

std::vector<BoardInfo> ServicesCatalogue::BoardInfos() const {
  std::vector<BoardInfo> out;
  for (const auto& b : boards) out.push_back({b.id, b.title});
  return out;
}


std::string DesktopGamesServices::DefaultServicesDir() {
  if (char* pref = SDL_GetPrefPath("ReefPop", "Services")) {
    // The string belongs to SDL, so it is copied before it is freed. SDL ends it in a slash; the
    // loop strips that but leaves a lone "/" standing.
    std::string dir = pref;
    SDL_free(pref);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  return "services";
}

// LoadPlayer comes first because the default save folder needs playerId_: services folder "s" and
// player "p12" give "s/saves/p12". A store that does not open does not stop construction;
// storeOpen_ keeps the result and SignIn answers false.
DesktopGamesServices::DesktopGamesServices(DesktopServicesOptions options) : options_(std::move(options)) {
  LoadPlayer();
  storeOpen_ = store_.Open(options_.servicesDir);
  folder_ = SavedGamesFolder(options_.cloudDir.empty()
                                 ? (fs::path(options_.servicesDir) / "saves" / playerId_).string()
                                 : options_.cloudDir);
}

// Runs at construction and again from SetPlayerName, so playerId_ may already be set when it
// starts. An unreadable file costs a warning, not a failure.
void DesktopGamesServices::LoadPlayer() {
  const fs::path file = fs::path(options_.profileDir) / kPlayerFile;
  std::string keptName;
  {
    engine::FileRead read = engine::ReadFileBounded(file.string());
    if (!read.bytes && read.fault != engine::ReadFault::Missing)
      Debug::LogWarning("Player file " + file.string() + " cannot be read: " + read.why);
    std::istringstream in(read.bytes.value_or(std::string()));
    std::string id;
    if (read.bytes && std::getline(in, id)) {
      // The id becomes a folder name in the save path, so a line that is not a valid name must not
      // be taken over.
      if (SavedGamesFolder::ValidName(id)) {
        playerId_ = id;
        std::getline(in, keptName);
      } else {
        Debug::LogWarning("Player file " + file.string() + " holds no player id; a new player is made");
      }
    }
  }
  // Tested on playerId_, not on the file: if the file has vanished by the time of a rename, the
  // player keeps the id and the file is written again with it.
  const bool fresh = playerId_.empty();
  if (fresh) playerId_ = NewPlayerId();
  // A name from the options wins over the one in the file, and the system's user name comes last.
  playerName_ = ServicesStore::CleanName(!options_.playerName.empty() ? options_.playerName
                          : !keptName.empty()          ? keptName
                                                       : SystemUserName());
  // The file is rewritten only for a new player or a changed name. With "Ann" in the file and
  // "Bob" in the options, it gets the same id and "Bob". The error of making the folder is dropped
  // because the write after it then fails and gives the warning.
  if (fresh || playerName_ != keptName) {
    std::error_code ec;
    fs::create_directories(options_.profileDir, ec);
    if (auto bad = engine::WriteFileWhole(file.string(), playerId_ + "\n" + playerName_ + "\n"))
      Debug::LogWarning("Player file " + file.string() + " cannot be written: " + *bad);
  }
}

// The name goes into the options so that LoadPlayer prefers it to the kept one. A name that cleans
// to nothing leaves playerName_ and the file as they are. Signed out, the store hears of the new
// name at the next SignIn.
void DesktopGamesServices::SetPlayerName(const std::string& name) {
  options_.playerName = ServicesStore::CleanName(name);
  if (options_.playerName.empty()) return;
  LoadPlayer();
  if (signedIn_) store_.TouchPlayer(playerId_, playerName_, NowMs());
}

void DesktopGamesServices::Activate() {}

void DesktopGamesServices::BetweenFrames() { store_.RetryWaiting(); }

void DesktopGamesServices::SignIn(Done done) {
  bool ok = storeOpen_;
  if (ok) {
    std::optional<int64_t> previous;
    const int64_t now = NowMs();
    // A store that is read only still knows the player; it only cannot record the visit.
    store_.TouchPlayer(playerId_, playerName_, now, &previous);
    // Whole days of 86,400,000 ms, cut off: 47 hours give 1. Without an earlier visit the member
    // keeps its value.
    if (previous) daysSinceLastPlayed_ = static_cast<int>((now - *previous) / 86'400'000);
    signedIn_ = true;
  } else {
    Debug::Log("GamesServices : the services store cannot be opened, sign-in failed");
  }
  // Here and below, done may be empty, and calling an empty std::function throws, hence the test.
  Post([ok, done = std::move(done)] {
    if (done) done(ok);
  });
}

// The answer has no status, so being signed out looks the same as finding nobody.
void DesktopGamesServices::LoadProfiles(const std::vector<std::string>& ids, ProfilesDone done) {
  std::vector<PlayerProfile> found;
  if (signedIn_)
    for (auto& [id, name] : store_.PlayerNames(ids)) found.push_back({id, name, ""});
  Post([found = std::move(found), done = std::move(done)] {
    if (done) done(found);
  });
}

void DesktopGamesServices::LoadFriends(FriendsDone done) {
  // Everyone who shares this services folder.
  std::vector<PlayerProfile> friends;
  if (signedIn_)
    for (auto& [id, name] : store_.AllPlayers())
      if (id != playerId_) friends.push_back({id, name, ""});
  // signedIn_ is copied now, so the answer describes the moment of the request even if the state
  // changes before it is delivered.
  Post([ok = signedIn_, friends = std::move(friends), done = std::move(done)] {
    if (done) done(ok, friends);
  });
}

void DesktopGamesServices::LoadPlayerStats(StatsDone done) {
  PlayerStats stats;
  stats.code = signedIn_ ? 0 : 4;  // the service's SIGN_IN_REQUIRED
  // Taken from what SignIn measured, because that call has also recorded the present visit as the
  // latest one.
  if (signedIn_) stats.daysSinceLastPlayed = daysSinceLastPlayed_;
  Post([stats, done = std::move(done)] {
    if (done) done(stats);
  });
}

void DesktopGamesServices::SubmitScore(const std::string& boardId, int64_t score, Done done) {
  // Signed out, the store is not touched. False covers that case and a refusal by the store alike.
  const bool ok = signedIn_ && store_.SubmitScore(boardId, playerId_, score);
  Post([ok, done = std::move(done)] {
    if (done) done(ok);
  });
}

void DesktopGamesServices::ShowLeaderboards() { ShowOwnLeaderboards(); }

void DesktopGamesServices::ShowLeaderboard(const std::string& boardId) { ShowOwnLeaderboard(boardId); }

void DesktopGamesServices::ShowAchievements() { ShowOwnAchievements(); }

void DesktopGamesServices::ReportAchievementProgress(const std::string& id, double progress, Done done) {
  const auto* a = options_.catalogue.FindAchievement(id);
  bool ok = false;
  // NaN would pass through the clamp, and converting it to int is undefined, so only finite
  // progress goes on.
  if (signedIn_ && a && std::isfinite(progress)) {
    // Percent to steps, rounded up so that a little progress shows as a step: with 10 steps in
    // total, 25 gives 2.5 and so 3, 100 gives 10, and -5 is clamped to 0.
    const int steps = static_cast<int>(std::ceil(std::clamp(progress, 0.0, 100.0) / 100.0 * a->totalSteps));
    ok = store_.SetAchievementSteps(playerId_, id, steps, a->totalSteps);
  }
  Post([ok, done = std::move(done)] {
    if (done) done(ok);
  });
}

// Adds to the steps already kept, where ReportAchievementProgress hands over a total. Zero or
// negative steps answer false.
void DesktopGamesServices::IncrementAchievement(const std::string& id, int steps, Done done) {
  const auto* a = options_.catalogue.FindAchievement(id);
  bool ok = false;
  if (signedIn_ && a && steps > 0) ok = store_.AddAchievementSteps(playerId_, id, steps, a->totalSteps);
  Post([ok, done = std::move(done)] {
    if (done) done(ok);
  });
}

void DesktopGamesServices::LoadAchievements(std::function<void(bool, const std::vector<AchievementState>&)> done) {
  std::vector<AchievementState> out;
  if (signedIn_)
    for (const auto& a : options_.catalogue.achievements) {
      // An achievement the store holds nothing for is listed with default values, so a signed-in
      // player gets the whole catalogue in its own order.
      const auto kept = store_.GetAchievement(playerId_, a.id).value_or(ServicesStore::Achievement{});
      out.push_back({a.id, a.name, a.description, kept.steps, a.totalSteps, kept.unlocked});
    }
  Post([ok = signedIn_, out = std::move(out), done = std::move(done)] {
    if (done) done(ok, out);
  });
}

// The order of the checks picks the status. LoadScores and LoadMoreScores leave page empty for a
// signed-out player or a bad row count too, so those cases must be ruled out before an empty page
// can mean a store failure.
ScorePage DesktopGamesServices::MakePage(const std::string& boardId, const std::optional<ServicesStore::Page>& page,
                                         int rowCount) {
  ScorePage out;
  out.boardId = boardId;
  if (!signedIn_) {
    out.status = RequestStatus::AuthenticationError;
    return out;
  }
  const ServicesCatalogue::Board* board = options_.catalogue.FindBoard(boardId);
  if (!board || rowCount <= 0) {
    out.status = RequestStatus::BadInput;
    return out;
  }
  if (!page) {
    out.status = RequestStatus::InternalError;
    return out;
  }
  out.status = RequestStatus::Success;
  out.title = board->title;
  out.totalRows = page->totalRows;
  auto convert = [](const ServicesStore::Row& r) {
    return LeaderboardScore{r.playerId, r.value, r.rank, std::to_string(r.value)};
  };
  for (const auto& r : page->rows) out.scores.push_back(convert(r));
  if (page->player) out.playerScore = convert(*page->player);
  // The token holds the next offset and the board. Offset 20 with 10 rows out of 35 gives "30:"
  // and the board id; the page at 30 has 5 rows, reaches 35 and gets no token.
  const int64_t next = page->offset + static_cast<int64_t>(page->rows.size());
  if (next < page->totalRows) out.nextPageToken = std::to_string(next) + ":" + boardId;
  return out;
}

void DesktopGamesServices::LoadScores(const std::string& boardId, ScoreStart start, int rowCount, ScoresDone done) {
  std::optional<ServicesStore::Page> page;
  // The board is not checked against the catalogue here; MakePage does that and drops the page of
  // an unknown one.
  if (signedIn_ && rowCount > 0)
    page = start == ScoreStart::Top ? store_.TopPage(boardId, 0, rowCount, playerId_)
                                    : store_.PlayerPage(boardId, rowCount, playerId_);
  Post([reply = MakePage(boardId, page, rowCount), done = std::move(done)] {
    if (done) done(reply);
  });
}

void DesktopGamesServices::LoadMoreScores(const std::string& pageToken, int rowCount, ScoresDone done) {
  // Split at the first colon, so a board id may contain colons itself: "30:a:b" is offset 30 of
  // board "a:b".
  const size_t colon = pageToken.find(':');
  int64_t offset = -1;
  std::string boardId;
  if (colon != std::string::npos) {
    try {
      // stoll throws when there is no number or it does not fit; both end as -1, the mark of a bad
      // token.
      offset = std::stoll(pageToken.substr(0, colon));
    } catch (...) {
      offset = -1;
    }
    boardId = pageToken.substr(colon + 1);
  }
  std::optional<ServicesStore::Page> page;
  if (signedIn_ && offset >= 0 && rowCount > 0) page = store_.TopPage(boardId, offset, rowCount, playerId_);
  ScorePage reply = MakePage(boardId, page, rowCount);
  // A bad token answers BadInput whatever MakePage found, even when signed out.
  if (offset < 0) reply = ScorePage{.status = RequestStatus::BadInput};
  Post([reply = std::move(reply), done = std::move(done)] {
    if (done) done(reply);
  });
}

// There is no completion here, so an event sent while signed out, or with no positive steps, is
// dropped silently.
void DesktopGamesServices::IncrementEvent(const std::string& id, int steps) {
  if (signedIn_ && steps > 0) store_.IncrementEvent(playerId_, id, steps);
}

// ---- saved games ----------------------------------------------------------------

namespace {
// isOpen is true because reading and committing refuse a game without it. Entries from
// LoadSavedGames pass through here as well and can be read without being opened first.
SavedGameMeta MetaOf(const SavedGameFile& f) {
  return SavedGameMeta{f.name, f.description, f.playedMs, f.modifiedMs, true};
}
}  // namespace

// Opening and reading go through every version of a game, checked whole, so
// they run as jobs spread over frames.
void DesktopGamesServices::OpenSavedGame(const std::string& name, SavedGameDone done) {
  RequestStatus status = RequestStatus::Success;
  if (!signedIn_) status = RequestStatus::AuthenticationError;
  else if (!SavedGamesFolder::ValidName(name)) status = RequestStatus::BadInput;
  if (status != RequestStatus::Success) {
    SavedGameMeta meta;
    meta.name = name;
    Post([status, meta, done = std::move(done)] {
      if (done) done(status, meta);
    });
    return;
  }
  // The job is shared because its progress has to survive from one step to the next, and
  // std::function needs captures it can copy. ReadSavedGame passes true as the last argument and
  // is the one that takes bytes from the result.
  auto job = std::make_shared<SavedGamesFolder::OpenJob>(folder_, name, false);
  PostJob([this, job, name, done = std::move(done)](uint64_t& budget) mutable -> std::function<void()> {
    // An empty function means the work is unfinished and needs another step; the last step returns
    // the reply to run.
    if (!job->Step(budget)) return nullptr;
    RequestStatus status = RequestStatus::Success;
    SavedGameMeta meta;
    meta.name = name;
    SavedGamesFolder::Opened& opened = job->result();
    // One readable version is enough for Success, even beside damaged ones.
    if (opened.best) meta = MetaOf(*opened.best);
    else if (opened.damaged > 0) status = RequestStatus::InternalError;  // only versions that do not read
    else meta.isOpen = true;                                            // new: made by its first commit
    return [this, status, meta, versions = std::move(opened.versions), done = std::move(done)]() mutable {
      // Recorded in the reply, not in the step, so the base of the next commit changes just when
      // the caller learns what was opened. After a failure the earlier base stays.
      if (status == RequestStatus::Success) basedOn_[meta.name] = std::move(versions);
      if (done) done(status, meta);
    };
  });
}

void DesktopGamesServices::ReadSavedGame(const SavedGameMeta& game, ReadDone done) {
  RequestStatus status = RequestStatus::Success;
  if (!signedIn_) status = RequestStatus::AuthenticationError;
  else if (!game.isOpen || !SavedGamesFolder::ValidName(game.name)) status = RequestStatus::BadInput;
  if (status != RequestStatus::Success) {
    Post([status, done = std::move(done)] {
      if (done) done(status, {});
    });
    return;
  }
  auto job = std::make_shared<SavedGamesFolder::OpenJob>(folder_, game.name, true);
  PostJob([this, job, name = game.name, done = std::move(done)](uint64_t& budget) mutable -> std::function<void()> {
    if (!job->Step(budget)) return nullptr;
    RequestStatus status = RequestStatus::Success;
    std::vector<uint8_t> bytes;
    SavedGamesFolder::Opened& opened = job->result();
    // A game with no versions at all answers Success with no bytes; damaged ones alone are an
    // error.
    if (opened.best) bytes = std::move(opened.best->bytes);
    else if (opened.damaged > 0) status = RequestStatus::InternalError;
    // What was read is what a commit after it is based on, should a commit have come in between.
    return [this, status, name, versions = std::move(opened.versions), bytes = std::move(bytes),
            done = std::move(done)]() mutable {
      if (status == RequestStatus::Success) basedOn_[name] = std::move(versions);
      if (done) done(status, bytes);
    };
  });
}

// Unlike opening and reading, the write happens before this returns, and only the answer goes
// through Post.
void DesktopGamesServices::CommitSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes,
                                           int64_t playTimeMs, const std::string& description, SavedGameDone done) {
  RequestStatus status = RequestStatus::Success;
  // A negative play time is stored as 0.
  SavedGameFile file{"", game.name, description, std::max<int64_t>(0, playTimeMs), NowMs(), bytes};
  if (!signedIn_) {
    status = RequestStatus::AuthenticationError;
  } else if (!game.isOpen || !SavedGamesFolder::ValidName(game.name)) {
    status = RequestStatus::BadInput;
  } else {
    // Based on what this client last opened or wrote of it; on nothing (a rival, kept beside the others) if neither.
    if (auto known = basedOn_.find(game.name); known != basedOn_.end()) file.basedOn = known->second;
    if (auto bad = folder_.Write(file, playerId_)) {
      Debug::LogError("Saved game " + game.name + " cannot be written in " + folder_.dir() + ": " + *bad);
      status = RequestStatus::InternalError;
    } else {
      // The new version replaces all the known ones: after opening versions a and b, a commit c is
      // based on both, and the next commit on c alone. A failed write leaves the base untouched,
      // so trying again builds on the same versions.
      basedOn_[game.name] = {file.version};
    }
  }
  Post([status, meta = MetaOf(file), done = std::move(done)] {
    if (done) done(status, meta);
  });
}

std::vector<BoardInfo> DesktopGamesServices::Boards() const { return options_.catalogue.BoardInfos(); }

// Listing leaves basedOn_ alone, so a commit to a game that was listed but neither opened, read
// nor written by this client has no base and becomes a rival.
void DesktopGamesServices::LoadSavedGames(SavedGamesDone done) {
  if (!signedIn_) {
    Post([done = std::move(done)] {
      if (done) done(RequestStatus::AuthenticationError, {});
    });
    return;
  }
  auto job = std::make_shared<SavedGamesFolder::ListJob>(folder_);
  PostJob([job, done = std::move(done)](uint64_t& budget) mutable -> std::function<void()> {
    if (!job->Step(budget)) return nullptr;
    std::vector<SavedGameMeta> games;
    for (const SavedGameFile& f : job->result()) games.push_back(MetaOf(f));
    return [games = std::move(games), done = std::move(done)] {
      if (done) done(RequestStatus::Success, games);
    };
  });
}

void DesktopGamesServices::DeleteSavedGame(const SavedGameMeta& game) {
  if (!signedIn_ || !SavedGamesFolder::ValidName(game.name)) return;
  // The base is forgotten so that a new game under the same name does not claim to follow deleted
  // versions. It goes even if the deletion fails, which is reported in the log alone.
  basedOn_.erase(game.name);
  if (!folder_.Delete(game.name)) Debug::LogError("Saved game " + game.name + " cannot be deleted from " + folder_.dir());
}

void DesktopGamesServices::ShowSavedGames(const std::string& title, int maxShown, bool allowCreate, bool allowDelete,
                                          SavedGameDone done) {
  (void)allowCreate;  // the game's picker has no entry for a new saved game
  // done is handed on whole, signed in or not; nothing here answers it.
  ShowOwnPicker(signedIn_, title, maxShown, allowDelete, std::move(done));
}
