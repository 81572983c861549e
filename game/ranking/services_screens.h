// The screens of the games services that the game draws itself on the
// desktop (all leaderboards, one board, achievements, the saved-game picker)
// share one closing rule, and the two cloud-save screens.
#pragma once

#include <functional>
#include <string>

#include "base/cloud_data.h"
#include "engine/object.h"
#include "engine/text.h"

// A panel over the current scene, open on the popup stack: its close button
// or the back key closes it (runs onClose once and removes the panel).
class ServicesPanel : public engine::Component {
 public:
  std::function<void()> onClose;
  void Close();

 private:
  bool closed_ = false;
};

// The load screen: the record read from the cloud and this device's, side by
// side; the player loads the first or saves the second over it.
class GoogleSavedGameLoad : public engine::Behaviour, public MessageTarget {
 public:
  engine::TextLabel* txtRecordServer = nullptr;  // set in the scene
  engine::TextLabel* txtRecordLocal = nullptr;
  // Runs after a load replaced the progress (the screen under it shows it anew).
  std::function<void()> onLoaded;

  // The cloud record replaces this device's progress, when this screen's open
  // read one; otherwise the player hears why nothing changed.
  void ButtonLoad();
  // This device's progress goes to the cloud.
  void ButtonSave();
  void BtnClose();
  void SetTextServer();
  void SetTextLocal();
  // "SetTextServer" (the cloud read completed): fills both labels.
  bool SendMessage(const std::string& method) override;

 private:
  void Hide();
};

// "{0}시간 {1}분" / "{0} h {1} min" of a number of minutes, in the player's language.
std::string PlayTimeLabel(int64_t minutes);

// The save screen: the play time of the cloud game and of this device.
class GoogleSavedGameSave : public engine::Behaviour {
 public:
  engine::TextLabel* txtPlayTime = nullptr;  // set in the scene
  engine::TextLabel* txtPlayTimeLocal = nullptr;

  void SetText();
  void BtnOk();
  void BtnCancel();

 protected:
  void Start() override { SetText(); }
};
