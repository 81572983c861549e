// The aiming help: the guide drawn as the path the shot really takes, up to
// where it touches a bubble or the roof, through one wall bounce, from the
// casts the shot's own physics meets; the default guide stays as it was.
#include "game/aim/dot_liner.h"
#include "game/popup/popups.h"
#include "play_fixture.h"

using engine::PointerPhase;
using engine::Vector2;

namespace {

constexpr int kAnchor = enumType::F_YELLOW;

class AimHelpTest : public PlayFixture {
 protected:
  Liner& Aim() { return *game()->objLiner->GetComponent<Liner>(); }
  void BackKeyOpensTheSettings() {
    BackKey();
    Tap(game()->popPause->transform().Find("BtnSetting")->position().xy());
    ASSERT_TRUE(Shown(game()->popSetting));
  }
};

TEST_F(AimHelpTest, ThePathEndsWhereTheRealShotFirstTouchesWithAndWithoutABounce) {
  struct Case {
    const char* name;
    Vector2 target;  // dragged to, not let go yet
    bool bounce;
  };
  const Case cases[] = {
      {"straight up at a bubble", {-0.37f, 3.f}, false},
      {"off the left wall onto a bubble", {-2.9f, -0.4f}, true},
      {"off the right wall onto a bubble", {2.9f, -0.9f}, true},
      {"off the left wall to the roof", {-2.9f, 0.9f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMap(0, Pattern({{0, 0, enumType::GREEN},
                         {0, 1, enumType::GREEN},
                         {1, 0, enumType::BLUE},
                         {0, 2, enumType::GREEN},
                         {0, 3, enumType::GREEN},
                         {0, 6, enumType::BLUE},
                         {0, 7, kAnchor},
                         {1, 6, enumType::BLUE}}));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    DataManager::mbAimHelp = true;
    Tile* cur = Cur();
    cur->SetProperties(0, 0, enumType::SILVER, false);  // pops nothing
    auto& rec = Record(cur->gameObject());
    rec.radius = WorldRadius(*cur);
    Pointer(PointerPhase::Down, c.target + Vector2{0.f, -0.3f});
    Frame();
    Pointer(PointerPhase::Move, c.target);
    Frame();
    ASSERT_TRUE(Aim().objGhost->activeSelf());
    const Vector2 ghost = Aim().objGhost->transform().position().xy();
    EXPECT_EQ(Aim().dotLiner2->line->visible, c.bounce) << "the second segment is the leg after the bounce";
    if (c.bounce) {
      EXPECT_LT(Vector2::Distance(Aim().dotLiner2->posEnd, ghost), 1e-4f) << "it ends at the ghost";
      EXPECT_GT(std::fabs(Aim().dotLiner1->posEnd.x), 2.5f) << "the first one ends at the wall";
    }
    const Liner::ShotPath path = Liner::PathOf(game()->objLiner->transform().position().xy(), Aim().distReal,
                                               game()->objLiner->transform().up());
    engine::Ref<GameObject> shot(&cur->gameObject());
    Pointer(PointerPhase::Up, c.target);
    Frame();
    ASSERT_TRUE(RunUntilPlaced(shot));
    const FlightRecorder::Contact* first = rec.FirstHit();
    ASSERT_NE(first, nullptr);
    EXPECT_LT(Vector2::Distance(first->centre, ghost), 0.05f)
        << "ghost " << engine::ToString(ghost) << " touched at " << engine::ToString(first->centre) << " ("
        << first->tag << ")";
    // The cell the snap rule gives from the path's end is where it settled.
    Tile* placed = shot->GetComponent<Tile>();
    ASSERT_TRUE(path.hit);
    GameObject& touched = path.hit.collider->gameObject();
    std::vector<SNAP_INFO> cells;
    if (Tile* t = touched.GetComponent<Tile>())
      cells = Tile::SnapCandidates(touched.transform().position().xy(), t->col, t->row, t->mbShift);
    else
      cells = Tile::RoofCandidates(touched.transform().position().xy());
    const SNAP_INFO* cell = Tile::Nearest(cells, path.end, nullptr);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(std::pair(placed->row, placed->col), std::pair(cell->row, cell->col));
    engine::Runtime::Reset();
  }
}

// With the help off the guide is the straight line it always was: past the
// ghost on to the frame, whatever a wall would do to the shot.
TEST_F(AimHelpTest, OffTheGuideGoesStraightOnAsBefore) {
  WriteMap(0, Pattern({{0, 2, enumType::GREEN}, {0, 7, kAnchor}}));
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  DataManager::mbAimHelp = false;  // switched off in the settings
  Pointer(PointerPhase::Down, {-2.9f, -0.7f});
  Frame();
  Pointer(PointerPhase::Move, {-2.9f, -0.4f});
  Frame();
  const Vector2 ghost = Aim().objGhost->transform().position().xy();
  EXPECT_GT(std::fabs(ghost.x), 2.5f) << "the ghost at the wall";
  EXPECT_TRUE(Aim().dotLiner2->line->visible);
  EXPECT_LT(Aim().dotLiner2->posEnd.x, ghost.x) << "the line goes on into the wall";
  DataManager::mbAimHelp = true;
  Pointer(PointerPhase::Move, {-2.9f, -0.45f});
  Frame();
  EXPECT_GT(Aim().dotLiner2->posEnd.x, Aim().dotLiner1->posEnd.x) << "with the help, off the wall";
}

// The settings offer the help as a switch of its own, on for a new player,
// saved at once and kept over a new start (the guide itself comes back on at
// every title).
TEST_F(AimHelpTest, TheSettingsSwitchItAndItIsKept) {
  WriteMap(0, Pattern({{0, 2, enumType::GREEN}, {0, 7, kAnchor}}));
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  BackKeyOpensTheSettings();
  auto& pop = *game()->popSetting->GetComponent<PopSetting>();
  EXPECT_EQ(pop.btnAimHelp->sprite, pop.spriteOn) << "on for a new player";
  EXPECT_EQ(pop.txtAimHelp->text, "Aiming help");
  sounds_.clear();
  Tap(pop.btnAimHelp->transform().position().xy());
  EXPECT_FALSE(DataManager::mbAimHelp);
  EXPECT_EQ(pop.btnAimHelp->sprite, pop.spriteOff);
  EXPECT_EQ(Played("Sounds/BUTTON"), 1);
  Restart();
  DataManager::Instance().LoadPref();
  EXPECT_FALSE(DataManager::mbAimHelp) << "the choice read back from the store";
}

}  // namespace
