// What a placed shot does to the board: same-coloured groups of three pop
// one after another with rising sounds, cut-off bubbles fall and free their
// crabs, a miss bumps its neighbours, and freed crabs are counted.
#include <set>

#include "game/aim/shoot_crab.h"
#include "game/creature/creatures.h"
#include "play_fixture.h"

using engine::Vector2;

namespace {

using Cells = std::vector<std::pair<int, int>>;
constexpr int kAnchor = enumType::F_YELLOW;  // never shot, so the level never clears by it
constexpr int R = enumType::RED;

class ClusterFlowTest : public PlayFixture {
 protected:
  void Start(const std::vector<std::tuple<int, int, int>>& cells) {
    WriteMap(0, Pattern(cells));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    WatchEffects();
  }
  Cells Missing(const Cells& cells) const {
    Cells out;
    for (auto [r, c] : cells)
      if (!At(r, c)) out.push_back({r, c});
    return out;
  }
  CrabPoses::Pose Pose() const {
    return engine::SceneManager::GetActiveScene().FindObjectOfType<CrabPoses>()->pose();
  }
};

TEST_F(ClusterFlowTest, GroupsOfThreeOrMorePopAndSmallerOnesBump) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, int>> cells;
    Cells popped;  // besides the shot, which lands in row 0 column 3
    Cells kept;
  };
  const Case cases[] = {
      {"a chain through one neighbour", {{0, 0, R}, {0, 1, R}, {0, 2, R}}, {{0, 0}, {0, 1}, {0, 2}}, {}},
      {"two touched directly", {{0, 2, R}, {0, 4, R}}, {{0, 2}, {0, 4}}, {}},
      {"one red and the shot", {{0, 2, R}, {0, 4, enumType::GREEN}}, {}, {{0, 2}, {0, 4}}},
      {"another colour breaks the chain",
       {{0, 0, R}, {0, 1, enumType::GREEN}, {0, 2, R}},
       {},
       {{0, 0}, {0, 1}, {0, 2}}},
      {"a trapped crab of the colour joins", {{0, 1, enumType::F_RED}, {0, 2, R}}, {{0, 1}, {0, 2}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cells = c.cells;
    cells.emplace_back(0, 7, kAnchor);
    Start(cells);
    const bool pops = !c.popped.empty();
    size_t heardFrom = heard_.size();
    FlightRecorder* rec = nullptr;
    auto shot = ShootAt(Cell(0, 3), enumType::RED, &rec);
    ASSERT_TRUE(RunUntilPlaced(shot));
    ASSERT_TRUE(rec->placed);
    EXPECT_NEAR(rec->placedAt.x, Cell(0, 3).x, 1e-4f) << "the shot landed elsewhere";
    if (pops) {
      EXPECT_EQ(game()->sameList.size(), c.popped.size() + 1);
    } else {
      EXPECT_LT(game()->sameList.size(), 3u);
    }

    // A miss and its direct neighbours hop up and come back.
    std::vector<std::pair<Tile*, float>> bumped;
    if (!pops) {
      std::set<std::pair<int, int>> neighbours;
      for (auto& ref : game()->shakeList) {
        Tile* t = game()->TileOf(ref);
        ASSERT_NE(t, nullptr);
        if (t != shot->GetComponent<Tile>()) neighbours.insert({t->row, t->col});
        bumped.push_back({t, Cell(t->row, t->col).y});  // its rest height
      }
      std::set<std::pair<int, int>> want;
      for (auto [r, col] : c.kept)
        if (Vector2::Distance(Cell(r, col), Cell(0, 3)) < 0.78f) want.insert({r, col});
      EXPECT_EQ(neighbours, want);
    }
    std::vector<float> peak(bumped.size(), -10.f);
    for (int f = 0; f < 33; ++f) {  // 0.55 s
      Frame();
      for (size_t i = 0; i < bumped.size(); ++i) peak[i] = std::max(peak[i], bumped[i].first->transform().position().y);
    }
    for (size_t i = 0; i < bumped.size(); ++i) {
      auto [t, y] = bumped[i];
      EXPECT_GT(peak[i], y + 0.25f) << "row " << t->row << " col " << t->col;
      EXPECT_NEAR(t->transform().position().y, y, 2e-3f) << "back at rest";
    }

    EXPECT_EQ(Missing(c.popped), c.popped) << "popped bubbles leave the board";
    EXPECT_TRUE(Missing(c.kept).empty());
    EXPECT_EQ(shot.get() == nullptr || shot->IsDestroyPending(), pops);
    EXPECT_EQ(pops_.size(), pops ? c.popped.size() + 1 : 0u) << "one pop effect per popped bubble";
    int popSounds = 0;
    for (auto& h : HeardSince(heardFrom)) popSounds += h.clip.rfind("Sounds/BUBBLE_POP", 0) == 0;
    EXPECT_EQ(popSounds, pops ? static_cast<int>(c.popped.size()) + 1 : 0);
    Frame();
    EXPECT_EQ(Pose(), pops ? CrabPoses::Pose::Like : CrabPoses::Pose::Dislike);
    ASSERT_TRUE(RunUntilTurnEnds());
    EXPECT_TRUE(game()->Targetable()) << "the next turn comes";
    engine::Runtime::Reset();
    pops_.clear();
    crabs_.clear();
  }
}

// A freed crab wanders the sea floor below the launcher: at any place of
// its walk, the slot of the next bubble included, it covers no part of the
// next bubble.
TEST_F(ClusterFlowTest, AFreedCrabNeverWalksOverTheNextBubble) {
  Start({{0, 1, enumType::F_RED}, {0, 2, R}, {0, 7, kAnchor}});
  auto shot = ShootAt(Cell(0, 3), enumType::RED);
  ASSERT_TRUE(RunUntilPlaced(shot));
  Run(5.f);  // dropped from the top row to the floor
  const auto crabs = engine::SceneManager::GetActiveScene().FindObjectsOfType<BabyCrab>();
  ASSERT_EQ(crabs.size(), 1u);
  engine::GameObject& crab = crabs.front()->gameObject();
  const float floor = crabs.front()->startY;
  ASSERT_NEAR(crab.transform().position().y, floor, 1e-3f) << "landed";
  const auto* body = crab.transform().Find("Body")->gameObject().GetComponent<engine::SpriteRenderer>();
  const float radius = G::scaleBubble.x * 0.37f;  // the next bubble's picture, about
  auto clear = [&] {
    const engine::Vector2 size = body->DrawSize();
    const engine::Vector3 at = body->transform().position(), scale = body->transform().lossyScale();
    const float top = at.y + size.y * std::fabs(scale.y) / 2, halfW = size.x * std::fabs(scale.x) / 2;
    return top < G::posNext.y - radius || at.x + halfW < G::posNext.x - radius ||
           at.x - halfW > G::posNext.x + radius;
  };
  // Where its walk crosses the slot.
  crab.transform().SetPosition({G::posNext.x, floor, 0.f});
  EXPECT_TRUE(clear()) << "on the slot at the height it walks";
  for (int i = 0; i < static_cast<int>(30.f / kFrame); ++i) {
    Frame();
    ASSERT_TRUE(clear()) << "at x " << crab.transform().position().x;
    ASSERT_NEAR(crab.transform().position().y, floor, 1e-3f);
  }
}

TEST_F(ClusterFlowTest, ATrappedCrabInAPoppedGroupIsFreedOnce) {
  Start({{0, 1, enumType::F_RED}, {0, 2, R}, {0, 7, kAnchor}});
  ASSERT_EQ(game()->miFishCount, 2);
  Tile* fish = At(0, 1);
  ASSERT_TRUE(fish->mbFish);
  EXPECT_EQ(fish->type, enumType::RED);
  sounds_.clear();
  auto shot = ShootAt(Cell(0, 3), enumType::RED);
  ASSERT_TRUE(RunUntilPlaced(shot));
  Run(0.3f);
  EXPECT_EQ(game()->miFreeFishCount, 1);
  EXPECT_EQ(DataManager::miFish, 1) << "the rescue total counts it at once";
  EXPECT_EQ(game()->txtFish->text, "1/2");
  EXPECT_EQ(game()->txtTotalCrab->text, "1x");
  ASSERT_EQ(crabs_.size(), 1u);
  EXPECT_EQ(crabs_[0].row, 0);
  EXPECT_EQ(crabs_[0].col, 1);
  EXPECT_EQ(Objects("FreeCrab"), 1) << "the freed crab walks off";
  std::set<std::pair<int, int>> popped;
  for (auto& e : pops_) popped.insert({e.row, e.col});
  EXPECT_TRUE(popped.count({0, 1})) << "the fish bubble bursts like the others";
  EXPECT_EQ(Played("Sounds/WOW1"), 1);
  ASSERT_TRUE(RunUntilTurnEnds());
  EXPECT_TRUE(game()->Targetable()) << "one crab is still trapped";
}

TEST_F(ClusterFlowTest, CutOffBubblesFallAndFreeTheirCrabsWithoutAPopEffect) {
  // The shot lands in row 0 column 3 and pops the reds beside it. The fish
  // hangs only from a popped red and holds an orange below it; the purple
  // touches a popped red and the blue, which stays.
  Start({{0, 1, enumType::BLUE},
         {0, 2, R},
         {0, 4, R},
         {0, 7, kAnchor},
         {1, 1, enumType::PURPLE},
         {1, 4, enumType::F_GREEN},
         {2, 5, enumType::ORANGE}});
  Tile* fish = At(1, 4);
  Tile* orange = At(2, 5);
  engine::Ref<GameObject> fishObj(&fish->gameObject()), orangeObj(&orange->gameObject());
  sounds_.clear();
  log_.Clear();
  auto shot = ShootAt(Cell(0, 3), enumType::RED);
  ASSERT_TRUE(RunUntilPlaced(shot));
  const double placed = engine::Time::time;
  ASSERT_EQ(game()->floatList.size(), 2u);
  ASSERT_TRUE(RunUntil([&] { return fish->mbRemoved; }, 1.f));
  EXPECT_NEAR(engine::Time::time - placed, 0.5, 2 * kFrame) << "they fall half a second after the snap";
  EXPECT_TRUE(log_.Contains("RemoveFloatList : 2"));
  for (Tile* t : {fish, orange}) {
    EXPECT_TRUE(t->mbRemoved);
    EXPECT_FALSE(t->Collider()->enabled()) << "falls through everything";
    EXPECT_EQ(t->rb->bodyType(), engine::RigidbodyType2D::Dynamic);
    EXPECT_FLOAT_EQ(t->rb->gravityScale(), 1.f);
  }
  const std::vector<Tile*> board = Board();
  EXPECT_EQ(std::count(board.begin(), board.end(), fish), 0);
  EXPECT_EQ(std::count(board.begin(), board.end(), orange), 0);
  for (auto [r, c] : Cells{{0, 1}, {1, 1}, {0, 7}}) EXPECT_NE(At(r, c), nullptr) << "row " << r << " col " << c << " stays";
  EXPECT_EQ(Played("Sounds/BUBBLE_POP5"), 2) << "each fall sounds once";

  // The crab is freed with no burst where it fell from.
  EXPECT_EQ(game()->miFreeFishCount, 1);
  EXPECT_EQ(DataManager::miFish, 1);
  ASSERT_EQ(crabs_.size(), 1u);
  EXPECT_EQ(crabs_[0].row, 1);
  EXPECT_EQ(crabs_[0].col, 4);
  for (auto& e : pops_) EXPECT_EQ(e.row, 0) << "only the reds burst";
  EXPECT_EQ(pops_.size(), 3u);
  // A second removal of a fallen bubble frees nothing more.
  fish->SetRemoved();
  fish->SetRemovedPop();
  EXPECT_EQ(game()->miFreeFishCount, 1);

  // Falling, then gone 3 s after the drop.
  // A hop up, then down under gravity.
  const float y0 = fish->transform().position().y;
  Run(0.2f);
  EXPECT_GT(fish->transform().position().y, y0);
  Run(1.3f);
  EXPECT_LT(fish->transform().position().y, y0 - 2.f);
  ASSERT_TRUE(RunUntil([&] { return !fishObj; }, 3.f));
  EXPECT_NEAR(engine::Time::time - placed, 3.5, 3 * kFrame);
  EXPECT_FALSE(orangeObj);
}

TEST_F(ClusterFlowTest, ABubblePlacedByARoofSnapHoldsWhatHangsFromIt) {
  Start({{0, 0, R}, {0, 1, R}, {0, 7, kAnchor}});
  FlightRecorder* rec = nullptr;
  auto roofShot = ShootAt(Cell(0, 4), enumType::BLUE, &rec);
  ASSERT_TRUE(RunUntilPlaced(roofShot));
  ASSERT_NE(rec->FirstHit(), nullptr);
  ASSERT_EQ(rec->FirstHit()->tag, "Roof");
  ASSERT_TRUE(RunUntilTurnEnds());
  auto hanging = ShootAt(Cell(1, 3), enumType::GREEN, &rec);  // under the roof-snapped blue
  ASSERT_TRUE(RunUntilPlaced(hanging));
  ASSERT_EQ(hanging->GetComponent<Tile>()->row, 1);
  ASSERT_TRUE(RunUntilTurnEnds());
  // Now pop the reds at the other end: the blue and the green stay.
  auto pop = ShootAt(Cell(0, 2), enumType::RED);
  ASSERT_TRUE(RunUntilPlaced(pop));
  ASSERT_EQ(game()->sameList.size(), 3u);
  bool blueOnTop = false;
  for (auto& ref : game()->topList) blueOnTop |= ref.get() == roofShot.get();
  EXPECT_TRUE(blueOnTop) << "a roof snap is row 0";
  EXPECT_TRUE(game()->floatList.empty());
  Run(1.f);
  ASSERT_TRUE(roofShot);
  ASSERT_TRUE(hanging);
  EXPECT_FALSE(roofShot->GetComponent<Tile>()->mbRemoved);
  EXPECT_FALSE(hanging->GetComponent<Tile>()->mbRemoved);
}

TEST_F(ClusterFlowTest, ABigGroupPopsInOrderWithRisingSoundsAFewHundredthsApart) {
  Start({{0, 0, R}, {0, 1, R}, {0, 2, R}, {0, 3, R}, {0, 4, R}, {0, 5, R}, {0, 7, kAnchor}});
  size_t from = heard_.size();
  auto shot = ShootAt(Cell(0, 6), enumType::RED);
  ASSERT_TRUE(RunUntilPlaced(shot));
  Run(0.6f);
  std::vector<Heard> pops;
  for (auto& h : HeardSince(from))
    if (h.clip.rfind("Sounds/BUBBLE_POP", 0) == 0) pops.push_back(h);
  const std::vector<std::string> want = {"Sounds/BUBBLE_POP1", "Sounds/BUBBLE_POP2", "Sounds/BUBBLE_POP3",
                                         "Sounds/BUBBLE_POP4", "Sounds/BUBBLE_POP5", "Sounds/BUBBLE_POP5",
                                         "Sounds/BUBBLE_POP5"};
  ASSERT_EQ(pops.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(pops[i].clip, want[i]);
    if (i == 0) continue;
    double gap = pops[i].time - pops[i - 1].time;
    EXPECT_GE(gap, 0.04 - 1e-6) << "pop " << i;
    EXPECT_LE(gap, 0.04 + kFrame + 1e-6) << "pop " << i;  // the first frame after 0.04 s
  }
  // From the shot outwards along the chain.
  ASSERT_EQ(pops_.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(pops_[i].row, 0);
    EXPECT_EQ(pops_[i].col, 6 - static_cast<int>(i));
    EXPECT_NEAR(pops_[i].time, pops[i].time, 1e-9) << "each burst comes with its sound";
  }
  EXPECT_EQ(Board().size(), 1u) << "only the anchor is left";
}

// The group is searched pass by pass outwards from the shot; the bubbles
// found beside one member pop most recently placed first, and the board
// list holds the pattern row by row, so within one member's neighbours the
// later row and the higher column go first.
TEST_F(ClusterFlowTest, AmongOneBubblesNeighboursTheLatestPlacedPopsFirst) {
  // The shot lands in row 0 column 3, between two reds; each of those has
  // two more red neighbours, and (0, 1) one more beyond.
  Start({{0, 0, R}, {0, 1, R}, {0, 2, R}, {0, 4, R}, {0, 5, R}, {0, 7, kAnchor}, {1, 1, R}, {1, 4, R}});
  size_t from = heard_.size();
  auto shot = ShootAt(Cell(0, 3), enumType::RED);
  ASSERT_TRUE(RunUntilPlaced(shot));
  Run(0.6f);
  const Cells want = {{0, 3},                  // the shot
                      {0, 4}, {0, 2},          // its neighbours, the later one first
                      {1, 4}, {0, 5},          // those of (0, 4)
                      {1, 1}, {0, 1},          // those of (0, 2)
                      {0, 0}};                 // the next pass
  Cells order;
  for (auto& e : pops_) order.push_back({e.row, e.col});
  EXPECT_EQ(order, want);
  std::vector<std::string> clips;
  for (auto& h : HeardSince(from))
    if (h.clip.rfind("Sounds/BUBBLE_POP", 0) == 0) clips.push_back(h.clip);
  const std::vector<std::string> rising = {"Sounds/BUBBLE_POP1", "Sounds/BUBBLE_POP2", "Sounds/BUBBLE_POP3",
                                           "Sounds/BUBBLE_POP4", "Sounds/BUBBLE_POP5", "Sounds/BUBBLE_POP5",
                                           "Sounds/BUBBLE_POP5", "Sounds/BUBBLE_POP5"};
  EXPECT_EQ(clips, rising);
  ASSERT_EQ(pops_.size(), 8u);
  EXPECT_EQ(Board().size(), 1u) << "only the anchor is left";
}

TEST_F(ClusterFlowTest, FreedCrabsCheerOnTheFirstAndEveryThird) {
  std::vector<std::tuple<int, int, int>> cells;
  for (int c = 0; c < 8; ++c) cells.emplace_back(0, c, enumType::F_BLUE);
  for (int c = 0; c < 4; ++c) cells.emplace_back(2, c, enumType::F_GREEN);
  Start(cells);
  ASSERT_EQ(game()->miFishCount, 12);
  const char* want[] = {"Sounds/WOW1", "", "Sounds/WOW2", "", "", "Sounds/WOW3", "", "", "Sounds/WOW1"};
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    sounds_.clear();
    game()->AddFreeFishCount();
    EXPECT_EQ(game()->miFreeFishCount, n);
    EXPECT_EQ(DataManager::miFish, n);
    EXPECT_EQ(game()->txtFish->text, std::to_string(n) + "/12");
    std::vector<std::string> wows;
    for (auto& s : sounds_)
      if (s.rfind("Sounds/WOW", 0) == 0) wows.push_back(s);
    if (*want[n - 1]) {
      EXPECT_EQ(wows, std::vector<std::string>{want[n - 1]});
    } else {
      EXPECT_TRUE(wows.empty()) << wows.front();
    }
  }
}

}  // namespace
