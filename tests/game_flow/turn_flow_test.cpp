// The end of each turn: the roof creeping down after enough shots, the loss
// line, clearing by the last freed crab, and the hurry-up warning of a
// player who does not aim.
#include <cmath>
#include <set>

#include "game/aim/shoot_crab.h"
#include "game/aim/wheel.h"
#include "game/effect/screen_effects.h"
#include "play_fixture.h"

using engine::PointerPhase;
using engine::Vector2;

namespace {

constexpr int kAnchor = enumType::F_YELLOW;  // never shot, so the level never clears by it

class TurnFlowTest : public PlayFixture {
 protected:
  // Row 0: the anchor and seven other colours.
  static std::vector<std::tuple<int, int, int>> TopRow() {
    std::vector<std::tuple<int, int, int>> cells{{0, 0, kAnchor}};
    for (int c = 1; c < 8; ++c) cells.emplace_back(0, c, enumType::ORANGE + (c - 1));
    return cells;
  }
  CameraShake& Shake() const { return *game()->scriptCamera; }
  CrabPoses::Pose Pose() const {
    return engine::SceneManager::GetActiveScene().FindObjectOfType<CrabPoses>()->pose();
  }
};

TEST_F(TurnFlowTest, TheRoofComesDownOneRowAfterEveryMaxPlusOneShots) {
  struct Case {
    int map;
    int max;
    int shots;
    std::set<int> descents;
  };
  const Case cases[] = {{0, 4, 15, {5, 10, 15}}, {60, 7, 16, {8, 16}}};
  const Vector2 targets[] = {{-2.5f, 4.f}, {2.5f, 4.f}, {-1.2f, 4.f}, {1.2f, 4.f}, {0.f, 4.f},  {-2.9f, 1.f},
                             {2.9f, 1.f},  {-0.6f, 4.f}, {0.6f, 4.f}, {-1.8f, 4.f}, {1.8f, 4.f}};
  const enumType colours[] = {enumType::RED,    enumType::GREEN, enumType::BLUE,  enumType::PURPLE,
                              enumType::SILVER, enumType::BROWN, enumType::ORANGE};
  for (const Case& c : cases) {
    SCOPED_TRACE("map " + std::to_string(c.map));
    WriteMap(c.map, Pattern(TopRow()));
    StartGame(c.map);
    ASSERT_TRUE(RunUntilTargeting());
    ASSERT_EQ(game()->miTurnCountMax, c.max);
    const engine::Vector3 camRest = Shake().transform().localPosition();
    std::set<int> seen;
    int lastDescent = 0;
    for (int k = 1; k <= c.shots; ++k) {
      SCOPED_TRACE("shot " + std::to_string(k));
      const float roof = RoofY();
      const int falls = Played("Sounds/PUZZLE_FALL");
      auto shot = ShootAt(targets[k % std::size(targets)], colours[k % std::size(colours)]);
      EXPECT_EQ(game()->miTurnCount, k - lastDescent) << "shots since the last descent";
      ASSERT_TRUE(RunUntilPlaced(shot));
      ASSERT_TRUE(RunUntil([&] { return Played("Sounds/PUZZLE_FALL") > falls || game()->Targetable(); }, 3.f));
      if (Played("Sounds/PUZZLE_FALL") > falls) {
        seen.insert(k);
        lastDescent = k;
        // The descent: 1.5 s, easing out, with the camera shaking at first.
        const double t0 = engine::Time::time;
        EXPECT_EQ(game()->miTurnCount, 0);
        EXPECT_GT(Shake().shake, 0.f);
        Run(0.1f);
        EXPECT_NE(Shake().transform().localPosition(), camRest) << "the camera jitters";
        Run(0.6f);
        EXPECT_EQ(Shake().transform().localPosition(), camRest) << "and settles after about 0.5 s";
        EXPECT_LT(RoofY(), roof - 0.5f * G::INTERVAL_Y) << "most of the way";
        EXPECT_GT(RoofY(), roof - G::INTERVAL_Y);
        EXPECT_FALSE(game()->Targetable());
        ASSERT_TRUE(RunUntil([&] { return std::fabs(RoofY() - (roof - G::INTERVAL_Y)) < 1e-5f; }, 1.f));
        EXPECT_NEAR(engine::Time::time - t0, 1.5, 2 * kFrame);
        for (Tile* t : Board()) {
          Vector2 want = Cell(t->row, t->col);
          EXPECT_NEAR(t->transform().position().y, want.y, 2e-3f) << "the board came down with the roof";
        }
      }
      ASSERT_TRUE(RunUntilTurnEnds());
      ASSERT_TRUE(game()->Targetable()) << "the level ended early";
      EXPECT_NEAR(RoofY(), roof - (seen.count(k) ? G::INTERVAL_Y : 0.f), 1e-5f);
    }
    EXPECT_EQ(seen, c.descents);
    engine::Runtime::Reset();
  }
}

TEST_F(TurnFlowTest, ABubbleAtTheLossLineLosesAndTheLauncherIsNotRefilled) {
  struct Case {
    float y;
    bool loses;
  };
  for (Case c : {Case{-2.3f, true}, Case{-2.29f, false}}) {
    SCOPED_TRACE(c.y);
    auto cells = TopRow();
    cells.emplace_back(2, 0, enumType::GREEN);
    WriteMap(0, Pattern(cells));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    // Lower one bubble to the height under test, exactly.
    Tile* low = At(2, 0);
    low->transform().SetParent(nullptr);
    low->transform().SetPosition({low->transform().position().x, c.y, 0.f});
    ASSERT_EQ(low->transform().position().y, c.y);
    GameObject* camMain = game()->objCamMain.get();
    GameObject* camGray = game()->objCamGray.get();
    auto shot = ShootAt(Cell(1, 5), enumType::SILVER);
    ASSERT_TRUE(RunUntilPlaced(shot));
    ASSERT_TRUE(RunUntilTurnEnds());
    if (!c.loses) {
      EXPECT_TRUE(game()->Targetable());
      EXPECT_FALSE(game()->mbGameOver);
      EXPECT_FALSE(Shown(game()->popFail));
      engine::Runtime::Reset();
      continue;
    }
    EXPECT_TRUE(game()->mbGameOver);
    EXPECT_TRUE(Shown(game()->popFail));
    EXPECT_FALSE(camMain->activeSelf());
    EXPECT_TRUE(camGray->activeSelf());
    EXPECT_EQ(camGray->name, "Main Camera");
    EXPECT_EQ(camMain->name, "Copy Camera");
    ASSERT_NE(engine::Camera::main(), nullptr);
    EXPECT_EQ(&engine::Camera::main()->gameObject(), camGray);
    EXPECT_TRUE(engine::Camera::main()->grayscale);
    Frame();
    EXPECT_EQ(Pose(), CrabPoses::Pose::Dislike);
    EXPECT_FALSE(Shown(game()->objHurryUp));
    // Nothing moves into the launcher.
    GameObject* next = game()->nextBubble.get();
    ASSERT_NE(next, nullptr);
    Run(3.f);
    EXPECT_EQ(game()->curBubble.get(), shot.get()) << "the shot is still the last launcher bubble";
    EXPECT_EQ(game()->nextBubble.get(), next);
    EXPECT_NEAR(next->transform().position().x, G::posNext.x, 1e-4f);
    EXPECT_NEAR(next->transform().position().y, G::posNext.y, 1e-4f);
    EXPECT_NE(game()->state, enumState::TARGETING);
    EXPECT_FALSE(game()->Targetable());
    engine::Runtime::Reset();
  }
}

// The end of a turn with a descent is checked once the roof has come all
// the way down: a bubble that the last part of the descent takes over the
// line loses the level, 1.5 s after the descent began, and nothing moves
// into the launcher before that.
TEST_F(TurnFlowTest, TheCheckAfterADescentWaitsForTheRoofToArrive) {
  auto cells = TopRow();
  cells.emplace_back(2, 0, enumType::GREEN);
  WriteMap(0, Pattern(cells));
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  // Still hanging from the roof, one row height and a hair above the line:
  // the descent ends just under it, but most of the way down (when the
  // tween has run a third of its time) it is still above.
  Tile* low = At(2, 0);
  const float startY = game()->POS_Y_GAMEOVER + G::INTERVAL_Y - 0.01f;
  low->transform().SetPosition({low->transform().position().x, startY, 0.f});
  ASSERT_EQ(low->transform().parent(), &game()->objRoof->transform());
  game()->miTurnCount = game()->miTurnCountMax;  // this shot brings the roof down
  const int falls = Played("Sounds/PUZZLE_FALL");
  auto shot = ShootAt({2.5f, 4.f}, enumType::RED);
  ASSERT_TRUE(RunUntilPlaced(shot));
  ASSERT_TRUE(RunUntil([&] { return Played("Sounds/PUZZLE_FALL") > falls; }, 2.f));
  const double descent = engine::Time::time;
  GameObject* next = game()->nextBubble.get();
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Shown(game()->popFail); }, 3.f));
  EXPECT_NEAR(engine::Time::time - descent, 1.5, 2 * kFrame) << "the loss came before the roof arrived";
  EXPECT_TRUE(game()->mbGameOver);
  EXPECT_NEAR(low->transform().position().y, startY - G::INTERVAL_Y, 1e-4f);
  Run(1.f);
  EXPECT_EQ(game()->nextBubble.get(), next);
  EXPECT_NEAR(next->transform().position().x, G::posNext.x, 1e-4f) << "the launcher was refilled";
  EXPECT_NEAR(next->transform().position().y, G::posNext.y, 1e-4f);
}

TEST_F(TurnFlowTest, TheLastCrabFreedByADropClearsTheLevelWithBubblesLeft) {
  // The only trapped crab hangs from the two reds the shot pops.
  WriteMap(0, Pattern({{0, 1, enumType::BLUE},
                       {0, 2, enumType::RED},
                       {0, 4, enumType::RED},
                       {0, 7, enumType::YELLOW},
                       {1, 1, enumType::PURPLE},
                       {1, 4, enumType::F_GREEN}}));
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  ASSERT_EQ(game()->miFishCount, 1);
  std::vector<engine::Ref<GameObject>> left;
  for (auto [r, c] : std::vector<std::pair<int, int>>{{0, 1}, {0, 7}, {1, 1}}) left.emplace_back(&At(r, c)->gameObject());
  auto shot = ShootAt(Cell(0, 3), enumType::RED);
  ASSERT_TRUE(RunUntilPlaced(shot));
  ASSERT_TRUE(RunUntil([&] { return Shown(game()->popClear); }, 2.f));
  EXPECT_EQ(game()->miFreeFishCount, 1);
  EXPECT_TRUE(Board().empty()) << "the board list is emptied at once";
  for (auto& ref : left) ASSERT_TRUE(!ref || ref->IsDestroyPending()) << "the bubbles left are removed with it";
  Frame();
  for (auto& ref : left) EXPECT_FALSE(ref);
  EXPECT_EQ(game()->txtLevel->text, "");
  EXPECT_EQ(game()->txtTotalCrab->text, "");
  EXPECT_FALSE(game()->btnPause->activeSelf());
  EXPECT_FALSE(game()->objTopBar->activeSelf());
  EXPECT_FALSE(Shown(game()->objHurryUp));
  EXPECT_FALSE(Shown(game()->popFail));
  // The launcher still moves on, but nothing can be aimed any more.
  GameObject* next = game()->nextBubble.get();
  ASSERT_TRUE(RunUntil([&] { return game()->state == enumState::TARGETING && game()->curBubble.get() == next; }, 3.f));
  EXPECT_FALSE(game()->Targetable());
  EXPECT_EQ(Pose(), CrabPoses::Pose::Like) << "the crab cheers";
  // A drag turns nothing (a release would be the popup's continue).
  const Vector2 up = game()->objLiner->transform().up();
  Pointer(PointerPhase::Down, {1.f, 1.f});
  Frame();
  Pointer(PointerPhase::Move, {2.f, 2.f});
  Frame();
  EXPECT_EQ(game()->objLiner->transform().up(), up);
  EXPECT_FALSE(game()->objLiner->GetComponent<Liner>()->objGhost->activeSelf());
  EXPECT_EQ(game()->miTurnCount, 1);
}

// ---- hurry-up -----------------------------------------------------------------

class HurryUpTest : public TurnFlowTest {
 protected:
  void SetUp() override {
    TurnFlowTest::SetUp();
    WriteMap(0, Pattern(TopRow()));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    t0_ = engine::Time::time;  // targeting began in the frame just run
  }
  bool Hurry() const { return Shown(game()->objHurryUp); }
  double Since() const { return engine::Time::time - t0_; }
  // Runs until the timer reaches `value`; the time of that check.
  double RunUntilElapsed(float value) {
    EXPECT_TRUE(RunUntil([&] { return game()->mfElapsedTime >= value - 1e-4f; }, 40.f));
    return Since();
  }
  double t0_ = 0;
};

TEST_F(HurryUpTest, TheWarningComesWithTheCheckAtTwentySecondsAndADragTakesItAway) {
  EXPECT_FLOAT_EQ(game()->mfElapsedTime, 0.5f) << "the first check is at once";
  int hurrySounds = Played("Sounds/HURRY");
  double at = RunUntilElapsed(20.f);  // the 40th check
  EXPECT_NEAR(at, 19.5, kFrame + 1e-6);
  EXPECT_FALSE(Hurry());
  at = RunUntilElapsed(20.5f);  // the 41st
  EXPECT_NEAR(at, 20.0, kFrame + 1e-6);
  EXPECT_TRUE(Hurry());
  EXPECT_EQ(Played("Sounds/HURRY"), hurrySounds + 1) << "the cover announces itself";

  // Dragging the aim hides it and counts from 0 again; letting go below the
  // cancel line fires nothing.
  Pointer(PointerPhase::Down, {0.f, 0.f});
  Frame();
  Pointer(PointerPhase::Move, {0.5f, 0.5f});
  Frame();
  EXPECT_TRUE(game()->objLiner->GetComponent<Liner>()->scriptWheel->mbRotate);
  EXPECT_FALSE(Hurry());
  EXPECT_LE(game()->mfElapsedTime, 0.5f);
  const double drag = engine::Time::time;
  Pointer(PointerPhase::Move, {0.5f, -3.6f});
  Frame();
  Pointer(PointerPhase::Up, {0.5f, -3.6f});
  Frame();
  ASSERT_EQ(game()->miTurnCount, 0);
  ASSERT_TRUE(RunUntil([&] { return Hurry(); }, 25.f));
  EXPECT_GE(engine::Time::time - drag, 20.0 - 1e-6);
  EXPECT_LE(engine::Time::time - drag, 20.5 + kFrame);
}

TEST_F(HurryUpTest, ThePauseStopsTheTimerAndAResumeNeverDoublesIt) {
  Run(5.f);
  BackKey();
  ASSERT_TRUE(Shown(game()->popPause));
  const float frozen = game()->mfElapsedTime;
  Run(30.f);  // the frames go on, game time does not
  EXPECT_FLOAT_EQ(game()->mfElapsedTime, frozen);
  EXPECT_FALSE(Hurry());
  BackKey();
  ASSERT_FALSE(Shown(game()->popPause));
  EXPECT_FLOAT_EQ(game()->mfElapsedTime, frozen + 0.5f) << "the timer keeps its value and checks at once";

  // Resume, then the back key within 0.3 s: both close the popup, one timer runs.
  BackKey();
  ASSERT_TRUE(Shown(game()->popPause));
  Tap({0.f, 2.05f});  // the resume button
  EXPECT_TRUE(Shown(game()->popPause)) << "the popup waits 0.3 s";
  EXPECT_FLOAT_EQ(engine::Time::timeScale, 1.f);
  BackKey();
  EXPECT_FALSE(Shown(game()->popPause));
  Run(0.5f);  // past the resume's delayed call
  EXPECT_FALSE(Shown(game()->popPause));
  const float from = game()->mfElapsedTime;
  Run(10.f);
  EXPECT_NEAR(game()->mfElapsedTime - from, 10.f, 0.51f) << "one check every half second";
}

// A warning that is up when the pause popup or a result popup comes is
// taken down and stays down under it. The player holds the aim still for
// 21 s, so the warning is up when the popup comes.
TEST_F(TurnFlowTest, TheHurryUpWarningGoesDownUnderThePauseAndTheResultPopups) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, int>> cells;
    std::pair<int, int> target;  // the cell aimed at, held for 21 s and let go
    bool shoots;                 // or no shot: the back key
    std::function<GameObject*()> popup;
  };
  const Case cases[] = {
      {"pause", TopRow(), {0, 0}, false, [this] { return game()->popPause.get(); }},
      {"fail", [this] {
         auto cells = TopRow();
         cells.emplace_back(2, 0, enumType::GREEN);
         return cells;
       }(), {1, 5}, true, [this] { return game()->popFail.get(); }},
      {"clear", {{0, 0, enumType::GREEN}, {0, 5, enumType::BLUE}}, {0, 3}, true,
       [this] { return game()->popClear.get(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMap(0, Pattern(c.cells));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    if (std::string(c.name) == "fail") {
      // A bubble at the loss line: the end of the next turn loses.
      Tile* low = At(2, 0);
      low->transform().SetParent(nullptr);
      low->transform().SetPosition({low->transform().position().x, game()->POS_Y_GAMEOVER, 0.f});
    }
    const Vector2 target = Cell(c.target.first, c.target.second);
    if (c.shoots) {
      Cur()->SetProperties(0, 0, enumType::SILVER, false);
      Pointer(PointerPhase::Down, target);
      Frame();
    }
    Run(21.f);
    ASSERT_TRUE(Shown(game()->objHurryUp)) << "the warning is up after 21 s of a still aim";
    if (c.shoots) {
      Pointer(PointerPhase::Up, target);
      Frame();
      ASSERT_EQ(game()->miTurnCount, 1);
      EXPECT_TRUE(Shown(game()->objHurryUp)) << "a shot leaves the warning up";
      ASSERT_TRUE(RunUntil([&] { return Shown(c.popup()); }, 3.f));
    } else {
      BackKey();
      ASSERT_TRUE(Shown(c.popup()));
    }
    EXPECT_FALSE(Shown(game()->objHurryUp)) << "the warning is still up under the popup";
    // Paused, lost or cleared, nothing restarts the timer. After a clear the
    // launcher still advances into a new aiming state, which must not start
    // it: the cover and its sound would come up around the clear popup.
    const int hurrySounds = Played("Sounds/HURRY");
    const float elapsed = game()->mfElapsedTime;
    Run(25.f);
    EXPECT_FALSE(Shown(game()->objHurryUp)) << "the warning came back under the popup";
    EXPECT_EQ(Played("Sounds/HURRY"), hurrySounds) << "the warning sounded under the popup";
    EXPECT_LE(game()->mfElapsedTime, elapsed) << "the timer counted on under the popup";
    engine::Runtime::Reset();
  }
}

}  // namespace
