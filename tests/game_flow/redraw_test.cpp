// The window's picture drawn the cheap way (only what changed since the last
// frame, kept between frames) is the picture drawn whole, pixel for pixel, at
// every moment of a scripted level: waiting, aiming across the board, a shot
// with its pops and falls, the pause popup and back; the title; and every
// frame of a shot into a gap of a later board.
#include <cstdlib>

#include "engine/detail/render_internal.h"
#include "game_fixture.h"

namespace {

using engine::PointerPhase;
using engine::Vector2;

struct Capture {
  int frame = 0;
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
};

class RedrawTest : public GameFixture {
 protected:
  void TearDown() override {
    GameFixture::TearDown();
    engine::Renderer::Shutdown();
  }

  bool OpenWindow(bool incremental) {
    engine::Renderer::Shutdown();
    engine::Renderer::Options options;
    options.incremental = incremental;
    return engine::Renderer::Init(options);
  }

  // One frame as the app's windowed loop runs it, drawn and shown.
  void DrawnFrame(bool backKey = false) {
    engine::Input::BeginFrame();
    for (auto& e : pending_) engine::Input::FeedWorldPointer(e.first, e.second);
    pending_.clear();
    if (backKey) engine::Input::FeedKey(engine::KeyCode::Escape, true);
    engine::Input::DispatchButtons();
    engine::Runtime::Get().Tick(kFrame, [] { engine::Renderer::DrawFrame(); });
    ++frame_;
    if (backKey) engine::Input::FeedKey(engine::KeyCode::Escape, false);
  }
  void Grab(std::vector<Capture>& out) {
    Capture c;
    c.frame = frame_;
    ASSERT_TRUE(engine::detail::ReadFrame(c.pixels, c.w, c.h));
    out.push_back(std::move(c));
  }
  void Frames(int n, int every, std::vector<Capture>& out) {
    for (int i = 1; i <= n; ++i) {
      DrawnFrame();
      if (i % every == 0) Grab(out);
    }
  }

  // A level from its first frame, with its own seed.
  void StartLevel(int map, uint32_t seed) {
    frame_ = 0;
    engine::Random::InitState(seed);
    StartGame(map);
  }

  // The scripted level, the same both times.
  std::vector<Capture> Play() {
    std::vector<Capture> out;
    StartLevel(0, 1234);
    Frames(60, 20, out);
    // Aim: hold and sweep from the left wall to the right one.
    Pointer(PointerPhase::Down, {-2.f, -1.f});
    DrawnFrame();
    for (int i = 0; i <= 60; ++i) {
      float t = static_cast<float>(i) / 60.f;
      Pointer(PointerPhase::Move, {-2.6f + 5.2f * t, -0.5f + 0.8f * t * (1.f - t)});
      DrawnFrame();
      if (i % 6 == 0) Grab(out);
    }
    // Shoot, and watch the flight, the pops and the next bubble coming.
    Pointer(PointerPhase::Up, {0.3f, 0.5f});
    Frames(150, 10, out);
    // The pause popup over the frozen level, and back.
    DrawnFrame(true);
    Frames(30, 10, out);
    EXPECT_TRUE(game() && game()->popPause && game()->popPause->activeSelf()) << "the pause popup is up";
    DrawnFrame(true);
    Frames(30, 10, out);
    EXPECT_FALSE(game() && game()->popPause && game()->popPause->activeSelf()) << "and down again";
    return out;
  }

  // The title's intro to its finished screen: the octopus with its turned
  // legs rises, the group leaves past the top edge, the board and the panel
  // come in.
  std::vector<Capture> PlayTitle() {
    std::vector<Capture> out;
    frame_ = 0;
    engine::Random::InitState(99);
    engine::SceneManager::LoadSceneNow("Title");
    Frames(60 * 8, 12, out);
    return out;
  }

  // A later board (its shape leaves a gap up the middle), and one shot up
  // into the gap, every frame of its flight and landing.
  std::vector<Capture> PlayShotIntoTheGap() {
    std::vector<Capture> out;
    StartLevel(12, 77);
    Frames(200, 50, out);
    Pointer(PointerPhase::Down, {0.f, 0.f});
    DrawnFrame();
    Pointer(PointerPhase::Move, {0.3f, 2.f});
    DrawnFrame();
    Grab(out);
    Pointer(PointerPhase::Up, {0.3f, 2.f});
    Frames(90, 1, out);
    return out;
  }

  std::vector<Capture> Play(const std::string& scenario) {
    if (scenario == "the title") return PlayTitle();
    if (scenario == "a shot into a gap") return PlayShotIntoTheGap();
    return Play();
  }

  void Compare(const std::vector<Capture>& cheap, const std::vector<Capture>& whole);

  int frame_ = 0;
  OffscreenVideo video_;  // made before SetUp, gone after TearDown
};

TEST_F(RedrawTest, DrawingOnlyWhatChangedGivesThePictureDrawnWhole) {
  for (const std::string scenario : {"a level", "the title", "a shot into a gap"}) {
    SCOPED_TRACE(scenario);
    if (!OpenWindow(true)) GTEST_SKIP() << "no off-screen video driver";
    std::vector<Capture> cheap = Play(scenario);
    Restart();
    ASSERT_TRUE(OpenWindow(false));
    std::vector<Capture> whole = Play(scenario);
    Compare(cheap, whole);
    Restart();
  }
}

void RedrawTest::Compare(const std::vector<Capture>& cheap, const std::vector<Capture>& whole) {
  ASSERT_EQ(cheap.size(), whole.size());
  ASSERT_FALSE(cheap.empty());
  int changing = 0;
  for (size_t k = 0; k < cheap.size(); ++k) {
    const Capture& a = cheap[k];
    const Capture& b = whole[k];
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
      if (a.pixels[i] != b.pixels[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "frame " << a.frame << ": " << differ << " pixels differ, the first at ("
                          << first % static_cast<size_t>(a.w) << ", " << first / static_cast<size_t>(a.w) << ")";
    if (k > 0 && a.pixels != cheap[k - 1].pixels) ++changing;
  }
  // The moments really are different pictures (a frozen or blank window would pass the above).
  EXPECT_GE(changing, static_cast<int>(cheap.size()) / 2);
}

}  // namespace
