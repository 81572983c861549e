// The title screen: the octopus intro, the preview of the next level's
// board, the start panel and the menu buttons.
//
// The intro is a chain of steps, each started by SetNext() when the one
// before it has finished (a tween's completion or a delayed call):
//   Head → LegUp → LegDown → Cry → Disappear → Make (board) → Title.
// It never goes back; leaving the scene ends it, and coming back replays it.
// Any press (a key, a pad button, the pointer) while it runs finishes it at
// once: everything where the last step leaves it, the whole board made.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/render.h"
#include "engine/routine.h"
#include "game/define/define.h"

class UIManager : public engine::Behaviour {
 public:
  enum class uiState { Enjoy = 0, Head = 1, LegUp = 2, LegDown = 3, Cry = 4, Disappear = 5, Make = 6, Title = 7,
                       Change = 8 };

  uiState state = uiState::Enjoy;

  engine::Vector3 posHead{0.f, -0.9f, 0.f};
  engine::Vector3 posOctoLegUp{0.15f, -0.95f, 0.f};
  engine::Vector3 posOctoLegDown{-0.15f, -2.89f, 0.f};
  engine::Vector3 posDisappear{0.f, 15.f, 0.f};

  // The next level's board, as the pattern loader read it.
  std::vector<int> miaPattern;
  int miBubbleCount = 0;

  // Set in the scene.
  std::array<const engine::Sprite*, 8> sprBubble{};
  std::array<const engine::Sprite*, 8> sprBubbleHC{};  // the high-contrast pictures, same order
  engine::Prefab pfBubble;
  engine::Prefab pfBubbleBG;
  engine::Transform* transformAll = nullptr;
  engine::GameObject* objBlind = nullptr;
  engine::GameObject* objOcto = nullptr;
  engine::GameObject* objLegUp = nullptr;
  engine::GameObject* objLegDown = nullptr;
  engine::GameObject* objTopBar = nullptr;
  engine::GameObject* objTitle = nullptr;
  std::vector<engine::GameObject*> objCrabs;
  engine::GameObject* popStart = nullptr;
  engine::GameObject* objBabyCrab = nullptr;
  engine::GameObject* objButtons = nullptr;
  engine::GameObject* objStartButton = nullptr;
  engine::TextLabel* txtLevelTop = nullptr;
  engine::TextLabel* txtTotalCrab = nullptr;
  engine::TextLabel* txtTitle = nullptr;
  engine::TextLabel* txtLevel = nullptr;
  engine::TextLabel* txtPlease = nullptr;
  engine::TextLabel* txtCountCrab = nullptr;
  engine::TextLabel* txtPlease2 = nullptr;
  // The practice picker (not in the original sequence): opened by
  // BtnPractice, closed first by the back key.
  engine::GameObject* popPractice = nullptr;

  // The buttons of the scene.
  void BtnPlay();
  void BtnRanking();
  void BtnRate();
  void BtnShare();
  void BtnOtherGames();
  void BtnExit();
  void ChangeScene();
  void BtnPractice();

  // Runs the step of the current state.
  void SetNext();
  // One background bubble now, and the next one a little later.
  void RandomBubbleBG();
  // Puts everything where the intro would leave it, at once: the skip.
  void FinishIntro();
  // The intro is still on its way to the start button.
  bool IntroRunning() const;

  // Shows the stored progress again: the level, the crabs and the next map's
  // board (at once, when the preview is already up). Run when the progress
  // changed under the title, as a cloud load does.
  void ShowProgress();

  // The bubbles of the preview made so far (the board routine's work).
  const std::vector<engine::Ref<engine::GameObject>>& BoardBubbles() const { return board_; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  engine::Routine MakeBoard();
  // Reads the next map and sets the texts from the progress.
  void LoadProgress();
  // The bubble of cell `i` of the pattern, if it has one.
  void MakeCell(int i);
  int Cells() const;
  // The picture of a kind on the preview, as the level draws it.
  const engine::Sprite* SpriteOf(enumType kind) const;
  engine::Routine TitleRoutine();

  // The title's own buttons stay out of the focus ring while the intro
  // runs: a key then only skips it (and no frame shows round a button on
  // its way in).
  void SetButtonsFocusable(bool on);

  std::vector<engine::Ref<engine::GameObject>> board_;
  int nextCell_ = 0;  // the board routine's place in the pattern
  float idle_ = 0.f;  // unscaled seconds without input on the finished title
};

// "Head", "LegUp", ...; a value outside the enumeration prints as its number.
std::string ToString(UIManager::uiState state);
