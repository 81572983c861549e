// The popups of the game scene: level result, pause, exit and settings.
// Each is a panel that starts inactive; its set-up runs when it is first
// activated (Awake), its entry each time it is shown (OnEnable).
#pragma once

#include "engine/math.h"
#include "engine/object.h"
#include "engine/render.h"

// Loads the title scene (the way out of every result popup).
void LoadTitleScene();

class PopClear : public engine::Behaviour {
 public:
  enum class enumState { Move = 0, Crab = 1, Shine = 2, Wow = 3, Review = 4, Touchable = 5 };
  enumState state = enumState::Move;
  bool mbCheckReview = false;
  engine::Vector3 posTarget{};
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

class PopReview : public engine::Behaviour {
 public:
  engine::TextLabel* txtTitle = nullptr;
  engine::TextLabel* txtComment = nullptr;
  engine::TextLabel* txtLater = nullptr;
  engine::TextLabel* txtRate = nullptr;
  void BtnLater();
  void BtnRate();

 protected:
  void Awake() override;
  void OnEnable() override;
};

class PopResult : public engine::Behaviour {
 public:
  bool mbCheckReview = false;
  engine::GameObject* popReview = nullptr;
  engine::TextLabel* txtTitle = nullptr;
  engine::TextLabel* txtScore = nullptr;
  engine::TextLabel* txtBest = nullptr;
  engine::TextLabel* txtShare = nullptr;
  bool ShowReviewOrAd();
  void BtnMain();
  void BtnPlay();
  void BtnShare();

 protected:
  void OnEnable() override;
};

class PopPause : public engine::Behaviour {
 public:
  engine::TextLabel* txtTitle = nullptr;
  engine::TextLabel* txtPause = nullptr;
  engine::TextLabel* txtTouch = nullptr;
  engine::TextLabel* txtButton1 = nullptr;
  engine::TextLabel* txtButton2 = nullptr;
  engine::TextLabel* txtButton3 = nullptr;
  engine::TextLabel* txtButton4 = nullptr;
  engine::TextLabel* txtButton5 = nullptr;
  void BtnResume();
  void DelayCall();
  void BtnRanking();
  void BtnRate();
  void BtnShare();
  void BtnOtherGames();
  void BtnHome();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class PopExit : public engine::Behaviour {
 public:
  engine::TextLabel* txtTitle = nullptr;
  engine::TextLabel* txtPopTitle = nullptr;
  void BtnResume();
  void DelayCall();
  void BtnExit();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class PopSetting : public engine::Behaviour {
 public:
  engine::SpriteRenderer* btnMusic = nullptr;   // the switch pictures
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

 protected:
  void Awake() override;
};

// The share text of the title screen and the pause popup.
void ShareGame();
