// The popups of the game scene: level result, pause, exit, settings and the
// first-run tutorial. Each is a panel that starts inactive, with an
// engine::Popup on its root (engine/popup.h): the popup stack decides the
// back key, the focus, the held game time and what the dump reports. What is
// here is each popup's data and its button handlers; the scene builds the
// panels (scenes/game_scene.cpp, with kit::MakeDialog) and gives them what
// they need of the level as callbacks, so no popup reaches the level itself.
#pragma once

#include <functional>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/popup.h"
#include "engine/render.h"

// Loads the title scene (the way out of every result popup).
void LoadTitleScene();

// What the result popups read of the level they end.
struct LevelOutcome {
  std::function<int()> freedCrabs;    // crabs freed in this run
  std::function<int()> roofDescents;  // times the roof came down in this run
};

// The clear popup: slides in, shows its crab, shine and title one after the
// other, then waits for a tap; every tenth play asks for a review first.
class PopClear : public engine::Behaviour {
 public:
  enum class enumState { Move = 0, Crab = 1, Shine = 2, Wow = 3, Review = 4, Touchable = 5 };
  enumState state = enumState::Move;
  bool mbCheckReview = false;
  engine::Vector3 posTarget{};
  LevelOutcome level;
  engine::GameObject* objTitle = nullptr;
  engine::GameObject* objCrab = nullptr;
  engine::GameObject* objBright = nullptr;
  engine::GameObject* objTouch = nullptr;
  engine::GameObject* objPractice = nullptr;  // "nothing of it is stored", shown on a practice run
  engine::GameObject* objReview = nullptr;
  engine::TextLabel* txtReview = nullptr;
  engine::TextLabel* txtResultUp = nullptr;
  engine::TextLabel* txtCount = nullptr;
  engine::TextLabel* txtResultDown = nullptr;

  void SetNext();
  void ButtonMain();
  void ButtonReview();
  void ButtonLater();

 protected:
  void Awake() override;
  void OnEnable() override;
};

class PopFail : public engine::Behaviour {
 public:
  enum class enumState { Move = 0, Crab = 1, Oops = 2, Touchable = 3 };
  enumState state = enumState::Move;
  engine::Vector3 posTarget{};
  LevelOutcome level;
  engine::GameObject* objTitle = nullptr;
  engine::GameObject* objCrab = nullptr;
  engine::GameObject* objTouch = nullptr;
  engine::GameObject* objPractice = nullptr;  // "nothing of it is stored", shown on a practice run
  engine::TextLabel* txtResultUp = nullptr;
  engine::TextLabel* txtCount = nullptr;
  engine::TextLabel* txtResultDown = nullptr;

  void SetNext();
  void ButtonMain();

 protected:
  void Awake() override;
  void OnEnable() override;
};

// The pause popup: it holds the game while it is open.
class PopPause : public engine::Component {
 public:
  engine::Popup* popup = nullptr;
  std::function<void()> hide;  // the level's HidePause: closes it and restarts the hurry-up
  engine::TextLabel* txtTitle = nullptr;
  engine::TextLabel* txtButton1 = nullptr;
  engine::TextLabel* txtButton2 = nullptr;
  engine::TextLabel* txtButton3 = nullptr;
  engine::TextLabel* txtButton4 = nullptr;
  engine::TextLabel* txtButton5 = nullptr;

  // Its texts (once) and its sound, each time it opens.
  void OnOpen();
  void BtnResume();
  void BtnRanking();
  void BtnRate();
  void BtnShare();
  void BtnOtherGames();
  void BtnHome();

 private:
  bool texts_ = false;
};

// "Do you want to quit?": asked when the window is closed in a level.
class PopExit : public engine::Component {
 public:
  engine::Popup* popup = nullptr;
  engine::TextLabel* txtTitle = nullptr;
  engine::TextLabel* txtPopTitle = nullptr;
  void OnOpen();
  void BtnResume();
  void BtnExit();
};

class PopSetting : public engine::Component {
 public:
  engine::Popup* popup = nullptr;
  // The board takes the high-contrast pictures at once.
  std::function<void()> refreshBubbles;
  engine::SpriteRenderer* btnMusic = nullptr;  // the switch pictures
  engine::SpriteRenderer* btnEffect = nullptr;
  engine::SpriteRenderer* btnAiming = nullptr;
  engine::SpriteRenderer* btnAimHelp = nullptr;
  engine::SpriteRenderer* btnHighContrast = nullptr;
  engine::GameObject* btnClose = nullptr;
  const engine::Sprite* spriteOn = nullptr;
  const engine::Sprite* spriteOff = nullptr;
  engine::TextLabel* txtTitle = nullptr;
  engine::TextLabel* txtMusic = nullptr;
  engine::TextLabel* txtEffect = nullptr;
  engine::TextLabel* txtAiming = nullptr;
  engine::TextLabel* txtAimHelp = nullptr;
  engine::TextLabel* txtHighContrast = nullptr;
  engine::TextLabel* txtClose = nullptr;
  void BtnMusic();
  void BtnEffect();
  void BtnAiming();
  // The guide as the shot's own path (to where it lands, through one wall
  // bounce) or as the straight line it is by default.
  void BtnAimHelp();
  // Strong rims and large marks on the bubbles, at once on the board.
  void BtnHighContrast();
  void BtnClose();
  void SetButton();
};

// Shown once, before the first shot of a player's first level.
class PopTutorial : public engine::Component {
 public:
  engine::Popup* popup = nullptr;
  std::function<void()> done;  // the level's DelayTargetable
  void OnOpen();
  void ButtonMain();
  // The back key: closes it as its button does, silently.
  void Back();
};

// The share text of the title screen and the pause popup.
void ShareGame();
