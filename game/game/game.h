// The level run of the game scene: the board, the launcher queue, the turn
// cycle and the end of the level. One per game scene (Game::instance).
#pragma once

#include <array>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/render.h"
#include "engine/routine.h"
#include "game/bubble/tile.h"
#include "game/define/define.h"

class Liner;
class ShootCrab;
class CameraShake;

class Game : public BubbleLevel {
 public:
  static inline engine::Ref<Game> instance;

  const float POS_Y_GAMEOVER = -2.3f;  // the level's own loss line
  // Set in the scene. The board's frame and the labels of the bar are built
  // with the scene and never destroyed before it, so plain pointers serve;
  // the hurry-up cover, the popups, the cameras and the characters are held
  // by handles, so one that is gone or was never set is caught where it is used.
  engine::GameObject* objRoof = nullptr;
  engine::Ref<engine::GameObject> objHurryUp;
  engine::Prefab pfBubble;
  engine::GameObject* objLiner = nullptr;
  Liner* scriptLiner = nullptr;
  engine::TextLabel* txtLevel = nullptr;
  engine::TextLabel* txtFish = nullptr;
  engine::TextLabel* txtTotalCrab = nullptr;
  engine::GameObject* btnPause = nullptr;
  engine::GameObject* objTopBar = nullptr;
  engine::Ref<ShootCrab> scriptCrab;
  engine::Ref<CameraShake> scriptCamera;
  std::vector<int> miaPattern;
  int miBubbleCount = 0;
  std::array<const engine::Sprite*, 8> sprBubble{};
  std::array<const engine::Sprite*, 8> sprBubbleHC{};  // the high-contrast pictures, same order
  enumState state = enumState::INIT;
  engine::Vector2 mouseDir{};
  std::vector<engine::Ref<engine::GameObject>> listBubbles;
  engine::Ref<engine::GameObject> curBubble;
  engine::Ref<engine::GameObject> nextBubble;
  bool mbGameOver = false;
  int miTurnCount = 1;
  int miScore = 0;
  int miTurnCountMax = 4;
  int miFishCount = 0;
  int miFreeFishCount = 0;
  int miRoofDescents = 0;  // times the roof came down in this run
  float mfElapsedTime = 0.f;
  int miFishStored = 0;  // the rescue total as last stored, to store freed crabs once a turn
  engine::Ref<engine::GameObject> popPause;
  engine::Ref<engine::GameObject> popClear;
  engine::Ref<engine::GameObject> popFail;
  engine::Ref<engine::GameObject> popTutorial;
  engine::Ref<engine::GameObject> popSetting;  // opened over the pause popup
  engine::Ref<engine::GameObject> popExit;     // asks before the window closes in a level
  std::vector<engine::Ref<engine::GameObject>> shakeList, sameList, topList, floatList;
  engine::Ref<engine::GameObject> objCamMain;
  engine::Ref<engine::GameObject> objCamGray;

  // Setup states.
  void SetNext();
  void Init();
  void InitPlayer();

  // The launcher queue.
  void MakeWaitBubble();
  void MoveBubbleToCurrent();
  void SetCurrentBubble();
  void MakeWaitBubbleOnly();
  void CheckTutorial();
  void SetTargetable();
  void DelayTargetable();
  enumType GetExistingType();
  std::vector<enumType> FindColors() const;

  bool Targetable() const;
  void SetFishText();
  // What the top bar names as played, in the player's language: the level
  // ("LEVEL 3"), a practice run of a map ("PRACTICE · MAP 2") or the
  // editor's playtest ("PLAYTEST").
  static std::string TopBarTitle();
  // The picture of a kind, high-contrast when that setting is on.
  const engine::Sprite* GetSpriteByType(enumType type) const override;
  // Every bubble of the level (board, launcher, next) takes the picture of
  // the current setting.
  void RefreshBubbleSprites();
  engine::Vector2 GetBubblePosition(int row, int column) const;
  float GetBottomPosition() const;

  // Outside the level flow, available to the scene.
  void SetBubble();
  void PositioningFirst();

  // The shot.
  void Shoot(engine::Vector2 dir);
  void ShootByOcto();

  // Cluster resolution after a placement.
  void RemoveProcess(engine::GameObject& obj) override;
  void FindShakeCluster(engine::GameObject& obj);
  void FindSameCluster(engine::GameObject& obj);
  void FindFloatClusters();
  void ResetProcess();
  void ShockEffect();
  void RemoveFloatList();
  void RemoveSameList();
  void AddFreeFishCount() override;
  void AddFishCount();
  void AddToList(engine::GameObject& obj);

  // The turn cycle.
  void NextTurn();
  bool PositioningTurn();
  void CheckGameOver();
  void ClearScreen();
  void ShowPause();
  void HidePause();
  // The back key with no popup open (the popup stack takes it before any
  // popup's): opens the pause.
  void OnBackKey();
  // The pause key (P, a pad's Start): toggles the pause popup; it does
  // nothing over any other popup (the settings, the exit question, the
  // first-run tutorial).
  void OnPauseKey();
  // The window is being closed: in a level still in play the exit popup
  // asks first (true: the close is taken); otherwise the app ends (false).
  bool OnCloseRequest();
  void ShowRanking();

  // End of the level and the hurry-up timer.
  void GameOver();
  void StartHurryUp();
  void StopHurryUp();
  void ResetHurryUp();
  void CheckHurryUp();
  // The level is lost, or a result popup is shown: no hurry-up runs then.
  bool LevelEnded() const;

  Tile* TileOf(const engine::Ref<engine::GameObject>& obj) const;

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Routine MakeBoard();
  engine::Routine ResolveRoutine();
  engine::Routine IERemoveSameList();
  engine::Routine IERemoveFloatList();
  engine::GameObject& NewBubble(engine::Vector3 position);
  void MakeNextBubble();
};
