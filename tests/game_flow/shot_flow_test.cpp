// Real shots in the game scene: the flight at constant speed with wall
// bounces, where a touching shot settles, gaps it must not slip through, and
// the aiming that starts it (cancel line, lower bound, guide, switches,
// buttons).
#include <cmath>
#include <limits>
#include <set>

#include "game/aim/dot_liner.h"
#include "game/aim/liner.h"
#include "game/aim/shoot_crab.h"
#include "game/aim/wheel.h"
#include "play_fixture.h"

using engine::PointerPhase;
using engine::Vector2;

namespace {

// Row 0 holds a trapped crab of a colour the tests never shoot, so no
// level ends by freeing it.
constexpr int kAnchor = enumType::F_YELLOW;

class ShotFlowTest : public PlayFixture {
 protected:
  std::set<std::pair<int, int>> Cells() const {
    std::set<std::pair<int, int>> out;
    for (Tile* t : Board()) out.insert({t->row, t->col});
    return out;
  }
  void ExpectBoardOnGrid(const char* when, bool positions = true) {
    SCOPED_TRACE(when);
    std::set<std::pair<int, int>> seen;
    for (Tile* t : Board()) {
      EXPECT_TRUE(seen.insert({t->row, t->col}).second) << "two bubbles in row " << t->row << " col " << t->col;
      EXPECT_EQ(t->mbShift, t->row % 2 != 0);
      EXPECT_GE(t->col, 0);
      EXPECT_LE(t->col, t->mbShift ? 6 : 7);
      if (!positions) continue;  // neighbours of a fresh snap are still bumping
      Vector2 want = Cell(t->row, t->col);
      Vector2 at = t->transform().position().xy();
      EXPECT_NEAR(at.x, want.x, 2e-3f) << "row " << t->row << " col " << t->col;
      EXPECT_NEAR(at.y, want.y, 2e-3f) << "row " << t->row << " col " << t->col;
    }
  }
};

TEST_F(ShotFlowTest, ARoofHitAtXPointOneTakesColumnFourOfRowZeroSilently) {
  WriteMap(0, Pattern({{0, 7, kAnchor}}));
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  const float roof = game()->objRoof->transform().position().y;
  log_.Clear();
  sounds_.clear();
  FlightRecorder* rec = nullptr;
  auto shot = ShootAt({0.1f, 4.38f}, enumType::RED, &rec);
  ASSERT_TRUE(RunUntilPlaced(shot));
  Tile* t = shot->GetComponent<Tile>();
  ASSERT_NE(rec->FirstHit(), nullptr);
  EXPECT_EQ(rec->FirstHit()->tag, "Roof");
  EXPECT_NEAR(rec->FirstHit()->centre.x, 0.1f, 0.01f);
  EXPECT_EQ(t->row, 0);
  EXPECT_EQ(t->col, 4);
  EXPECT_FALSE(t->mbShift);
  ASSERT_TRUE(rec->placed);
  EXPECT_NEAR(rec->placedAt.x, G::START_POS_X + 4 * G::INTERVAL, 1e-5f);
  EXPECT_NEAR(rec->placedAt.y, roof - G::DIST_FROM_ROOF, 1e-5f);
  EXPECT_EQ(t->rb->bodyType(), engine::RigidbodyType2D::Static);
  EXPECT_FALSE(t->ballInPlay);
  ASSERT_NE(t->transform().parent(), nullptr);
  EXPECT_EQ(t->transform().parent()->gameObject().tag, "Roof");
  EXPECT_TRUE(log_.Contains("Distance : "));
  EXPECT_TRUE(log_.Contains("Shoot : "));
  EXPECT_TRUE(log_.Contains("Fire : "));
  EXPECT_EQ(Played("Sounds/BUBBLE_SHOOT"), 1);
  EXPECT_EQ(Played("Sounds/BUBBLE_STICK"), 0) << "a roof snap makes no sound";
}

// A shot that touches a bubble takes the free cell beside it nearest to where
// it touched: the one it lands in, not another neighbour of the hit bubble.
TEST_F(ShotFlowTest, AShotAtABubbleSticksInTheCellItLandsInWithASound) {
  struct Case {
    const char* name;
    Vector2 target;
    int row, col;  // where it sticks
  };
  const Case cases[] = {
      {"straight at the green's underside", {-0.37f, 3.0f}, 1, 2},
      {"at the cell below right", {0.f, 3.74f}, 1, 3},
      {"at the cell below left", {-0.74f, 3.74f}, 1, 2},
      {"up its right side", {0.37f, 4.38f}, 0, 4},
      {"up its left side", {-1.11f, 4.38f}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMap(0, Pattern({{0, 3, enumType::GREEN}, {0, 7, kAnchor}}));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    log_.Clear();
    sounds_.clear();
    FlightRecorder* rec = nullptr;
    auto shot = ShootAt(c.target, enumType::BLUE, &rec);
    ASSERT_TRUE(RunUntilPlaced(shot));
    Tile* t = shot->GetComponent<Tile>();
    ASSERT_NE(rec->FirstHit(), nullptr);
    EXPECT_EQ(rec->FirstHit()->tag, "Bubble");
    EXPECT_EQ(rec->FirstHit()->otherCol, 3) << "touched the green first";
    EXPECT_EQ(t->row, c.row);
    EXPECT_EQ(t->col, c.col);
    ASSERT_TRUE(rec->placed);
    EXPECT_NEAR(rec->placedAt.x, Cell(c.row, c.col).x, 1e-4f);
    EXPECT_NEAR(rec->placedAt.y, Cell(c.row, c.col).y, 1e-4f);
    EXPECT_EQ(t->transform().parent(), &game()->objRoof->transform()) << "hangs from the roof like the board";
    EXPECT_EQ(Played("Sounds/BUBBLE_SHOOT"), 1);
    EXPECT_EQ(Played("Sounds/BUBBLE_STICK"), 1);
    ASSERT_TRUE(log_.Contains("Distance : "));
    for (auto& line : log_.Lines()) {
      if (line.text.rfind("Distance : ", 0) == 0) {
        EXPECT_LT(std::stof(line.text.substr(11)), 0.5f) << line.text;
      }
    }
    ASSERT_TRUE(RunUntilTurnEnds());
    EXPECT_EQ(game()->miTurnCount, 1);
    EXPECT_TRUE(game()->Targetable());
    engine::Runtime::Reset();
  }
}

// Many angles, with steep zig-zags between the walls: every shot flies at
// 12 units a second, settles in a free cell next to what it touched, and
// the board never holds two bubbles in one cell.
TEST_F(ShotFlowTest, ShotsAtManyAnglesKeepSpeedAndSettleInFreeNeighbourCells) {
  WriteMap(60, Pattern({{0, 0, kAnchor},
                        {0, 1, enumType::ORANGE},
                        {0, 2, enumType::RED},
                        {0, 3, enumType::BROWN},
                        {0, 4, enumType::GREEN},
                        {0, 5, enumType::BLUE},
                        {0, 6, enumType::PURPLE},
                        {0, 7, enumType::SILVER},
                        {1, 2, enumType::GREEN},
                        {1, 5, enumType::RED}}));
  StartGame(60);
  ASSERT_TRUE(RunUntilTargeting());
  // Bounces that take half the speed (the physics takes the livelier of two
  // surfaces, so the shots get it too): the flight must give it back.
  int walls = 0;
  for (auto* edge : engine::SceneManager::GetActiveScene().FindObjectsOfType<engine::EdgeCollider2D>()) {
    edge->bounciness = 0.5f;
    ++walls;
  }
  ASSERT_EQ(walls, 2);
  const Vector2 targets[] = {{2.9f, -3.1f}, {-2.9f, -3.0f}, {-2.5f, 3.f}, {2.5f, 3.f},  {0.f, 3.f},
                             {2.9f, -2.5f}, {-1.2f, 2.f},   {1.2f, 2.f},  {-2.9f, -2.f}, {2.9f, -1.f},
                             {-0.6f, 1.f},  {0.6f, 1.f},    {-2.f, 0.f},  {2.f, 0.f},   {-2.9f, -3.15f},
                             {0.3f, 2.f},   {2.9f, 0.f},    {-2.9f, 1.f}};
  const enumType colours[] = {enumType::RED,    enumType::GREEN, enumType::BLUE,  enumType::PURPLE,
                              enumType::SILVER, enumType::BROWN, enumType::ORANGE};
  int bounced = 0, shots = 0;
  for (size_t i = 0; i < std::size(targets); ++i) {
    SCOPED_TRACE("shot " + std::to_string(i) + " at " + engine::ToString(targets[i]));
    const std::set<std::pair<int, int>> before = Cells();
    FlightRecorder* rec = nullptr;
    Cur()->Collider()->bounciness = 0.5f;
    auto shot = ShootAt(targets[i], colours[i % std::size(colours)], &rec);
    ASSERT_TRUE(RunUntilPlaced(shot));
    ++shots;
    Tile* t = shot->GetComponent<Tile>();

    // Constant speed: the body is at 12 at every step and really covers 0.24
    // per 0.02 s step between bounces.
    ASSERT_GE(rec->steps.size(), 3u);
    bool sawBounce = false;
    for (size_t k = 0; k < rec->steps.size(); ++k) {
      EXPECT_NEAR(rec->steps[k].vel.magnitude(), G::BUBBLE_SPEED, 1e-3f) << "step " << k;
      if (k == 0) continue;
      const auto& a = rec->steps[k - 1];
      const auto& b = rec->steps[k];
      if ((a.vel.x > 0) != (b.vel.x > 0)) {
        sawBounce = true;
        continue;
      }
      EXPECT_NEAR(Vector2::Distance(a.pos, b.pos), G::BUBBLE_SPEED * engine::Time::fixedDeltaTime, 1e-3f)
          << "step " << k;
    }
    bounced += sawBounce;

    // Where it settled.
    const FlightRecorder::Contact* hit = rec->FirstHit();
    ASSERT_NE(hit, nullptr);
    EXPECT_FALSE(before.count({t->row, t->col})) << "snapped into the occupied cell row " << t->row << " col " << t->col;
    if (hit->tag == "Roof") {
      EXPECT_EQ(t->row, 0);
    } else {
      bool neighbour = false;
      for (const SNAP_INFO& c : Tile::SnapCandidates(hit->otherPos, hit->otherCol, hit->otherRow, hit->otherShift))
        neighbour |= c.col == t->col && c.row == t->row;
      EXPECT_TRUE(neighbour) << "row " << t->row << " col " << t->col << " is not beside row " << hit->otherRow
                             << " col " << hit->otherCol;
    }
    // The snap measures from where the step left the bubble, which may be a
    // little past the touch (up to one step), so within a spacing of it.
    EXPECT_LT(Vector2::Distance(rec->placedAt, hit->centre), G::INTERVAL)
        << "settled far from where it touched: touched " << engine::ToString(hit->centre) << " (" << hit->tag
        << " row " << hit->otherRow << " col " << hit->otherCol << " at " << engine::ToString(hit->otherPos)
        << "), placed row " << t->row << " col " << t->col << " at " << engine::ToString(rec->placedAt);
    ASSERT_TRUE(rec->placed);
    EXPECT_NEAR(rec->placedAt.x, Cell(t->row, t->col).x, 1e-4f);
    EXPECT_NEAR(rec->placedAt.y, Cell(t->row, t->col).y, 1e-4f);
    ExpectBoardOnGrid("after the snap", false);
    ASSERT_TRUE(RunUntilTurnEnds());
    ExpectBoardOnGrid("after the turn");
    if (!game()->Targetable()) break;  // the level ended; what was played is checked
  }
  EXPECT_GE(shots, 12);
  EXPECT_GE(bounced, 4) << "the steep shots zig-zag between the walls";
}

// Bubbles closer than a bubble's width leave no way through.
TEST_F(ShotFlowTest, AShotDoesNotSlipThroughAGapInARow) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, int>> barrier;
    float aimX;
    float barrierY;  // the row the shot must not pass
  };
  std::vector<std::tuple<int, int, int>> row5;
  for (int c = 0; c < 7; ++c)
    if (c != 3) row5.emplace_back(5, c, c % 2 ? enumType::RED : enumType::BROWN);
  const float y5 = G::START_Y - 5 * G::INTERVAL_Y;
  const float y6 = G::START_Y - 6 * G::INTERVAL_Y;
  const Case cases[] = {
      {"one missing cell, aimed at its middle", row5, 0.f, y5},
      {"one missing cell, aimed a little right", row5, 0.15f, y5},
      {"one missing cell, aimed a little left", row5, -0.2f, y5},
      // Two bubbles of neighbouring rows one cell apart: 0.54 between them.
      {"a diagonal gap", {{5, 2, enumType::RED}, {6, 4, enumType::BROWN}}, -0.185f, y6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cells = c.barrier;
    for (int col = 0; col < 8; ++col) cells.emplace_back(0, col, col == 7 ? kAnchor : enumType::ORANGE);
    WriteMap(0, Pattern(cells));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    FlightRecorder* rec = nullptr;
    // Aim so the path crosses the barrier row at aimX.
    auto shot = ShootAt({c.aimX, c.barrierY}, enumType::SILVER, &rec);
    ASSERT_TRUE(RunUntilPlaced(shot));
    Tile* t = shot->GetComponent<Tile>();
    float highest = -10.f;
    for (auto& s : rec->steps) highest = std::max(highest, s.pos.y);
    EXPECT_LE(highest, c.barrierY + 1e-3f) << "flew past the barrier";
    EXPECT_GE(t->row, 5) << "settled above the barrier in row " << t->row << " col " << t->col;
    ASSERT_NE(rec->FirstHit(), nullptr);
    EXPECT_GE(rec->FirstHit()->otherRow, 5) << "touched row " << rec->FirstHit()->otherRow;
    engine::Runtime::Reset();
  }
}

// ---- aiming -----------------------------------------------------------------

class AimFlowTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    WriteMap(0, Pattern({{0, 2, enumType::GREEN}, {0, 3, enumType::GREEN}, {0, 7, kAnchor}}));
  }
  Liner& Aim() { return *game()->objLiner->GetComponent<Liner>(); }
  bool Fired() const { return game()->miTurnCount > 0 || game()->state != enumState::TARGETING; }
};

TEST_F(AimFlowTest, LettingGoBelowTheCancelLineFiresNothing) {
  for (float y : {-3.21f, -3.5f, -4.2f /* level with the pivot */}) {
    SCOPED_TRACE(y);
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    sounds_.clear();
    Pointer(PointerPhase::Down, {0.5f, 0.f});
    Frame();
    Pointer(PointerPhase::Move, {1.0f, 1.f});
    Frame();
    EXPECT_TRUE(Aim().objGhost->activeSelf()) << "the guide is up while aiming";
    for (float moveY : {-1.f, y}) {
      Pointer(PointerPhase::Move, {1.0f, moveY});
      Frame();
    }
    Pointer(PointerPhase::Up, {1.0f, y});
    Frame();
    Run(1.f);
    EXPECT_FALSE(Fired());
    EXPECT_EQ(Played("Sounds/BUBBLE_SHOOT"), 0);
    EXPECT_EQ(Cur()->transform().parent(), &game()->objLiner->transform()) << "still in the launcher";
    EXPECT_FALSE(Aim().objGhost->activeSelf());
    EXPECT_FALSE(Aim().dotLiner1->line->visible);
    EXPECT_FALSE(Aim().dotLiner2->line->visible);
    EXPECT_FALSE(Aim().scriptWheel->mbRotate);
    EXPECT_FALSE(Aim().scriptCrab->animator->GetBool("Control"));
    // Still a normal shot afterwards.
    AimAndRelease({0.f, 2.f});
    EXPECT_TRUE(Fired());
    engine::Runtime::Reset();
  }
}

// The pivot sits below the cancel line in the scene, so the lower bound is
// seen with the pivot raised into the play field.
TEST_F(AimFlowTest, TheAimIsNeverFlatOrDownward) {
  struct Case {
    Vector2 finger;  // relative to the pivot
    Vector2 dir;     // the raw aim after the bound
  };
  const Case cases[] = {
      {{2.f, 0.f}, {2.f, 0.4f}},    {{-1.5f, -1.f}, {-1.5f, 0.4f}}, {{0.5f, 0.3f}, {0.5f, 0.4f}},
      {{1.f, 2.f}, {1.f, 2.f}},     {{0.f, -0.5f}, {0.f, 0.4f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::ToString(c.finger));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    const Vector2 pivot{0.f, -1.5f};
    game()->objLiner->transform().SetPosition({pivot.x, pivot.y, 0.f});
    log_.Clear();
    Tap(pivot + c.finger);
    ASSERT_TRUE(Fired());
    Vector2 want = c.dir.normalized();
    EXPECT_NEAR(game()->mouseDir.x, want.x, 1e-4f);
    EXPECT_NEAR(game()->mouseDir.y, want.y, 1e-4f);
    EXPECT_NEAR(game()->mouseDir.magnitude(), 1.f, 1e-4f);
    EXPECT_TRUE(log_.Contains("Shoot : "));
    engine::Runtime::Reset();
  }
}

// However far to the side the pointer is let go (a script's x of 10^8, a
// finger at the window's edge), the shot leaves within the aim's limit and
// lands; pointers short of the limit aim where they point.
TEST_F(AimFlowTest, AnAimPastTheLimitIsHeldThereAndTheShotLands) {
  struct Case {
    Vector2 target;
    float angle;  // degrees from straight up the shot leaves at; NaN: where it points
  };
  const float aimed = std::nanf("");
  const Case cases[] = {{{1e8f, 0.f}, 80.f}, {{-1e8f, 0.f}, -80.f}, {{50.f, -3.f}, 80.f}, {{2.f, -1.2f}, aimed},
                        {{-2.9f, -3.f}, aimed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::ToString(c.target));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    const Vector2 offset = c.target - game()->objLiner->transform().position().xy();
    const float want = std::isnan(c.angle) ? std::atan2(offset.x, offset.y) * engine::mathf::Rad2Deg : c.angle;
    ASSERT_LT(std::fabs(want), Liner::kMaxAimAngle + 1e-3f);
    auto shot = ShootAt(c.target);
    ASSERT_TRUE(Fired());
    const float angle = std::atan2(game()->mouseDir.x, game()->mouseDir.y) * engine::mathf::Rad2Deg;
    EXPECT_NEAR(angle, want, 0.05f);
    EXPECT_NEAR(game()->mouseDir.magnitude(), 1.f, 1e-4f);
    EXPECT_TRUE(RunUntilPlaced(shot, 20.f)) << "the shot lands";
    engine::Runtime::Reset();
  }
}

// The one limit every aim goes through.
TEST(AimLimitTest, ClampAimHoldsEveryDirectionWithinTheLimit) {
  const float k = Liner::kMaxAimAngle * engine::mathf::Deg2Rad;
  const Vector2 right{std::sin(k), std::cos(k)}, left{-std::sin(k), std::cos(k)};
  struct Case {
    Vector2 in, out;
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  const Case cases[] = {
      {{0.f, 1.f}, {0.f, 1.f}},         {{2.f, 3.f}, {2.f, 3.f}} /* within: as it is */,
      {{1e8f, 0.4f}, right},            {{-1e8f, 0.4f}, left},
      {{50.f, 0.4f}, right},            {{1.f, -1.f}, right} /* downward */,
      {{inf, 0.4f}, right},             {{-inf, inf}, {-1.f, 1.f}},
      {{nan, 1.f}, {0.f, 1.f}},         {right, right},
      {{std::sin(k + 1e-3f), std::cos(k + 1e-3f)}, right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::ToString(c.in));
    const Vector2 got = Liner::ClampAim(c.in);
    EXPECT_NEAR(got.x, c.out.x, 1e-5f);
    EXPECT_NEAR(got.y, c.out.y, 1e-5f);
  }
  // The pointer's aim: the raw y held up first, then the same limit.
  EXPECT_NEAR(Liner::PointerAim({0.f, -3.f}).y, Liner::MIN_DIR_Y, 1e-6f);
  EXPECT_NEAR(Liner::PointerAim({1.f, 0.f}).x, 1.f, 1e-6f) << "68 degrees: within";
  EXPECT_NEAR(Liner::PointerAim({3.f, 0.f}).x, right.x, 1e-5f);
}

// The ghost bubble stands where the real shot first touches something: a
// bubble, the roof or a wall.
TEST_F(AimFlowTest, TheGhostBubbleIsWhereTheShotFirstTouches) {
  struct Case {
    const char* name;
    Vector2 target;
  };
  const Case cases[] = {
      {"straight at a bubble", {-0.37f, 3.f}},
      {"grazing a bubble's side", {-0.5f, 4.f}},
      {"at the roof", {1.2f, 4.3f}},
      {"at the left wall", {-2.9f, 0.f}},
      {"at the right wall, steeply", {2.9f, -2.9f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    DataManager::mbAimHelp = false;  // the straight guide, to the first touch
    Tile* cur = Cur();
    cur->SetProperties(0, 0, enumType::SILVER, false);  // pops nothing, so it stays to be looked at
    auto& rec = Record(cur->gameObject());
    rec.radius = WorldRadius(*cur);
    Pointer(PointerPhase::Down, c.target + Vector2{0.f, -0.3f});
    Frame();
    Pointer(PointerPhase::Move, c.target);
    Frame();
    GameObject* ghost = Aim().objGhost;
    ASSERT_TRUE(ghost->activeSelf());
    EXPECT_TRUE(Aim().dotLiner1->line->visible);
    const Vector2 shown = ghost->transform().position().xy();
    EXPECT_NEAR(Vector2::Distance(Aim().dotLiner1->posEnd, shown), 0.f, 1e-4f) << "the first segment ends at the ghost";
    Pointer(PointerPhase::Up, c.target);
    Frame();
    EXPECT_FALSE(ghost->activeSelf()) << "hidden once fired";
    engine::Ref<GameObject> shot(&cur->gameObject());
    ASSERT_TRUE(RunUntil([&] { return !rec.contacts.empty(); }, 3.f));
    const FlightRecorder::Contact first = rec.contacts.front();
    Vector2 touched = first.centre;
    const bool wall = first.tag != "Bubble" && first.tag != "Roof";
    if (wall) {
      // The physics reports a wall contact after the bounce has begun; the
      // touch itself is where the straight path meets the wall.
      ASSERT_TRUE(RunUntil([&] { return rec.steps.size() >= 2 && rec.steps.back().vel.x * rec.steps.front().vel.x < 0; }, 3.f));
      const FlightRecorder::Step& s0 = rec.steps.front();
      const float wallX = (s0.vel.x < 0 ? G::MIN_X : G::MAX_X) - (s0.vel.x < 0 ? -1.f : 1.f) * rec.radius;
      touched = s0.pos + s0.vel * ((wallX - s0.pos.x) / s0.vel.x);
    }
    EXPECT_LT(Vector2::Distance(shown, touched), wall ? 0.03f : 0.05f)
        << "ghost " << engine::ToString(shown) << " first contact " << engine::ToString(touched) << " (" << first.tag
        << ")";
    if (!wall) {
      ASSERT_TRUE(RunUntilPlaced(shot));
      EXPECT_LT(Vector2::Distance(shot->transform().position().xy(), shown), G::INTERVAL)
          << "settled within a spacing of the ghost";
    }
    engine::Runtime::Reset();
  }
}

TEST_F(AimFlowTest, WithTheGuideOffAimingAndShootingWorkWithoutGhostOrLines) {
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  DataManager::mbAiming = false;
  Pointer(PointerPhase::Down, {0.f, 0.f});
  Frame();
  for (float x : {0.3f, 0.6f, 0.9f}) {
    Pointer(PointerPhase::Move, {x, 1.f});
    Frame();
    EXPECT_FALSE(Aim().objGhost->activeSelf());
    EXPECT_FALSE(Aim().dotLiner1->line->visible);
    EXPECT_FALSE(Aim().dotLiner2->line->visible);
  }
  EXPECT_TRUE(Aim().scriptWheel->mbRotate) << "the wheel still spins";
  EXPECT_TRUE(Aim().scriptCrab->animator->GetBool("Control")) << "the crab still aims";
  const Vector2 up = game()->objLiner->transform().up();
  Vector2 want = (Vector2{0.9f, 1.f} - game()->objLiner->transform().position().xy()).normalized();
  EXPECT_NEAR(up.x, want.x, 1e-4f);
  Pointer(PointerPhase::Up, {0.9f, 1.f});
  Frame();
  EXPECT_TRUE(Fired());
  EXPECT_EQ(Played("Sounds/BUBBLE_SHOOT"), 1);
  EXPECT_FALSE(Aim().objGhost->activeSelf());
}

TEST_F(AimFlowTest, APressOnThePauseButtonNeverShoots) {
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  const Vector2 pause = game()->btnPause->transform().position().xy();
  // A tap opens the pause popup and fires nothing; a second tap closes it.
  Tap(pause);
  EXPECT_TRUE(Shown(game()->popPause));
  Run(0.5f);
  EXPECT_FALSE(Fired());
  BackKey();
  ASSERT_FALSE(Shown(game()->popPause));
  // A press that starts on the button and is dragged onto the board and let
  // go there is neither a click nor a shot.
  Pointer(PointerPhase::Down, pause);
  Frame();
  for (Vector2 p : {Vector2{1.5f, 3.f}, Vector2{0.5f, 1.f}, Vector2{0.f, 0.f}}) {
    Pointer(PointerPhase::Move, p);
    Frame();
  }
  Pointer(PointerPhase::Up, {0.f, 0.f});
  Frame();
  Run(0.5f);
  EXPECT_FALSE(Shown(game()->popPause));
  EXPECT_FALSE(Fired());
  EXPECT_EQ(Played("Sounds/BUBBLE_SHOOT"), 0);
  AimAndRelease({0.f, 2.f});
  EXPECT_TRUE(Fired()) << "the next press aims as usual";
}

}  // namespace
