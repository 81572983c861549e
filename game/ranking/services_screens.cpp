/*
 * Closes service panels and runs the two cloud-save screens, which write their labels from
 * DataManager and MyGoogle and hand the player's choice back to them. On the load screen, a
 * SetTextServer message fills both records, and MyGoogle's lastRead decides what the server label
 * shows and what the load button does. Buttons leave through ServicesPanel::Close when the
 * screen's object carries that component, and otherwise just deactivate the object.
 */
#include "game/ranking/services_screens.h"

#include "base/my_google.h"
#include "game/base/d.h"
#include "game/data/trans_loader.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"
#include "platform/device.h"

using namespace engine;

namespace {

std::string Label(int index) { return TransLoader::Instance().GetLabel(index); }

std::string Replace(std::string text, std::string_view slot, const std::string& value) {
  // Only the first occurrence is replaced; a text without the slot comes back unchanged.
  if (const size_t at = text.find(slot); at != std::string::npos) text.replace(at, slot.size(), value);
  return text;
}

// Level, crabs, play time and when it was saved, one to a line.
std::string RecordText(const std::string& title, const DataManager::Progress& p) {
  // Levels count from 0, so a stored 11 reads as 12.
  return title + "\n" + Label(D::Label::LEVEL_WORD) + " " + std::to_string(p.level + 1) + "\n" +
         Label(D::Label::CRABS_WORD) + " " + std::to_string(p.fish) + "\n" + Label(D::Label::PLAY_TIME_WORD) + " " +
         PlayTimeLabel(p.playMinutes) + "\n" + Label(D::Label::SAVED_WORD) + " " +
         (p.savedAt.empty() ? "-" : p.savedAt);
}

}  // namespace

std::string PlayTimeLabel(int64_t minutes) {
  // Without the clamp, -5 would give 0 hours and -5 minutes, since the remainder keeps the sign.
  minutes = std::max<int64_t>(0, minutes);
  // 135 minutes fill {0} with 2 and {1} with 15. The inserted digits cannot form a slot, so the
  // second replacement is unaffected by the first.
  return Replace(Replace(Label(D::Label::PLAY_TIME_FORMAT), "{0}", std::to_string(minutes / 60)), "{1}",
                 std::to_string(minutes % 60));
}

// ---- ServicesPanel ----------------------------------------------------------------

// Off the popup stack at once; the object goes at the end of the frame. The
// toasts it raised go with it (what its buttons report comes after this).
void ServicesPanel::Close() {
  // The object survives until the end of the frame, so a second call can still arrive; it must not
  // run onClose again.
  if (closed_) return;
  closed_ = true;
  // Taken out of the member and run last, so the callback finds the panel already inactive, and a
  // toast it raises is not swept away by HideToasts.
  auto done = std::move(onClose);
  gameObject().SetActive(false);
  Destroy(gameObject());
  Device::Current().HideToasts();
  if (done) done();
}

// ---- GoogleSavedGameLoad ----------------------------------------------------------------

void GoogleSavedGameLoad::Hide() {
  if (auto* panel = gameObject().GetComponent<ServicesPanel>()) panel->Close();
  else gameObject().SetActive(false);
}

void GoogleSavedGameLoad::ButtonLoad() {
  SoundManager::Instance().PlayButton();
  if (MyGoogle::Instance().lastRead == MyGoogle::Read::Pending) {
    // Still reading: the screen stays for the answer.
    ShowToast("저장된 데이터를 확인 중입니다.\n잠시만 기다려 주세요.");
    return;
  }
  Hide();  // first, so that the toast of the outcome outlives it
  switch (MyGoogle::Instance().lastRead) {
    case MyGoogle::Read::Record:
      // onLoaded is still readable after Hide, because a closed panel is destroyed only at the end
      // of the frame. It runs only when the replacement reports success.
      if (DataManager::Instance().ReplaceDataBySavedGames() && onLoaded) onLoaded();
      break;
    case MyGoogle::Read::Empty: ShowToast("저장된 데이타가 없습니다."); break;
    case MyGoogle::Read::Pending:
    case MyGoogle::Read::None:
    case MyGoogle::Read::Failed: ShowToast("데이터 로드에 실패하였습니다.\n잠시 뒤에 다시 시도해 주세요."); break;
  }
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
  // Only what this open read: a record kept from an earlier read is not the server's now.
  const auto& record = DataManager::Instance().pData;
  auto progress = record && MyGoogle::Instance().lastRead == MyGoogle::Read::Record ? DataManager::ProgressOf(*record)
                                                                                   : std::nullopt;
  // A dash stands for no kept record, a read that did not end in Record, or a record that yields
  // no progress.
  if (!progress) {
    txtRecordServer->text = Label(D::Label::RECORD_SERVER) + "\n-";
    return;
  }
  // The save time comes from MyGoogle and overrides whatever ProgressOf put there.
  progress->savedAt = MyGoogle::Instance().GetLastSavedDateTimeString();
  txtRecordServer->text = RecordText(Label(D::Label::RECORD_SERVER), *progress);
}

void GoogleSavedGameLoad::SetTextLocal() {
  if (!txtRecordLocal) return;
  auto progress = DataManager::ProgressOf(DataManager::Instance().ProgressRecord());
  // Emptied so that RecordText prints "-" as the save time of this device's progress.
  progress->savedAt.clear();
  txtRecordLocal->text = RecordText(Label(D::Label::RECORD_LOCAL), *progress);
}

bool GoogleSavedGameLoad::SendMessage(const std::string& method) {
  // False tells the sender that this screen does not handle the method.
  if (method != "SetTextServer") return false;
  SetTextServer();
  SetTextLocal();
  return true;
}

// ---- GoogleSavedGameSave ----------------------------------------------------------------

void GoogleSavedGameSave::SetText() {
  // The cloud time is ready-made text, while the local one is a number of minutes formatted here.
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
