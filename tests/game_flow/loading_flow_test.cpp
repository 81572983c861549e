// The loading scene (the wait, the progress read each frame, the 0.9 rule,
// the label's rounding, the hold before the switch, the empty name) and the
// scrolling background that lives through every scene.
#include <algorithm>
#include <set>

#include "base/scene_loader.h"
#include "engine/resources.h"
#include "game/effect/screen_effects.h"
#include "game_fixture.h"
#include "scenes/scene_kit.h"

namespace {

using engine::AsyncOperation;
using engine::SceneManager;

TEST(SceneLoaderText, APercentRoundsHalvesToTheEvenNeighbour) {
  struct Case {
    float p;
    const char* text;
  };
  for (Case c : {Case{0.f, "0%"}, Case{0.125f, "12%"}, Case{0.375f, "38%"}, Case{0.625f, "62%"}, Case{0.5f, "50%"},
                 Case{0.33f, "33%"}, Case{0.126f, "13%"}, Case{0.89f, "89%"}}) {
    EXPECT_EQ(SceneLoader::ProgressText(c.p), c.text) << c.p;
  }
}

class LoadingFlowTest : public GameFixture {
 protected:
  SceneLoader& Loader() { return *SceneManager::GetActiveScene().FindObjectOfType<SceneLoader>(); }
  std::string Label() { return Loader().txtLoading->text; }
  float Fill() { return Loader().imgProgress->fillAmount; }
};

// A load of our own whose progress the test sets: what the bar and the label
// show each frame, when the load starts and when the switch is allowed.
TEST_F(LoadingFlowTest, TheBarFollowsTheLoadUpTo90PercentThenHoldsAFullBarFor02Seconds) {
  struct Step {
    float progress;
    const char* label;
    float fill;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // one frame each, after the load has started
  };
  const Case cases[] = {
      {"a load in steps",
       {{0.125f, "12%", 0.125f}, {0.375f, "38%", 0.375f}, {0.89f, "89%", 0.89f}, {0.9f, "100%", 1.f}}},
      // Ready in its first frame: "0%" for the second's wait, then a full bar.
      {"ready at once", {{0.9f, "100%", 1.f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<AsyncOperation> op;
    std::vector<std::string> asked;
    SceneLoader::startLoad = [&](const std::string& name) {
      asked.push_back(name);
      op = std::make_shared<AsyncOperation>();
      op->progress = c.steps.size() == 1 ? c.steps[0].progress : 0.f;
      return op;
    };
    SceneManager::LoadSceneNow("Loading");
    EXPECT_EQ(Label(), "0%");
    const double t0 = engine::Time::time;
    ASSERT_TRUE(RunUntil([&] { return op != nullptr; }, 2.f));
    EXPECT_NEAR(engine::Time::time - t0, 1.0, 1.5 * kFrame) << "the load starts after a second";
    EXPECT_EQ(asked, std::vector<std::string>{"Title"}) << "the scene the app opens first";
    EXPECT_FALSE(op->allowSceneActivation) << "the switch is held back";
    if (c.steps.size() > 1) {
      EXPECT_EQ(Label(), "0%");
      for (const Step& s : c.steps) {
        op->progress = s.progress;
        Frame();
        EXPECT_EQ(Label(), s.label) << s.progress;
        EXPECT_FLOAT_EQ(Fill(), s.fill) << s.progress;
      }
    } else {
      Frame();
      EXPECT_EQ(Label(), "100%");
      EXPECT_FLOAT_EQ(Fill(), 1.f);
    }
    const double full = engine::Time::time;
    ASSERT_TRUE(RunUntil([&] { return op->allowSceneActivation; }, 1.f));
    EXPECT_NEAR(engine::Time::time - full, 0.2, 1.5 * kFrame) << "a full bar for 0.2 s before the switch";
    EXPECT_EQ(Label(), "100%");
    engine::Runtime::Reset();
  }
}

// The real load: the next scene's sprites are read and rasterised before the
// switch, so building it afterwards reads nothing new. The title is what the
// loading scene opens; the level is checked through the same bar.
TEST_F(LoadingFlowTest, TheRealLoadPreparesEverySpriteOfTheNextSceneAndSwitches) {
  for (const char* next : {"Title", "Game"}) {
    SCOPED_TRACE(next);
    engine::Resources::UnloadAll();
    const std::string target = next;
    SceneLoader::startLoad = [target](const std::string&) { return SceneManager::LoadSceneAsync(target); };
    SceneManager::LoadSceneNow("Loading");
    const std::vector<std::string> ownSprites = engine::Resources::SpritePaths();
    std::vector<std::string> labels;
    std::vector<std::string> beforeSwitch;
    ASSERT_TRUE(RunUntil(
        [&] {
          if (SceneManager::GetActiveScene().name() != "Loading") return true;
          if (labels.empty() || labels.back() != Label()) labels.push_back(Label());
          beforeSwitch = engine::Resources::SpritePaths();
          return false;
        },
        5.f));
    EXPECT_EQ(SceneManager::GetActiveScene().name(), target);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.front(), "0%");
    EXPECT_EQ(labels.back(), "100%");
    EXPECT_GT(beforeSwitch.size(), ownSprites.size()) << "the load read the next scene's sprites";
    // Everything the scene's build and its first seconds asked for was there already.
    Run(3.f);
    const std::set<std::string> prepared(beforeSwitch.begin(), beforeSwitch.end());
    for (const std::string& path : engine::Resources::SpritePaths())
      EXPECT_TRUE(prepared.count(path)) << path << " was read only after the switch";
    EXPECT_TRUE(log_.Contains("Prepared ")) << "the preparation says what it did";
    if (target == "Game") {
      EXPECT_TRUE(game() && game()->state != enumState::INIT) << "the level runs";
    }
    engine::Runtime::Reset();
  }
}

// An empty scene name: a toast, the label as the scene gave it, no load.
TEST_F(LoadingFlowTest, AnEmptySceneNameShowsTheToastAndStays) {
  int loads = 0;
  SceneLoader::startLoad = [&](const std::string& name) {
    ++loads;
    return SceneManager::LoadSceneAsync(name);
  };
  SceneManager::Register("EmptyLoading", [](engine::Scene& scene) {
    engine::Camera::SetMain(&scene.CreateObject("Main Camera").AddComponent<engine::Camera>());
    auto& label = scene.CreateObject("TxtLoading").AddComponent<engine::TextLabel>();
    label.text = "Loading";
    auto& loader = scene.CreateObject("SceneLoader").AddComponent<SceneLoader>();
    loader.FIRST_SCENE_NAME = "";
    loader.txtLoading = &label;
  });
  SceneManager::LoadSceneNow("EmptyLoading");
  Run(3.f);
  auto* device = dynamic_cast<FakeDevice*>(&Device::Current());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->toasts, std::vector<std::string>{"First Scene is not set."});
  EXPECT_EQ(Loader().txtLoading->text, "Loading");
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "EmptyLoading");
}

// ---- the scrolling background --------------------------------------------------

std::vector<BgScroll*> LiveScrolls() {
  std::vector<BgScroll*> out;
  for (engine::Scene* s : engine::Runtime::Get().loadedScenes())
    for (BgScroll* b : s->FindObjectsOfType<BgScroll>()) out.push_back(b);
  return out;
}

// A scene with nothing but a camera and the scrolling layer, as a scene
// places it.
void StartScrollScene() {
  SceneManager::Register("Scroll", [](engine::Scene& scene) {
    engine::Camera::SetMain(&scene.CreateObject("Main Camera").AddComponent<engine::Camera>());
    engine::GameObject& scroll = kit::MakeSprite(scene, "BgScroll", "bg_scroll", {0.f, 0.f, 0.f}, kit::kBackground + 1);
    scroll.GetComponent<engine::SpriteRenderer>()->size = {7.2f, 12.8f};
    scroll.AddComponent<BgScroll>();
  });
  SceneManager::LoadSceneNow("Scroll");
}

TEST_F(LoadingFlowTest, OneScrollingBackgroundLivesThroughSceneLoadsAndKeepsItsOffsetAndSpeed) {
  StartScrollScene();
  ASSERT_TRUE(BgScroll::Instance);
  BgScroll* first = BgScroll::Instance.get();
  Run(2.f);
  EXPECT_NEAR(first->Target_Offset, 2.f * 0.05f, 2 * kFrame * 0.05f);
  first->ScrollSpeed = 0.3f;
  const float offset = first->Target_Offset;
  engine::SceneManager::LoadScene("Scroll");  // the scene again, with a copy of its own
  Frame();
  EXPECT_EQ(BgScroll::Instance.get(), first) << "the first one survives";
  Frame();
  ASSERT_EQ(LiveScrolls(), std::vector<BgScroll*>{first}) << "the copy of the new scene destroyed itself";
  EXPECT_FLOAT_EQ(first->ScrollSpeed, 0.3f);
  EXPECT_GT(first->Target_Offset, offset) << "no jump back to 0";
  EXPECT_LT(first->Target_Offset, offset + 0.3f * 3 * kFrame + 1e-4f);
  // The picture repeats: its offset is the fraction of the running one.
  const float shown = first->srTexture->textureOffset.y;
  EXPECT_NEAR(shown, first->Target_Offset - std::floor(first->Target_Offset), 1e-5f);
}

TEST_F(LoadingFlowTest, TheScrollSpeedStaysBetweenItsBounds) {
  StartScrollScene();
  BgScroll& scroll = *BgScroll::Instance;
  scroll.SpeedDown();
  EXPECT_FLOAT_EQ(scroll.ScrollSpeed, 0.05f) << "never below 0.05";
  scroll.SpeedUp();
  EXPECT_FLOAT_EQ(scroll.ScrollSpeed, 0.1f);
  for (int i = 0; i < 200; ++i) scroll.SpeedUp();
  EXPECT_FLOAT_EQ(scroll.ScrollSpeed, BgScroll::SPEED_MAX) << "never above 5";
  for (int i = 0; i < 200; ++i) scroll.SpeedDown();
  EXPECT_FLOAT_EQ(scroll.ScrollSpeed, 0.05f);
}

}  // namespace
