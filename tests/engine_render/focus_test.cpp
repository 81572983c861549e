// The focus ring over a scene's buttons: which buttons it holds, how the
// keys and the pad move it, the press it makes, the keys it takes from the
// rest of the frame and when it is drawn.
#include "engine/focus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/scene.h"

using namespace engine;

namespace {

class FocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Runtime::Reset();
    Input::Reset();
    scene_ = &Runtime::Get().activeScene();
    scene_->CreateObject("Main Camera").AddComponent<Camera>();
    // A 2x2 grid, made in reading order: TL TR / BL BR.
    for (auto [name, x, y] : {std::tuple{"TL", -1.f, 1.f}, {"TR", 1.f, 1.f}, {"BL", -1.f, -1.f}, {"BR", 1.f, -1.f}})
      buttons_.push_back(&Make(name, {x, y}, 10));
  }
  void TearDown() override {
    Input::Reset();
    Runtime::Reset();
  }

 public:  // the steps' lambdas press keys
  Button& Make(const std::string& name, Vector2 at, int order) {
    GameObject& go = scene_->CreateObject(name);
    go.transform().SetPosition({at.x, at.y, 0.f});
    auto& b = go.AddComponent<Button>();
    b.size = {1.f, 0.6f};
    b.sortingOrder = order;
    b.onClick = [this, name] { clicks_ += name + " "; };
    return b;
  }
  // One frame with keys or pad buttons pressed in it (down, then up in the next).
  void Press(const std::function<void(bool)>& feed) {
    Frame([&] { feed(true); });
    Frame([&] { feed(false); });
  }
  void Key(KeyCode k) {
    Press([k](bool down) { Input::FeedKey(k, down); });
  }
  void Frame(const std::function<void()>& feed = {}) {
    Input::BeginFrame();
    if (feed) feed();
    Input::DispatchButtons();
    afterDispatch_ = Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::Space) ||
                     Input::GetPadButtonDown(PadButton::A) || Input::GetKeyDown(KeyCode::Left);
    Runtime::Get().Tick(1.f / 60.f);
  }
  static std::string Focused() {
    Button* b = Focus::current();
    return b ? b->gameObject().name : "";
  }
  std::string Ring() const {
    std::string out;
    for (Button* b : Focus::Ring()) out += b->gameObject().name + " ";
    return out;
  }

  Scene* scene_ = nullptr;
  std::vector<Button*> buttons_;
  std::string clicks_;
  bool afterDispatch_ = false;  // a press of the ring's keys was still there for the frame
};

TEST_F(FocusTest, TheRingHoldsWhatAPressCouldReach) {
  EXPECT_EQ(Ring(), "TL TR BL BR ");
  buttons_[1]->focusable = false;
  buttons_[2]->interactable = false;
  buttons_[3]->gameObject().SetActive(false);
  EXPECT_EQ(Ring(), "TL ");
  buttons_[1]->focusable = true;
  buttons_[1]->onClick = nullptr;
  EXPECT_EQ(Ring(), "TL ") << "a button without a click (a popup's dim) is no stop";
  // A popup over the grid: its dim takes every press behind it.
  GameObject& dim = scene_->CreateObject("Dim");
  dim.AddComponent<Button>().size = {20.f, 20.f};
  dim.GetComponent<Button>()->sortingOrder = 50;
  Make("OK", {0.f, 0.f}, 51);
  EXPECT_EQ(Ring(), "OK ");
}

TEST_F(FocusTest, TabAndTheArrowsMoveTheFocusAndReturnPressesIt) {
  Frame();
  EXPECT_EQ(Focused(), "TL") << "the first made";
  struct Step {
    std::function<void(FocusTest&)> press;
    const char* focused;
  };
  const Step steps[] = {
      {[](FocusTest& t) { t.Key(KeyCode::Tab); }, "TR"},
      {[](FocusTest& t) { t.Key(KeyCode::Tab); }, "BL"},
      {[](FocusTest& t) { t.Key(KeyCode::Tab); }, "BR"},
      {[](FocusTest& t) { t.Key(KeyCode::Tab); }, "TL"},  // round the ring
      {[](FocusTest& t) { t.Key(KeyCode::Right); }, "TR"},
      {[](FocusTest& t) { t.Key(KeyCode::Right); }, "TR"},  // nothing further: it stays
      {[](FocusTest& t) { t.Key(KeyCode::Down); }, "BR"},
      {[](FocusTest& t) { t.Press([](bool d) { Input::FeedPadButton(PadButton::DpadLeft, d); }); }, "BL"},
      {[](FocusTest& t) { t.Press([](bool d) { Input::FeedPadButton(PadButton::DpadUp, d); }); }, "TL"},
      {[](FocusTest& t) {
         t.Frame([] { Input::FeedKey(KeyCode::Shift, true); });
         t.Key(KeyCode::Tab);
         t.Frame([] { Input::FeedKey(KeyCode::Shift, false); });
       },
       "BR"},
  };
  for (const Step& s : steps) {
    s.press(*this);
    EXPECT_EQ(Focused(), s.focused);
  }
  EXPECT_EQ(clicks_, "") << "moving presses nothing";
  Key(KeyCode::Return);
  Key(KeyCode::Space);
  Press([](bool d) { Input::FeedPadButton(PadButton::A, d); });
  EXPECT_EQ(clicks_, "BR BR BR ");
}

// The ring's keys are its own while it holds a button, and the game's when
// it holds none.
TEST_F(FocusTest, TheRingTakesItsKeysOnlyWhileItHoldsAButton) {
  for (KeyCode k : {KeyCode::Return, KeyCode::Space, KeyCode::Left}) {
    Frame([k] { Input::FeedKey(k, true); });
    EXPECT_FALSE(afterDispatch_) << "taken by the ring";
    Frame([k] { Input::FeedKey(k, false); });
  }
  Frame([] { Input::FeedPadButton(PadButton::A, true); });
  EXPECT_FALSE(afterDispatch_);
  Frame([] { Input::FeedPadButton(PadButton::A, false); });
  for (Button* b : buttons_) b->gameObject().SetActive(false);
  Frame([] { Input::FeedKey(KeyCode::Return, true); });
  EXPECT_TRUE(afterDispatch_) << "no button: the press is the game's";
  EXPECT_EQ(Focused(), "");
}

// A popup over the focused button takes the focus; when it closes the focus
// goes back where it was.
TEST_F(FocusTest, TheFocusComesBackWhenAPopupOverItCloses) {
  Frame();
  Key(KeyCode::Tab);
  ASSERT_EQ(Focused(), "TR");
  GameObject& popup = scene_->CreateObject("Popup");
  GameObject& dim = scene_->CreateObject("Dim", &popup.transform());
  dim.AddComponent<Button>().size = {20.f, 20.f};
  dim.GetComponent<Button>()->sortingOrder = 50;
  Make("OK", {0.f, 0.f}, 51).transform().SetParent(&popup.transform());
  Frame();
  EXPECT_EQ(Focused(), "OK");
  popup.SetActive(false);
  Frame();
  EXPECT_EQ(Focused(), "TR");
}

// Until a key moves it, the focus is on the front-most button, also one
// that shows later (a title's play button after its intro); once moved it
// stays where the player put it.
TEST_F(FocusTest, TheFocusStartsOnTheFrontMostButtonUntilMoved) {
  Frame();
  EXPECT_EQ(Focused(), "TL");
  Make("Play", {0.f, -3.f}, 20);
  Frame();
  EXPECT_EQ(Focused(), "Play") << "it came in front";
  Key(KeyCode::Tab);
  EXPECT_EQ(Focused(), "TL") << "round the ring from the last made";
  Make("Later", {0.f, 3.f}, 30);
  Frame();
  EXPECT_EQ(Focused(), "TL") << "moved by the player: it stays";
}

// The frame is drawn round the focused button after a key or a pad, in
// front of it; a pointer press hides it.
TEST_F(FocusTest, TheFrameShowsForKeysAndPadsAndGoesForThePointer) {
  Frame();
  EXPECT_FALSE(Focus::shown()) << "nothing used yet but the pointer";
  Key(KeyCode::Down);
  ASSERT_TRUE(Focus::shown());
  GameObject* frame = scene_->Find("FocusRing");
  ASSERT_NE(frame, nullptr);
  auto* line = frame->GetComponent<LineRenderer>();
  ASSERT_EQ(line->points.size(), 5u);
  EXPECT_GT(line->sortingOrder, buttons_[2]->Order());
  for (const Vector3& p : line->points) {
    EXPECT_GT(std::fabs(p.x - -1.f), 0.5f - 1e-4f) << "outside BL's area";
    EXPECT_LT(std::fabs(p.x - -1.f), 0.7f);
    EXPECT_GT(std::fabs(p.y - -1.f), 0.3f - 1e-4f);
    EXPECT_LT(std::fabs(p.y - -1.f), 0.5f);
  }
  Frame([] { Input::FeedWorldPointer(PointerPhase::Down, {5.f, 5.f}); });
  EXPECT_FALSE(Focus::shown());
  Frame([] { Input::FeedWorldPointer(PointerPhase::Up, {5.f, 5.f}); });
  Press([](bool d) { Input::FeedPadButton(PadButton::DpadRight, d); });
  EXPECT_TRUE(Focus::shown());
  EXPECT_EQ(Focused(), "BR");
  Key(KeyCode::F12);
  Frame([] { Input::FeedWorldPointer(PointerPhase::Down, {5.f, 5.f}); });
  Frame([] { Input::FeedWorldPointer(PointerPhase::Up, {5.f, 5.f}); });
  Key(KeyCode::F12);
  EXPECT_FALSE(Focus::shown()) << "a screenshot key says nothing of the device";
}

}  // namespace
