/*
 * Queues the replies of games-services requests and runs them later, with two clients built on
 * that queue. Post stamps a reply with the current frame; DeliverDue, called once a frame, runs
 * those with an older stamp from the front, while DeliverAll ignores the stamps. The base class
 * also holds the game's own screens and default failures for requests a client need not support.
 * One client answers its requests with failures; the other records them and answers from members
 * that tests set. Completions may be empty, so each reply checks before calling.
 */
#include "platform/games_services.h"

#include <algorithm>
#include <utility>

#include "engine/log.h"
#include "engine/time.h"

const char* ToString(RequestStatus status) {
  switch (status) {
    case RequestStatus::Success: return "SUCCESS";
    case RequestStatus::Timeout: return "TIMEOUT";
    case RequestStatus::InternalError: return "INTERNAL_ERROR";
    case RequestStatus::AuthenticationError: return "AUTHENTICATION_ERROR";
    case RequestStatus::BadInput: return "BAD_INPUT";
  }
  // Reached only by a value outside the enumerators, such as an integer cast to the type. The
  // switch has no default, so a compiler can warn when a new status lacks a case.
  return "UNKNOWN";
}

namespace {
// A function-local static is built on first use, so screens can be installed or read even during
// static initialisation, whatever the order of the source files.
ServicesScreens& ScreensSlot() {
  static ServicesScreens screens;
  return screens;
}
}  // namespace

// Replaces the whole set: a screen left empty in the new one is gone, even if it was installed
// before.
void GamesServices::SetScreens(ServicesScreens screens) { ScreensSlot() = std::move(screens); }
const ServicesScreens& GamesServices::Screens() { return ScreensSlot(); }

void GamesServices::LoadSavedGames(SavedGamesDone done) {
  Post([done = std::move(done)] {
    if (done) done(RequestStatus::InternalError, {});
  });
}

void GamesServices::ShowOwnLeaderboards() {
  if (Screens().leaderboards) Screens().leaderboards();
  else engine::Debug::Log("GamesServices : no leaderboard screen in this run");
}

void GamesServices::ShowOwnLeaderboard(const std::string& boardId) {
  if (Screens().leaderboard) Screens().leaderboard(boardId);
  else engine::Debug::Log("GamesServices : no leaderboard screen in this run");
}

void GamesServices::ShowOwnAchievements() {
  if (Screens().achievements) Screens().achievements();
  else engine::Debug::Log("GamesServices : no achievement screen in this run");
}

void GamesServices::ShowOwnPicker(bool signedIn, const std::string& title, int maxShown, bool allowDelete,
                                  SavedGameDone done) {
  // Not signed in gives AuthenticationError, with or without a picker; signed in without a picker
  // gives InternalError and a log line. Only these failures go through the queue: otherwise `done`
  // is handed to the screen, which decides when to call it.
  if (!signedIn || !Screens().savedGames) {
    if (signedIn) engine::Debug::Log("GamesServices : no saved-game picker in this run");
    Post([status = signedIn ? RequestStatus::InternalError : RequestStatus::AuthenticationError,
          done = std::move(done)] {
      if (done) done(status, SavedGameMeta{});
    });
    return;
  }
  Screens().savedGames(title, maxShown, allowDelete, std::move(done));
}

void GamesServices::MakeLinkCode(LinkCodeDone done) {
  Post([done = std::move(done)] {
    if (done) done(RequestStatus::InternalError, "", 0);
  });
}

void GamesServices::RedeemLinkCode(const std::string&, Done done) {
  Post([done = std::move(done)] {
    if (done) done(false);
  });
}

// The stamp is the frame of the call, and DeliverDue compares it with a strict less-than: a reply
// posted in frame 100 runs in frame 101 at the earliest.
void GamesServices::Post(std::function<void()> reply) {
  pending_.push_back({engine::Time::frameCount, std::move(reply), nullptr});
}

void GamesServices::PostJob(Job job) { pending_.push_back({engine::Time::frameCount, nullptr, std::move(job)}); }

void GamesServices::DeliverDue() {
  // Runs before the queue is looked at; a reply it posts carries this frame's number and so still
  // waits for the next.
  BetweenFrames();
  const long now = engine::Time::frameCount;
  // One budget for the whole call, shared by the jobs that get a turn. If a first job takes
  // 700,000 of the 1,048,576 bytes and finishes, the next may take 348,576.
  uint64_t budget = kJobBytesPerFrame;
  // In the order posted: a job not yet done holds back the replies after it.
  // Replies posted meanwhile carry this frame and wait for the next.
  while (!pending_.empty() && pending_.front().frame < now) {
    Pending& head = pending_.front();
    if (head.job) {
      // With the budget spent, the next job waits for another frame. Plain replies ahead of it
      // have still run, since only jobs need budget.
      if (budget == 0) return;
      head.reply = head.job(budget);
      // An empty reply means the job has more to read. It stays at the front with its progress,
      // and the next frame calls it again with a full budget.
      if (!head.reply) return;
      head.job = nullptr;
    }
    // The entry leaves the queue before its reply runs, because the reply may post: push_back can
    // reallocate the vector and leave `head` dangling, and the front must already be the next
    // entry.
    Pending due = std::move(head);
    pending_.erase(pending_.begin());
    due.reply();
  }
}

void GamesServices::DeliverAll() {
  BetweenFrames();
  // Works on a detached list, so replies posted meanwhile land in `pending_` for the next call and
  // cannot disturb the loop. The clear() gives the moved-from vector a definite empty state.
  auto ready = std::move(pending_);
  pending_.clear();
  for (auto& p : ready) {
    // Each step gets a fresh full budget, and the loop ends only when the job returns a reply, so
    // a job must finish in a finite number of steps.
    for (uint64_t budget = kJobBytesPerFrame; p.job && !(p.reply = p.job(budget)); budget = kJobBytesPerFrame) {
    }
    if (p.reply) p.reply();
  }
}

// ---- no client ----------------------------------------------------------------

namespace {
void NoClient(const std::string& what) {
  engine::Debug::Log("GamesServices : no games-services client on this platform, " + what);
}
}  // namespace

void NoGamesServices::SignIn(Done done) {
  NoClient("sign-in failed");
  Post([done = std::move(done)] {
    if (done) done(false);
  });
}

void NoGamesServices::SubmitScore(const std::string& boardId, int64_t score, Done done) {
  engine::Debug::Log("GamesServices : not signed in, score " + std::to_string(score) + " for " + boardId +
                     " not submitted");
  Post([done = std::move(done)] {
    if (done) done(false);
  });
}

void NoGamesServices::ShowLeaderboards() { NoClient("no leaderboards"); }
void NoGamesServices::ShowLeaderboard(const std::string&) { NoClient("no leaderboards"); }
void NoGamesServices::ShowAchievements() { NoClient("no achievements"); }

void NoGamesServices::LoadProfiles(const std::vector<std::string>&, ProfilesDone done) {
  Post([done = std::move(done)] {
    if (done) done({});
  });
}
void NoGamesServices::LoadFriends(FriendsDone done) {
  Post([done = std::move(done)] {
    if (done) done(false, {});
  });
}
void NoGamesServices::LoadPlayerStats(StatsDone done) {
  Post([done = std::move(done)] {
    if (done) done(PlayerStats{.code = 4});  // the service's SIGN_IN_REQUIRED
  });
}
void NoGamesServices::ReportAchievementProgress(const std::string&, double, Done done) {
  Post([done = std::move(done)] {
    if (done) done(false);
  });
}
void NoGamesServices::IncrementAchievement(const std::string&, int, Done done) {
  Post([done = std::move(done)] {
    if (done) done(false);
  });
}
void NoGamesServices::LoadAchievements(std::function<void(bool, const std::vector<AchievementState>&)> done) {
  Post([done = std::move(done)] {
    if (done) done(false, {});
  });
}
void NoGamesServices::LoadScores(const std::string& boardId, ScoreStart, int, ScoresDone done) {
  // The failed page still carries the board's id, so the caller can tell which request it answers.
  // LoadMoreScores has only a token and leaves the id empty.
  Post([boardId, done = std::move(done)] {
    ScorePage page;
    page.status = RequestStatus::AuthenticationError;
    page.boardId = boardId;
    if (done) done(page);
  });
}
void NoGamesServices::LoadMoreScores(const std::string&, int, ScoresDone done) {
  Post([done = std::move(done)] {
    ScorePage page;
    page.status = RequestStatus::AuthenticationError;
    if (done) done(page);
  });
}
void NoGamesServices::OpenSavedGame(const std::string& name, SavedGameDone done) {
  Post([name, done = std::move(done)] {
    if (done) done(RequestStatus::AuthenticationError, SavedGameMeta{.name = name});
  });
}
void NoGamesServices::ReadSavedGame(const SavedGameMeta&, ReadDone done) {
  Post([done = std::move(done)] {
    if (done) done(RequestStatus::AuthenticationError, {});
  });
}
void NoGamesServices::CommitSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>&, int64_t,
                                      const std::string&, SavedGameDone done) {
  Post([game, done = std::move(done)] {
    if (done) done(RequestStatus::AuthenticationError, game);
  });
}
void NoGamesServices::ShowSavedGames(const std::string&, int, bool, bool, SavedGameDone done) {
  NoClient("no saved games");
  Post([done = std::move(done)] {
    if (done) done(RequestStatus::AuthenticationError, SavedGameMeta{});
  });
}

// ---- fake -------------------------------------------------------------------

void FakeGamesServices::SignIn(Done done) {
  ++signInRequests;
  // `signedIn` changes when the reply runs, not at the call. A score submitted right after SignIn
  // is therefore accepted, as its reply comes later in the queue. A failed sign-in leaves an
  // earlier signed-in state as it was.
  Post([this, done = std::move(done)] {
    if (signInSucceeds) signedIn = true;
    if (done) done(signInSucceeds);
  });
}

void FakeGamesServices::SubmitScore(const std::string& boardId, int64_t score, Done done) {
  // Recorded at the call, while the outcome is read at delivery: changing `submitSucceeds` or
  // `signedIn` in between changes the answer.
  submissions.push_back({boardId, score});
  // A real service refuses reports from a player who is not signed in.
  Post([this, done = std::move(done)] {
    if (done) done(signedIn && submitSucceeds);
  });
}

void FakeGamesServices::ReportAchievementProgress(const std::string& id, double progress, Done done) {
  achievementReports.emplace_back(id, progress);
  Post([this, done = std::move(done)] {
    if (done) done(signedIn && achievementSucceeds);
  });
}

void FakeGamesServices::IncrementAchievement(const std::string& id, int steps, Done done) {
  achievementIncrements.emplace_back(id, steps);
  Post([this, done = std::move(done)] {
    if (done) done(signedIn && achievementSucceeds);
  });
}

void FakeGamesServices::LoadAchievements(std::function<void(bool, const std::vector<AchievementState>&)> done) {
  Post([this, done = std::move(done)] {
    if (done) done(signedIn, {});
  });
}

void FakeGamesServices::LoadProfiles(const std::vector<std::string>& ids, ProfilesDone done) {
  profileQueries.push_back(ids);
  // Answers in the order of the ids, not of `profiles`: with a and b known, asking for a, x, a
  // gives a, a. Results must be matched by id, not by index.
  Post([this, ids, done = std::move(done)] {
    std::vector<PlayerProfile> found;
    for (const auto& id : ids)
      for (const auto& p : profiles)
        if (p.id == id) {
          found.push_back(p);
          break;
        }
    if (done) done(found);
  });
}

void FakeGamesServices::LoadFriends(FriendsDone done) {
  Post([this, done = std::move(done)] {
    if (done) done(friendsOk, friendsOk ? friends : std::vector<PlayerProfile>{});
  });
}

void FakeGamesServices::LoadPlayerStats(StatsDone done) {
  Post([this, done = std::move(done)] {
    if (done) done(stats);
  });
}

void FakeGamesServices::LoadScores(const std::string& boardId, ScoreStart start, int rowCount, ScoresDone done) {
  scoreQueries.emplace_back(boardId, rowCount);
  scoreStarts.push_back(start);
  Post([this, done = std::move(done)] {
    ScorePage reply = scoresStatus == RequestStatus::Success ? page : ScorePage{};
    // Set in both cases, because a default page says InternalError and would hide a scripted
    // Timeout. The page is returned as scripted, whatever `start` and `rowCount` ask for.
    reply.status = scoresStatus;
    if (done) done(reply);
  });
}

void FakeGamesServices::LoadMoreScores(const std::string& pageToken, int rowCount, ScoresDone done) {
  // Shares `scoreQueries` with LoadScores but adds nothing to `scoreStarts`, so after a call here
  // the indexes of the two lists no longer match.
  scoreQueries.emplace_back(pageToken, rowCount);
  Post([this, done = std::move(done)] {
    ScorePage reply = scoresStatus == RequestStatus::Success ? page : ScorePage{};
    reply.status = scoresStatus;
    if (done) done(reply);
  });
}

void FakeGamesServices::OpenSavedGame(const std::string& name, SavedGameDone done) {
  opens.push_back(name);
  Post([this, name, done = std::move(done)] {
    SavedGameMeta game = openedGame;
    game.name = name;
    // On failure the other fields of `openedGame` are still passed along; only the status and
    // `isOpen` show that it did not open.
    game.isOpen = openStatus == RequestStatus::Success;
    if (done) done(openStatus, game);
  });
}

void FakeGamesServices::ReadSavedGame(const SavedGameMeta&, ReadDone done) {
  ++reads;
  Post([this, done = std::move(done)] {
    if (done) done(readStatus, readStatus == RequestStatus::Success ? readBytes : std::vector<uint8_t>{});
  });
}

void FakeGamesServices::CommitSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes,
                                        int64_t playTimeMs, const std::string& description, SavedGameDone done) {
  commits.push_back({game.name, bytes, playTimeMs, description});
  // The reply carries the new play time and description even when `commitStatus` is a failure, so
  // callers must check the status. `readBytes` and `openedGame` stay as they were: a later read
  // does not return the committed bytes.
  Post([this, game, playTimeMs, description, done = std::move(done)] {
    SavedGameMeta written = game;
    written.totalTimePlayedMs = playTimeMs;
    written.description = description;
    if (done) done(commitStatus, written);
  });
}

void FakeGamesServices::ShowSavedGames(const std::string& title, int maxShown, bool allowCreate, bool allowDelete,
                                       SavedGameDone done) {
  pickers.push_back({title, maxShown, allowCreate, allowDelete});
  Post([done = std::move(done)] {
    if (done) done(RequestStatus::InternalError, SavedGameMeta{});  // closed without a choice
  });
}
