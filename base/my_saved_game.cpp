/*
 * Loads, saves and resets a named saved game, working on its own PlayerData record in data. Each
 * of these requests opens the game first and continues in the reply: a load replaces data with the
 * record read, a save commits data with the play time, and a reset commits a fresh record over the
 * stored one. The save-and-quit route leaves the game whether or not the write succeeds. Replies
 * hold a weak reference, since this object may be gone when they run.
 */
#include "base/my_saved_game.h"

#include "base/cloud_data.h"
#include "base/my_google.h"
#include "base/nrbf.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/time.h"

namespace {

using engine::Debug;

GamesServices& Client() { return GamesServices::Current(); }

// Stamps the log lines of the quit route, so the time spent on opening and on writing can be read
// from the log.
std::string Seconds() { return std::to_string(engine::Time::realtimeSinceStartup); }

constexpr const char* kLoadFailed = "데이터 로드에 실패하였습니다.\n잠시 뒤에 다시 시도해 주세요.";
constexpr const char* kNoData = "저장된 데이타가 없습니다.";

}  // namespace

void MySavedGame::OnSingletonAwake() { beginTime = static_cast<float>(engine::Time::realtimeSinceStartup); }

void MySavedGame::InitFirst() {
  // A default record raised to level 1. It serves as the starting state before a load and as the
  // content written by a reset.
  data = PlayerData();
  data.userLevel(1);
}

bool MySavedGame::InitWithSavedGame(const std::vector<uint8_t>& bytes) {
  // The reset comes before decoding, so after a false return data holds the fresh level 1 record
  // and not what was there before.
  InitFirst();
  std::optional<PlayerData> read = ByteArrayToClass(bytes);
  if (!read) return false;
  data = *read;
  return true;
}

void MySavedGame::ShowSelectSavedGame() {
  Client().ShowSavedGames("Select Saved Game", 5, false, true, [](RequestStatus, const SavedGameMeta&) {});
}

int64_t MySavedGame::PlayTimeMs() const {
  // The host's minutes take precedence: 125 become 7,500,000 ms, multiplied in 64 bits. Without a
  // host, this object's own count is scaled by 1000.
  if (CloudDataHost* host = CloudDataHost::Current()) return int64_t{host->TotalPlayTimeMinutes()} * 60000;
  return GetTotalPlayTime() * 1000;
}

void MySavedGame::OpenForLoad(const std::string& name) {
  Debug::Log("Start OpenForLoad");
  Client().OpenSavedGame(name, [self = engine::Ref<MySavedGame>(this)](RequestStatus status, const SavedGameMeta& game) {
    // Has to come before the general failure test, which would otherwise report this status as a
    // failed load instead of as no data.
    if (status == RequestStatus::BadInput) {
      ShowToast(kNoData);
      return;
    }
    if (status != RequestStatus::Success) {
      ShowToast(kLoadFailed);
      return;
    }
    Debug::Log("Saved Game Open Success !! Start Load.");
    Client().ReadSavedGame(game, [self](RequestStatus read, const std::vector<uint8_t>& bytes) {
      if (read != RequestStatus::Success) {
        ShowToast(kLoadFailed);
        return;
      }
      // Caught before decoding, so an empty game is reported as no data and data keeps its present
      // content.
      if (bytes.empty()) {
        ShowToast(kNoData);
        return;
      }
      // The record read is kept as the one this object writes next.
      if (self && !self->InitWithSavedGame(bytes)) ShowToast(kLoadFailed);
    });
  });
}

void MySavedGame::OpenForSave(const std::string& name) {
  Debug::Log("Start OpenForSave");
  // A signed-out player gets neither a sign-in nor a toast; the request just ends.
  if (!Client().IsSignedIn()) return;
  Client().OpenSavedGame(name, [self = engine::Ref<MySavedGame>(this)](RequestStatus status, const SavedGameMeta& game) {
    if (status != RequestStatus::Success) {
      Debug::Log("Open Fail For Save !!");
      return;
    }
    // The record is serialized when the open replies, so changes made to data since the request
    // are included.
    if (self) self->SaveGame(game, ClassToByteArray(self->data), self->PlayTimeMs());
  });
}

void MySavedGame::OpenForDelete(const std::string& name) {
  if (!Client().IsSignedIn()) return;
  Client().OpenSavedGame(name, [self = engine::Ref<MySavedGame>(this)](RequestStatus status, const SavedGameMeta& game) {
    if (status != RequestStatus::Success) {
      Debug::Log("Open Fail For Save !!");
      return;
    }
    if (!self) return;
    // Resets the local record as well, then writes it over the stored game with a fixed play time
    // of 100,000 ms in place of the counted one.
    self->InitFirst();
    self->DeleteSavedGame(game, ClassToByteArray(self->data), 100 * 1000);
  });
}

void MySavedGame::OpenForSaveAndQuit(const std::string& name) {
  // With no sign-in there is nothing to wait for, so the game quits at once.
  if (!Client().IsSignedIn()) {
    engine::Application::Quit();
    return;
  }
  Client().OpenSavedGame(name, [self = engine::Ref<MySavedGame>(this)](RequestStatus status, const SavedGameMeta& game) {
    // A failed open or a destroyed object must still quit, or the player would be left in a game
    // that was asked to close.
    if (status != RequestStatus::Success || !self) {
      engine::Application::Quit();
      Debug::Log("SaveWithState : OnSavedGameOpenedForSaveAndQuit : Quit : " + Seconds());
      return;
    }
    Debug::Log("Save Game Call And Quit!!");
    Debug::Log("SaveWithState : OnSavedGameOpenedForSaveAndQuit : " + Seconds());
    self->SaveGameForQuit(game, ClassToByteArray(self->data), self->PlayTimeMs());
  });
  // Reached once the request is made; the game keeps running until the replies come, which
  // MyGoogle::Update lets the client deliver.
  Debug::Log("SaveWithState : OpenForSaveAndQuit : " + Seconds());
}

void MySavedGame::SaveGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs) {
  // The reply captures nothing of this object, so the player hears the outcome even if it is
  // destroyed meanwhile.
  Client().CommitSavedGame(game, bytes, playTimeMs, MyGoogle::SavedGameDescription(),
                           [](RequestStatus status, const SavedGameMeta&) {
                             ShowToast(status == RequestStatus::Success ? "서버에 안전하게 저장되었습니다."
                                                                        : "저장에 실패하였습니다. 잠시 뒤에 다시 시도해 주세요.");
                           });
}

void MySavedGame::SaveGameForQuit(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs) {
  Client().CommitSavedGame(game, bytes, playTimeMs, MyGoogle::SavedGameDescription(),
                           [](RequestStatus status, const SavedGameMeta&) {
                             Debug::Log(std::string("SaveWithState : OnSavedGameWrittenQuit : ") +
                                        (status == RequestStatus::Success ? "Success : " : "Fail : ") + Seconds());
                             // Quitting from the reply, not right after the request, gives the
                             // write time to be answered. A failed write quits too.
                             engine::Application::Quit();
                           });
  Debug::Log("SaveWithState : SaveGameForQuit : " + Seconds());
}

void MySavedGame::DeleteSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs) {
  // The same commit as in SaveGame; what makes it a reset is the fresh record passed in by
  // OpenForDelete, and the toasts say so.
  Client().CommitSavedGame(game, bytes, playTimeMs, MyGoogle::SavedGameDescription(),
                           [](RequestStatus status, const SavedGameMeta&) {
                             ShowToast(status == RequestStatus::Success
                                           ? "구글에 저장된 데이터를 초기화 하였습니다."
                                           : "초기화에 실패하였습니다. 잠시 뒤에 다시 시도해 주세요.");
                           });
}
