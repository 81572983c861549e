// The games-services screen that links another machine to this player: it
// shows this player's one-time code (asked of the server when the player
// presses its button) and takes a code made on another machine, typed on
// its keypad of the code's characters, which makes this machine play as
// that player. Only a client with a server has codes (HasLinkCodes).
#pragma once

#include <string>
#include <string_view>

#include "engine/object.h"
#include "engine/text.h"

class LinkScreen : public engine::Behaviour {
 public:
  // Set in the scene.
  engine::TextLabel* txtLinkCode = nullptr;    // this player's code, or why there is none
  engine::TextLabel* txtLinkEntry = nullptr;   // the code typed so far, "ABCD-EFGH"
  engine::TextLabel* txtLinkStatus = nullptr;  // what the last redeeming came to

  // The characters of a code, as the keypad shows them.
  static constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  static constexpr size_t kCodeLength = 8;

  void BtnShowCode();
  void Type(char c);
  void BtnErase();
  void BtnUseCode();
  // "ABCD-EFGH" of up to eight typed characters.
  static std::string Grouped(const std::string& typed);

 protected:
  void Start() override { ShowEntry(); }

 private:
  void ShowEntry();
  std::string entry_;
  bool redeeming_ = false;
};
