// Playing a level in scene tests: patterns by cell, shots at a world point
// with a chosen colour, a recorder of a shot's flight and contacts, sounds
// with the game time they were heard at, and counted pop and crab effects.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/physics.h"
#include "engine/time.h"
#include "game/aim/liner.h"
#include "game_fixture.h"

// Follows one shot: where it was at each physics step while in flight, and
// what it touched (the contact centre is the circle's centre at that contact).
// What a shot did in flight. Kept by the fixture, not by the bubble, so it
// can be read after the bubble has popped and is gone.
struct FlightRecorder {
  struct Step {
    engine::Vector2 pos;
    engine::Vector2 vel;
  };
  struct Contact {
    std::string tag;
    engine::Vector2 centre;    // this bubble's centre at the contact
    engine::Vector2 otherPos;  // the other object's world position then
    int otherCol = -1, otherRow = -1;
    bool otherShift = false;
  };
  std::vector<Step> steps;
  std::vector<Contact> contacts;  // until the first bubble or roof contact
  bool placed = false;
  engine::Vector2 placedAt{};  // where the snap put it, before any bump moved it
  float radius = 0.38f;        // the bubble collider's

  const Contact* FirstHit() const {
    for (const auto& c : contacts)
      if (c.tag == "Bubble" || c.tag == "Roof") return &c;
    return nullptr;
  }
};

// Fills a FlightRecorder while its bubble flies.
class FlightRecorderBehaviour : public engine::Behaviour {
 public:
  FlightRecorder* out = nullptr;

 protected:
  void FixedUpdate() override {
    Tile* t = gameObject().GetComponent<Tile>();
    if (!t || !t->ballInPlay || !t->rb) return;
    out->steps.push_back({transform().position().xy(), t->rb->velocity()});
  }
  void OnCollisionEnter2D(const engine::Collision2D& c) override {
    // The bubble's own handler has run: a snap has placed it by now.
    Tile* self = gameObject().GetComponent<Tile>();
    if (!out->placed && self && self->mbSnapped) {
      out->placed = true;
      out->placedAt = transform().position().xy();
    }
    if (out->FirstHit() || !c.gameObject) return;
    FlightRecorder::Contact k;
    k.tag = c.gameObject->tag;
    k.centre = c.point - c.normal * out->radius;
    k.otherPos = c.gameObject->transform().position().xy();
    if (Tile* other = c.gameObject->GetComponent<Tile>()) {
      k.otherCol = other->col;
      k.otherRow = other->row;
      k.otherShift = other->mbShift;
    }
    out->contacts.push_back(k);
  }
};

class PlayFixture : public GameFixture {
 protected:
  // A recorder of the flight of `bubble`, alive until the test ends.
  FlightRecorder& Record(engine::GameObject& bubble) {
    FlightRecorder& rec = flights_.emplace_back();
    bubble.AddComponent<FlightRecorderBehaviour>().out = &rec;
    return rec;
  }
  std::deque<FlightRecorder> flights_;
  struct Heard {
    std::string clip;
    double time;
  };
  struct Effect {
    int row, col;
    double time;
  };

  void SetUp() override {
    GameFixture::SetUp();
    engine::Audio::SetTrace([this](const std::string& event, const std::string& clip) {
      if (event == "stop") return;
      sounds_.push_back(clip);
      heard_.push_back({clip, engine::Time::time});
    });
  }

  // A pattern from (row, col, code) cells; rows up to the last one named.
  static std::string Pattern(const std::vector<std::tuple<int, int, int>>& cells) {
    int rows = 1;
    for (auto& [r, c, code] : cells) rows = std::max(rows, r + 1);
    std::vector<int> codes(static_cast<size_t>(rows * G::COUNT_COL), 0);
    for (auto& [r, c, code] : cells) codes[static_cast<size_t>(r * G::COUNT_COL + c)] = code;
    std::string out;
    for (size_t i = 0; i < codes.size(); ++i) out += (i ? "," : "") + std::to_string(codes[i]);
    return out;
  }

  float RoofY() const { return game()->objRoof->transform().position().y; }
  // A cell's centre where the roof is now (row 0 hangs DIST_FROM_ROOF under it).
  engine::Vector2 Cell(int row, int col) const {
    float x = G::START_POS_X + G::INTERVAL * static_cast<float>(col) + (row % 2 != 0 ? G::INTERVAL / 2.f : 0.f);
    return {x, RoofY() - G::DIST_FROM_ROOF - G::INTERVAL_Y * static_cast<float>(row)};
  }
  Tile* At(int row, int col) const {
    for (Tile* t : Board())
      if (t->row == row && t->col == col) return t;
    return nullptr;
  }

  Tile* Cur() const { return game()->TileOf(game()->curBubble); }
  static float WorldRadius(Tile& t) {
    auto* c = t.Collider();
    return c ? c->radius() * t.transform().lossyScale().x : 0.f;
  }
  // Presses a little below `target`, moves onto it and lets go: the aim is
  // the direction from the pivot to `target`.
  void AimAndRelease(engine::Vector2 target) { Drag(target + engine::Vector2{0.f, -0.3f}, target); }

  // Loads the current bubble with `colour` (REMOVED keeps the dealt one),
  // fires it at `target` and returns it with a recorder attached.
  engine::Ref<engine::GameObject> ShootAt(engine::Vector2 target, enumType colour = enumType::REMOVED,
                                          FlightRecorder** recorder = nullptr) {
    Tile* cur = Cur();
    if (!cur) return {};
    if (colour != enumType::REMOVED) cur->SetProperties(0, 0, colour, false);
    auto& rec = Record(cur->gameObject());
    rec.radius = WorldRadius(*cur);
    if (recorder) *recorder = &rec;
    engine::Ref<engine::GameObject> shot(&cur->gameObject());
    Frame();  // the recorder starts before the shot
    AimAndRelease(target);
    return shot;
  }
  bool RunUntilPlaced(const engine::Ref<engine::GameObject>& shot, float limit = 5.f) {
    return RunUntil(
        [&] {
          GameObject* o = shot.get();
          return !o || o->GetComponent<Tile>()->mbSnapped;
        },
        limit);
  }
  // Until the next aiming state, or a result popup.
  bool RunUntilTurnEnds(float limit = 10.f) {
    return RunUntil([this] { return game()->Targetable() || Shown(game()->popClear) || Shown(game()->popFail); },
                    limit);
  }
  static bool Shown(const engine::GameObject* o) { return o && o->activeSelf(); }
  static bool Shown(const engine::Ref<engine::GameObject>& o) { return Shown(o.get()); }

  // Loses the level in play: the bubble at row 0 column 0 is taken to just
  // under the loss line and a shot ends the turn; the fail popup is up.
  void LoseNow() {
    Tile* low = At(0, 0);
    low->transform().SetParent(nullptr);
    low->transform().SetPosition({low->transform().position().x, -2.5f, 0.f});
    auto shot = ShootAt(Cell(1, 4), enumType::SILVER);
    ASSERT_TRUE(RunUntilPlaced(shot));
    ASSERT_TRUE(RunUntil([&] { return Shown(game()->popFail); }, 2.f));
  }
  // Starts map 0 with two bubbles and no crab, so the end of the first turn
  // clears it; the clear popup is up.
  void ClearWithOneShot() {
    WriteMap(0, Pattern({{0, 0, enumType::GREEN}, {0, 5, enumType::BLUE}}));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
    auto shot = ShootAt(Cell(0, 3), enumType::SILVER);
    ASSERT_TRUE(RunUntilPlaced(shot));
    ASSERT_TRUE(RunUntil([&] { return Shown(game()->popClear); }, 2.f));
  }

  // A frame whose input is fed after the frame's start, as the app's event
  // pump does (keys fed before it would age out unseen).
  void FrameFeeding(const std::function<void()>& feed) {
    engine::Input::BeginFrame();
    feed();
    for (auto& e : pending_) engine::Input::FeedWorldPointer(e.first, e.second);
    pending_.clear();
    engine::Input::DispatchButtons();
    engine::Runtime::Get().Tick(kFrame);
  }
  // The back key: down in one frame, up in the next.
  void BackKey() {
    FrameFeeding([] { engine::Input::FeedKey(engine::KeyCode::Escape, true); });
    FrameFeeding([] { engine::Input::FeedKey(engine::KeyCode::Escape, false); });
  }

  // Counts the pop effect and the freed crab of every bubble now on the board
  // (and the launcher's), with the cell and the time they came.
  void WatchEffects() {
    std::vector<Tile*> tiles = Board();
    if (Tile* c = Cur()) tiles.push_back(c);
    if (Tile* n = game()->TileOf(game()->nextBubble)) tiles.push_back(n);
    for (Tile* t : tiles) {
      engine::Ref<engine::GameObject> self(&t->gameObject());
      auto note = [self](std::vector<Effect>& into) {
        Tile* me = self.get() ? self->GetComponent<Tile>() : nullptr;
        into.push_back({me ? me->row : -1, me ? me->col : -1, engine::Time::time});
      };
      engine::Prefab pop = t->pfExplosion;
      t->pfExplosion = [this, pop, note](engine::GameObject& g) {
        note(pops_);
        if (pop) pop(g);
      };
      engine::Prefab crab = t->pfCrab;
      t->pfCrab = [this, crab, note](engine::GameObject& g) {
        note(crabs_);
        if (crab) crab(g);
      };
    }
  }

  int Objects(const std::string& name) const {
    int n = 0;
    for (auto& o : engine::SceneManager::GetActiveScene().objects())
      if (o->name == name && !o->IsDestroyPending()) ++n;
    return n;
  }
  std::vector<Heard> HeardSince(size_t from, const std::string& prefix = "Sounds/") const {
    std::vector<Heard> out;
    for (size_t i = from; i < heard_.size(); ++i)
      if (heard_[i].clip.rfind(prefix, 0) == 0) out.push_back(heard_[i]);
    return out;
  }

  using GameObject = engine::GameObject;
  std::vector<Heard> heard_;
  std::vector<Effect> pops_;
  std::vector<Effect> crabs_;
};

// Plays with every frame drawn in a real (off-screen) window, for the tests
// that look at the picture: headless frames draw nothing.
class DrawnPlayFixture : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    engine::Renderer::Shutdown();
    engine::Renderer::Options options;
    options.incremental = false;
    if (!engine::Renderer::Init(options)) GTEST_SKIP() << "no off-screen video driver";
  }
  void TearDown() override {
    PlayFixture::TearDown();
    engine::Renderer::Shutdown();
  }
  OffscreenVideo video_;  // made before SetUp, gone after TearDown

  void DrawnFrame() {
    engine::Runtime::Get().Tick(kFrame, [] { engine::Renderer::DrawFrame(); });
  }
};
