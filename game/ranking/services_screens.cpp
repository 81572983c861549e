#include "game/ranking/services_screens.h"

#include "base/my_google.h"
#include "game/base/d.h"
#include "game/data/trans_loader.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"

using namespace engine;

namespace {

std::string Label(int index) { return TransLoader::Instance().GetLabel(index); }

// Level, crabs, play time and when it was saved, one to a line.
std::string RecordText(const std::string& title, const DataManager::Progress& p) {
  return title + "\n" + Label(D::Label::LEVEL_WORD) + " " + std::to_string(p.level + 1) + "\n" +
         Label(D::Label::CRABS_WORD) + " " + std::to_string(p.fish) + "\n" + Label(D::Label::PLAY_TIME_WORD) + " " +
         MyGoogle::PlayTimeText(p.playMinutes) + "\n" + Label(D::Label::SAVED_WORD) + " " +
         (p.savedAt.empty() ? "-" : p.savedAt);
}

}  // namespace

// ---- ServicesPanel ----------------------------------------------------------------

// Off the popup stack at once; the object goes at the end of the frame.
void ServicesPanel::Close() {
  if (closed_) return;
  closed_ = true;
  auto done = std::move(onClose);
  gameObject().SetActive(false);
  Destroy(gameObject());
  if (done) done();
}

// ---- GoogleSavedGameLoad ----------------------------------------------------------------

void GoogleSavedGameLoad::Hide() {
  if (auto* panel = gameObject().GetComponent<ServicesPanel>()) panel->Close();
  else gameObject().SetActive(false);
}

void GoogleSavedGameLoad::ButtonLoad() {
  SoundManager::Instance().PlayButton();
  DataManager::Instance().ReplaceDataBySavedGames();
  Hide();
}

void GoogleSavedGameLoad::ButtonSave() {
  SoundManager::Instance().PlayButton();
  MyGoogle::Instance().ConfirmSave();
  Hide();
}

void GoogleSavedGameLoad::BtnClose() {
  SoundManager::Instance().PlayButton();
  Hide();
}

void GoogleSavedGameLoad::SetTextServer() {
  if (!txtRecordServer) return;
  const auto& record = DataManager::Instance().pData;
  auto progress = record ? DataManager::ProgressOf(*record) : std::nullopt;
  if (!progress) {
    txtRecordServer->text = Label(D::Label::RECORD_SERVER) + "\n-";
    return;
  }
  progress->savedAt = MyGoogle::Instance().GetLastSavedDateTimeString();
  txtRecordServer->text = RecordText(Label(D::Label::RECORD_SERVER), *progress);
}

void GoogleSavedGameLoad::SetTextLocal() {
  if (!txtRecordLocal) return;
  auto progress = DataManager::ProgressOf(DataManager::Instance().ProgressRecord());
  progress->savedAt.clear();
  txtRecordLocal->text = RecordText(Label(D::Label::RECORD_LOCAL), *progress);
}

bool GoogleSavedGameLoad::SendMessage(const std::string& method) {
  if (method != "SetTextServer") return false;
  SetTextServer();
  SetTextLocal();
  return true;
}

// ---- GoogleSavedGameSave ----------------------------------------------------------------

void GoogleSavedGameSave::SetText() {
  if (txtPlayTime) txtPlayTime->text = "총 놀이 시간 " + MyGoogle::Instance().strPlayTime;
  if (txtPlayTimeLocal)
    txtPlayTimeLocal->text =
        "총 놀이 시간 " + MyGoogle::PlayTimeText(DataManager::Instance().totalPlayTimeMinutes);
}

void GoogleSavedGameSave::BtnOk() {
  SoundManager::Instance().PlayButton();
  MyGoogle::Instance().ConfirmSave();
  if (auto* panel = gameObject().GetComponent<ServicesPanel>()) panel->Close();
  else gameObject().SetActive(false);
}

void GoogleSavedGameSave::BtnCancel() {
  SoundManager::Instance().PlayButton();
  if (auto* panel = gameObject().GetComponent<ServicesPanel>()) panel->Close();
  else gameObject().SetActive(false);
}
