/*
 * Forwards the game's sign-in, score, achievement and cloud-save requests to the platform client
 * and turns the replies into members, log lines, toasts and calls back to a waiting behaviour.
 * Update delivers the replies that are due, so a caller must not count on a result when its
 * request returns. A ranking query fills rankTop or rankUser first and then invokes the method the
 * caller named, which reads them there. Loading a saved game runs OpenSavedGame,
 * OnSavedGameOpened, LoadGameData and OnSavedGameDataRead in that order, with lastRead holding the
 * outcome. The gameMeta left by the open is what ConfirmSave commits to.
 */
#include "base/my_google.h"

#include <charconv>
#include <chrono>
#include <ctime>

#include "base/player_data.h"
#include "base/nrbf.h"
#include "base/usettings.h"
#include "base/utools.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/time.h"
#include "platform/device.h"

// Completions that only forward to the client look it up again when they run
// and capture nothing of this object. Those that fill this object's members
// hold a weak reference to it and are dropped once it is gone.

namespace {

using engine::Debug;

GamesServices& Client() { return GamesServices::Current(); }

engine::Ref<MyGoogle> Self(MyGoogle* self) { return engine::Ref<MyGoogle>(self); }

// Calls `method` on `target` when both are there. Returns false when not.
bool Call(const engine::Ref<engine::Behaviour>& target, const std::string& method) {
  engine::Behaviour* b = target.get();
  // A target that is gone or an empty method name is a normal case and stays silent; only a live
  // target that cannot take the call is logged below.
  if (!b || method.empty()) return false;
  // Targets are held as plain behaviours, so the cast finds out whether this one accepts calls by
  // name at all.
  auto* t = dynamic_cast<MessageTarget*>(b);
  if (!t || !t->SendMessage(method)) {
    Debug::LogWarning("MyGoogle : " + b->gameObject().name + " has no method " + method);
    return false;
  }
  return true;
}

// The same call with one number. The value goes to SendMessage as well, so the target has to
// accept the name together with an int64_t.
bool Call(const engine::Ref<engine::Behaviour>& target, const std::string& method, int64_t value) {
  engine::Behaviour* b = target.get();
  if (!b || method.empty()) return false;
  auto* t = dynamic_cast<MessageTarget*>(b);
  if (!t || !t->SendMessage(method, value)) {
    Debug::LogWarning("MyGoogle : " + b->gameObject().name + " has no method " + method);
    return false;
  }
  return true;
}

}  // namespace

namespace {
std::function<ToastLook(const std::string&)>& Look() {
  // Built on first use, so SetToastLook works even when it is called during static initialisation.
  static std::function<ToastLook(const std::string&)> look;
  return look;
}
}  // namespace

// Passing an empty function brings back the plain toast, because ShowToast tests for one each
// time.
void SetToastLook(std::function<ToastLook(const std::string& text)> look) { Look() = std::move(look); }

void ShowToast(const std::string& text) {
  if (!Look()) {
    Device::Current().ShowToast(text);
    return;
  }
  // The look is asked anew for each toast, so a change of language or of the open screen shows
  // from the next toast on.
  const ToastLook look = Look()(text);
  Device::Current().ShowToast(look.text, look.onTop);
}

std::string MyGoogle::PlayerID() const { return IsGpgsInitialized ? Client().LocalPlayerId() : ""; }
std::string MyGoogle::PlayerDisplayName() const { return IsGpgsInitialized ? Client().LocalPlayerName() : ""; }

void MyGoogle::Update() {
  // Without a client the minutes below are not counted either, since this return comes before
  // them.
  if (!GamesServices::Installed()) return;
  Client().DeliverDue();
  // Minutes of play, counted while the game has the focus.
  if (engine::Application::isFocused()) {
    // Unscaled time keeps the count at real pace when the game slows or stops its own clock.
    playSeconds_ += engine::Time::unscaledDeltaTime;
    if (playSeconds_ >= 60.0) {
      // Subtracting keeps the remainder: 59.99 s plus a frame of 0.02 s counts a minute and leaves
      // 0.01 s. One frame adds at most one minute; after a frame of 130 s, 70 s stay and the next
      // focused frame counts again.
      playSeconds_ -= 60.0;
      if (CloudDataHost* host = CloudDataHost::Current()) host->AddPlayMinute();
    }
  }
}

// ---- sign-in ----------------------------------------------------------------------

void MyGoogle::Init() {
  // Runs from Start and again from OpenSavedGame while signed out, so the client may be activated
  // more than once.
  if (!GamesServices::Installed()) return;
  Client().Activate();
  Client().SignIn([self = Self(this)](bool ok) {
    if (ok && self) self->CheckLastPlayed();
  });
}

// `done` may be empty. It runs before this returns when the player is already signed in, and
// otherwise when the sign-in answers, so callers must cope with both orders.
void MyGoogle::StartLogin(std::function<void(bool)> done) {
  if (Client().IsSignedIn()) {
    if (done) done(true);
    return;
  }
  Client().SignIn([done = std::move(done)](bool ok) {
    if (done) done(ok);
  });
}

// Installed() is tested first so that the client is not looked up when there is none.
bool MyGoogle::CompleteAuth() const { return GamesServices::Installed() && Client().IsSignedIn(); }

std::string MyGoogle::GetUserID() const {
  // Despite the method's name this is the player's display name, and "not logined" is an ordinary
  // return value that callers have to compare against.
  return CompleteAuth() ? Client().LocalPlayerName() : "not logined";
}

void MyGoogle::LoadUsers(const std::vector<std::string>& ids, GamesServices::ProfilesDone done) {
  if (!IsGpgsInitialized) {
    Debug::LogWarning("LoadUsers called, but Google Play Game Services has not been initialized. Ignoring call.");
    return;
  }
  Client().LoadProfiles(ids, std::move(done));
}

void MyGoogle::CheckLastPlayed() { GetPlayerStats(); }

void MyGoogle::GetPlayerStats() {
  Client().LoadPlayerStats([](const PlayerStats& stats) {
    // Codes of zero and below pass as success. The day count is optional even then, so it is
    // tested before it is read.
    if (stats.code <= 0 && stats.daysSinceLastPlayed)
      Debug::Log("It has been " + std::to_string(*stats.daysSinceLastPlayed) + " days");
  });
}

// ---- achievements and events --------------------------------------------------------

void MyGoogle::ShowAchievements() { Client().ShowAchievements(); }

void MyGoogle::AchievementReportProgress(const std::string& id, double progress) {
  Client().ReportAchievementProgress(id, progress, [](bool ok) {
    if (ok) Debug::Log("Achievement Progress Reported");
  });
}

void MyGoogle::AchievementIncrement(const std::string& id, int steps) {
  Client().IncrementAchievement(id, steps, [](bool ok) {
    if (ok) Debug::Log("Achievement Progress Incremented");
  });
}

void MyGoogle::EventIncrement(const std::string& id) { Client().IncrementEvent(id, 1); }

// ---- leaderboards -----------------------------------------------------------------------

void MyGoogle::OpenLeaderBoard() {
  if (Client().IsSignedIn()) {
    Client().ShowLeaderboards();
    return;
  }
  Client().SignIn([](bool signedIn) {
    if (signedIn) Client().ShowLeaderboards();
    else Debug::Log("MyGoogle : Auth Failed !!");
  });
}

void MyGoogle::OpenLeaderBoard(const std::string& board) {
  if (Client().IsSignedIn()) {
    Client().ShowLeaderboard(board);
    return;
  }
  // `board` is captured by value: the caller's string may be gone by the time the sign-in answers.
  Client().SignIn([board](bool signedIn) {
    if (signedIn) Client().ShowLeaderboard(board);
  });
}

void MyGoogle::SetLeaderboard(const std::string& board, int64_t score) {
  // Only a platform with a games-services client reports.
  if (!GamesServices::Installed() || !Client().Available()) return;

  if (Client().IsSignedIn()) {
    Client().SubmitScore(board, score, [board](bool ok) {
      if (ok) Debug::Log("MyGoogle : SetLeaderboard Success !! (" + board + ")");
    });
    return;
  }
  // The score waits only inside this callback. If the sign-in fails it is dropped, not kept for a
  // later attempt.
  Client().SignIn([board, score](bool signedIn) {
    if (!signedIn) {
      Debug::Log("Auth Failed !!");
      return;
    }
    Client().SubmitScore(board, score, [board](bool ok) {
      if (ok) Debug::Log("MyGoogle : Score Update Success !! (" + board + ")");
    });
  });
}

void MyGoogle::SetLeaderboardWeek(int64_t score) {
  // The one step of the routine runs at once.
  if (!UTools::CheckInternet()) return;
  const int week = UTools::MyGetWeekOfYear();
  const auto& boards = USettings::GOOGLE_LEADERBOARD_WEEK;
  // The week number is used directly as the index. In a table of 10 boards week 9 is the last one
  // accepted, while -1 and 10 are logged and not sent. The bounds must be tested before the entry
  // is read; an empty entry means that week has no board.
  if (week < 0 || static_cast<size_t>(week) >= boards.size() || boards[static_cast<size_t>(week)].empty()) {
    Debug::Log("MyGoogle : no weekly board for week " + std::to_string(week) + ", score " + std::to_string(score) +
               " not sent");
    return;
  }
  SetLeaderboard(boards[static_cast<size_t>(week)], score);
}

void MyGoogle::GetUserScore() {
  Client().LoadScores(std::string(GPGSIds::leaderboard_level), ScoreStart::PlayerCentered, 100,
                      [self = Self(this)](const ScorePage& page) {
                        if (self && page.Valid()) self->LoadUsersAndDisplay(page);
                      });
}

void MyGoogle::LoadUsersAndDisplay(const ScorePage& page) {
  const std::string name = Client().LocalPlayerName();
  const std::string myId = Client().LocalPlayerId();
  Debug::Log("User Name : " + name + ", " + (page.playerScore ? page.playerScore->formatted : ""));
  std::vector<std::string> ids;
  for (const auto& row : page.scores) {
    ids.push_back(row.playerId);
    if (row.playerId == myId)
      Debug::LogWarning("User Score : " + name + ", " + std::to_string(row.rank) + ", " + std::to_string(row.value));
  }
  // The page is copied into the callback because the reference is only good during this call.
  // Profiles are matched to rows by id, so the order in which they come back does not matter.
  Client().LoadProfiles(ids, [page](const std::vector<PlayerProfile>& profiles) {
    std::string text = "Leaderboard loading: " + page.title + " count = " + std::to_string(page.scores.size());
    for (const auto& row : page.scores) {
      const PlayerProfile* p = FindUser(profiles, row.playerId);
      text += "\n" + row.formatted + ":" + std::to_string(row.rank) + " by " +
              (p ? p->name : "**unk_" + row.playerId + "**");
    }
    Debug::Log(text);
  });
}

void MyGoogle::LoadUserScore(engine::Behaviour* target, const std::string& method, const std::string& board) {
  if (!Client().IsSignedIn()) {
    // While signed out this request only signs in and tells the progress holder. The target is not
    // called, so the caller has to ask again for the score.
    Client().SignIn([](bool ok) {
      if (!ok) return;
      if (CloudDataHost* host = CloudDataHost::Current()) host->SetLogined(true);
    });
    return;
  }
  engine::Ref<engine::Behaviour> ref(target);
  Client().LoadScores(board, ScoreStart::PlayerCentered, 100, [ref, method](const ScorePage& page) {
    if (!ref || method.empty()) return;
    if (!page.Valid() || !page.playerScore) {
      // The form without a number means "no score to report". A target therefore needs its method
      // in both forms, with and without the value, to hear both outcomes.
      Call(ref, method);
      return;
    }
    // The formatted score as a number; a text that is not one counts as 0.
    int64_t value = 0;
    const std::string& f = page.playerScore->formatted;
    std::from_chars(f.data(), f.data() + f.size(), value);
    Call(ref, method, value);
  });
}

void MyGoogle::LoadMoreScores(const std::string& pageToken) {
  Client().LoadMoreScores(pageToken, 10, [](const ScorePage&) {});
}

void MyGoogle::GetRankTop(const std::string& board, int count, engine::Behaviour* target, const std::string& method) {
  // Emptied at once, so a screen that draws before the reply sees no rows instead of those of
  // another board. After an invalid page the list stays empty and the target is not called.
  rankTop.clear();
  engine::Ref<engine::Behaviour> ref(target);
  Client().LoadScores(board, ScoreStart::Top, count, [self = Self(this), ref, method](const ScorePage& page) {
    if (!self) return;
    if (!page.Valid()) {
      Debug::Log("GetScoreTop10 : Data not Valid");
      return;
    }
    self->rankOffline = page.offline;
    std::vector<std::string> ids;
    for (const auto& row : page.scores) ids.push_back(row.playerId);
    // The rows are copied because `page` ends with the outer callback, while the profiles arrive
    // in a later step.
    Client().LoadProfiles(ids, [self, ref, method, rows = page.scores](const std::vector<PlayerProfile>& profiles) {
      if (!self) return;
      for (const auto& row : rows) {
        // A row whose profile did not come back keeps its place with a
        // placeholder name (the screen draws a placeholder picture).
        const PlayerProfile* p = FindUser(profiles, row.playerId);
        self->rankTop.emplace_back(p ? p->picture : "", static_cast<int>(row.rank), p ? p->name : "?",
                                   row.formatted);
      }
      // Call checks the target itself, so the rows are stored even when the screen that asked has
      // closed. GetUserRank differs: it stops before storing anything when its target is gone.
      Call(ref, method);
    });
  });
}

void MyGoogle::GetUserRank(const std::string& board, engine::Behaviour* target, const std::string& method) {
  engine::Ref<engine::Behaviour> ref(target);
  Client().LoadScores(board, ScoreStart::PlayerCentered, 1, [self = Self(this), ref, method](const ScorePage& page) {
    if (!self || !ref || method.empty()) return;
    if (!page.Valid()) {
      Debug::Log("GetScoreUser : Data not Valid");
      return;
    }
    // A player without an entry on a valid page still gets an answer: rankUser is built from a
    // default score and the target is called.
    const LeaderboardScore mine = page.playerScore.value_or(LeaderboardScore{});
    self->rankUser = S_Rank(Client().LocalPlayerPicture(), static_cast<int>(mine.rank), Client().LocalPlayerName(),
                            mine.formatted);
    Call(ref, method);
  });
}

void MyGoogle::GetUserScoreTest(const std::string& board) {
  Debug::Log("User Name : " + Client().LocalPlayerName());
  Client().LoadScores(board, ScoreStart::PlayerCentered, 100, [](const ScorePage& page) {
    const LeaderboardScore mine = page.playerScore.value_or(LeaderboardScore{});
    Debug::LogWarning("리더보드:" + page.title + "\n유저이름:" + Client().LocalPlayerName() +
                      "\n유저의레벨:" + mine.formatted + "\n유저의랭킹:" + std::to_string(mine.rank));
  });
}

// The result points into `profiles` and is valid only while that vector lives unchanged. The first
// match wins; null means the id is not there.
const PlayerProfile* MyGoogle::FindUser(const std::vector<PlayerProfile>& profiles, const std::string& id) {
  for (const auto& p : profiles)
    if (p.id == id) return &p;
  return nullptr;
}

void MyGoogle::LoadFriends() {
  Client().LoadFriends([](bool ok, const std::vector<PlayerProfile>& friends) {
    Debug::Log(std::string("Friends loaded OK: ") + (ok ? "True" : "False"));
    for (const auto& f : friends) Debug::Log(f.name + " is a friend");
  });
}

std::vector<uint8_t> MyGoogle::ConvertStringToByteArray(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> MyGoogle::ConvertIntToByteArray(int32_t value) {
  // Going through unsigned keeps the bit pattern of negative values, so -1 becomes four bytes of
  // 0xFF. The highest byte comes first: 258 becomes 0, 0, 1, 2.
  const auto u = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
          static_cast<uint8_t>(u)};
}

// ---- saved game -----------------------------------------------------------------------------

std::string MyGoogle::PlayTimeText(int64_t minutes) {
  // 135 minutes give 135 / 60 = 2 and 135 % 60 = 15, so "2시간 15분".
  return std::to_string(minutes / 60) + "시간 " + std::to_string(minutes % 60) + "분";
}

std::string MyGoogle::SavedGameDescription() {
  return "Saved game at " + engine::LocalTimeText(std::time(nullptr), "%Y-%m-%d %H:%M:%S");
}

void MyGoogle::OpenSavedGame(engine::Behaviour* target, const std::string& method) {
  // One waiting target is held at a time; a second call replaces the first one's target and
  // method.
  callbackTarget = engine::Ref<engine::Behaviour>(target);
  callbackMethod = method;
  if (!Client().IsSignedIn()) {
    // The open is not resumed after the sign-in that Init starts. The toast asks the player to try
    // again, and the target is not called.
    lastRead = Read::Failed;
    ShowToast("로그인 후에 다시 시도해 주세요");
    Init();
    return;
  }
  // Set before the request goes out, so the outcome written by the reply cannot be overwritten by
  // Pending.
  lastRead = Read::Pending;
  ShowToast("저장된 데이터를 확인 중입니다.\n잠시만 기다려 주세요.");
  Client().OpenSavedGame(SAVE_FILE_NAME, [self = Self(this)](RequestStatus status, const SavedGameMeta& game) {
    if (self) self->OnSavedGameOpened(status, game);
  });
}

void MyGoogle::OnSavedGameOpened(RequestStatus status, const SavedGameMeta& game) {
  if (status != RequestStatus::Success) {
    lastRead = Read::Failed;
    ShowToast("데이터 로드에 실패하였습니다.\n잠시 뒤에 다시 시도해 주세요.");
    return;
  }
  // Kept beyond this load, since ConfirmSave commits to this game and the last-saved time is read
  // from it. A failed open leaves the former value in place.
  gameMeta = game;
  // Milliseconds to whole minutes: 8,100,000 / 60,000 = 135.
  strPlayTime = PlayTimeText(game.totalTimePlayedMs / 60000);
  LoadGameData(game);
}

void MyGoogle::LoadGameData(const SavedGameMeta& game) {
  Client().ReadSavedGame(game, [self = Self(this)](RequestStatus status, const std::vector<uint8_t>& bytes) {
    if (self) self->OnSavedGameDataRead(status, bytes);
  });
}

void MyGoogle::OnSavedGameDataRead(RequestStatus status, const std::vector<uint8_t>& bytes) {
  if (status != RequestStatus::Success) {
    lastRead = Read::Failed;
    ShowToast("저장된 데이터를 불러오지 못했습니다.");
    return;
  }
  // Tested before the progress holder is touched, so a read whose target has gone cannot replace
  // the player's current progress.
  if (!callbackTarget || callbackMethod.empty()) {
    lastRead = Read::None;  // nobody waits for it, and the record is not taken
    return;
  }
  CloudDataHost* host = CloudDataHost::Current();
  if (!host) {
    lastRead = Read::Failed;
    Debug::LogError("MyGoogle : no progress holder to take the saved game");
    return;
  }
  if (!bytes.empty()) {
    // A record that does not read ends the step here, the progress untouched;
    // the player hears that the saved game could not be read.
    if (!host->SetDataFromSavedGames(bytes)) {
      lastRead = Read::Failed;
      ShowToast("저장된 데이터를 불러오지 못했습니다.");
      return;
    }
    lastRead = Read::Record;
  } else {
    // A successful read of zero bytes is a saved game without a record, not an error. The holder
    // starts over with InitPlayerData and the target is still called.
    lastRead = Read::Empty;
    host->InitPlayerData();
    ShowToast("저장된 데이타가 없습니다.");
  }
  // Reached only with lastRead at Record or Empty, already set so that the target can tell them
  // apart. The failing paths above return without calling it, so the target must not rely on being
  // called.
  Call(callbackTarget, callbackMethod);
}

void MyGoogle::ConfirmSave() {
  CloudDataHost* host = CloudDataHost::Current();
  if (!host) {
    Debug::LogError("MyGoogle : no progress holder to save");
    return;
  }
  if (!gameMeta) {
    // Nothing has been opened to commit to: open first, then save.
    Debug::LogWarning("MyGoogle : ConfirmSave before the saved game was opened; opening it first");
    // Goes straight to the client instead of through OpenSavedGame, which would go on to read the
    // stored record and apply it over the very progress about to be saved. lastRead and the
    // waiting target stay untouched too.
    Client().OpenSavedGame(SAVE_FILE_NAME, [self = Self(this)](RequestStatus status, const SavedGameMeta& game) {
      if (!self) return;
      if (status != RequestStatus::Success) {
        ShowToast("저장에 실패하였습니다.\n다시 시도해 주세요.");
        return;
      }
      self->gameMeta = game;
      self->strPlayTime = PlayTimeText(game.totalTimePlayedMs / 60000);
      // Starts over with gameMeta set, so this second pass goes on to the commit and does not open
      // again. The record is taken from the holder then, and so includes progress made while the
      // open was under way.
      self->ConfirmSave();
    });
    return;
  }
  const std::vector<uint8_t> bytes = ClassToByteArray(host->GetDataForSave());
  // Widened before multiplying: 40,000 minutes are 2,400,000,000 ms, more than a 32-bit int holds.
  SaveGame(*gameMeta, bytes, int64_t{host->TotalPlayTimeMinutes()} * 60000);
}

void MyGoogle::SaveGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs) {
  Client().CommitSavedGame(game, bytes, playTimeMs, SavedGameDescription(),
                           [self = Self(this)](RequestStatus status, const SavedGameMeta& written) {
                             if (self) self->OnSavedGameWritten(status, written);
                           });
}

void MyGoogle::OnSavedGameWritten(RequestStatus status, const SavedGameMeta& game) {
  (void)game;
  if (status == RequestStatus::Success) {
    ShowToast("성공적으로 저장되었습니다.\n기록이 반영되는데 약간의 시간이 걸립니다.");
  } else {
    ShowToast("저장에 실패하였습니다.\n다시 시도해 주세요.");
  }
}

std::time_t MyGoogle::GetLastSavedDateTime() const {
  if (!gameMeta) return std::time(nullptr);
  // Milliseconds to seconds, with the fraction dropped: 5,999 gives 5.
  return static_cast<std::time_t>(gameMeta->lastModifiedMs / 1000);
}

std::string MyGoogle::GetLastSavedDateTimeString() const {
  // Without an opened game this gives a fixed early date, while GetLastSavedDateTime gives the
  // present time. Test gameMeta first where the difference matters.
  if (!gameMeta) return "2000-01-01 00:00:00";
  return engine::LocalTimeText(GetLastSavedDateTime(), "%Y-%m-%d %H:%M:%S");
}

void MyGoogle::ShowSelectUI() {
  Client().ShowSavedGames("Select saved game", 5, false, true, [](RequestStatus, const SavedGameMeta&) {});
}

void MyGoogle::DeleteGameData(const std::string& name) {
  // Deleting takes the game's meta, which an open by name supplies. When the open fails nothing is
  // deleted, and the player is not told.
  Client().OpenSavedGame(name, [](RequestStatus status, const SavedGameMeta& game) {
    if (status == RequestStatus::Success) Client().DeleteSavedGame(game);
  });
}
