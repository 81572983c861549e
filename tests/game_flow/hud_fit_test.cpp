// The counters of the top bars and of the sea floor stay in their boxes and
// clear of the crab icon beside them, up to the largest level and crab total
// the store holds (drawn frames: the label sizes come from the real font).
#include <string>

#include "engine/camera.h"
#include "engine/prefs.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "game/title/ui_manager.h"
#include "play_fixture.h"

namespace {

using engine::GameObject;
using engine::TextAlign;
using engine::TextLabel;

struct Span {
  float left, right;
};

class HudFitTest : public DrawnPlayFixture {
 protected:
  void SetUp() override {
    DrawnPlayFixture::SetUp();
    if (IsSkipped()) return;
    // A player at the last level with the largest crab total.
    DataManager::Instance().LoadPref();
    DataManager::miUserLevel = G::MAX_LEVEL - 1;
    DataManager::miFish = G::MAX_FISH;
    DataManager::mbTutorial = true;
    DataManager::Instance().SavePref();
  }
  void DrawFor(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame); i < n; ++i) DrawnFrame();
  }

  GameObject& Named(const std::string& name) {
    GameObject* o = engine::SceneManager::GetActiveScene().Find(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }

  // Where the label's text lies across the screen, as drawn.
  Span Text(const std::string& name) {
    TextLabel* l = Named(name).GetComponent<TextLabel>();
    EXPECT_FALSE(l->text.empty()) << name;
    const float w = l->MeasuredSize().x, x = l->transform().position().x;
    EXPECT_GT(w, 0.f) << name << " was drawn";
    if (l->alignment == TextAlign::Left) return {x, x + w};
    if (l->alignment == TextAlign::Right) return {x - w, x};
    return {x - w / 2, x + w / 2};
  }
  Span Icon(const std::string& name) {
    GameObject& o = Named(name);
    const float w = o.GetComponent<engine::SpriteRenderer>()->sprite->width * o.transform().lossyScale().x;
    const float x = o.transform().position().x;
    return {x - w / 2, x + w / 2};
  }

  // The level box ends, and the count box begins, at about x = -1.05; the
  // count box ends at about 1.45, short of the round button.
  void ExpectTopBar(const std::string& level, const std::string& icon, const std::string& count) {
    const Span lv = Text(level), ic = Icon(icon), n = Text(count);
    EXPECT_GE(lv.left, -3.4f) << level;
    EXPECT_LE(lv.right, -1.1f) << level << " runs out of its box";
    EXPECT_GE(n.left, ic.right) << count << " runs into the crab";
    EXPECT_LE(n.right, 1.45f) << count << " runs out of its box";
  }
};

TEST_F(HudFitTest, TheTitlesTopBarHoldsTheLastLevelAndTheLargestCrabTotal) {
  engine::SceneManager::LoadSceneNow("Title");
  DrawFor(12.f);  // the intro, up to the top bar
  EXPECT_EQ(Named("TxtTotalCrab").GetComponent<TextLabel>()->text, std::to_string(G::MAX_FISH) + "x");
  ExpectTopBar("TxtLevelTop", "CrabIcon", "TxtTotalCrab");
}

// The menu row's captions read in the smallest window (360 by 640, 50
// pixels a unit): letters of 12 pixels or more, white on the dark strip
// along the row (not on the pale sand), each clear of the next.
TEST_F(HudFitTest, TheTitlesMenuCaptionsAreLargeAndOnTheirDarkStrip) {
  engine::SceneManager::LoadSceneNow("Title");
  DrawFor(12.f);  // the intro, up to the menu
  GameObject& strip = Named("CaptionStrip");
  const engine::Vector2 half = strip.GetComponent<engine::SpriteRenderer>()->DrawSize() * 0.5f;
  const engine::Vector3 at = strip.transform().position(), scale = strip.transform().lossyScale();
  const float stripLeft = at.x - half.x * scale.x, stripRight = at.x + half.x * scale.x;
  const float stripBottom = at.y - half.y * scale.y, stripTop = at.y + half.y * scale.y;
  float lastRight = -100.f;
  for (const char* button : {"BtnRanking", "BtnRate", "BtnShare", "BtnOtherGames", "BtnExit"}) {
    const std::string name = std::string(button) + "Caption";
    SCOPED_TRACE(name);
    TextLabel* label = Named(name).GetComponent<TextLabel>();
    EXPECT_GE(label->fontSize * 640.f / 12.8f, 12.f) << "pixels of letter at 360 by 640";
    EXPECT_GT(label->color.r + label->color.g + label->color.b, 2.7f) << "white letters";
    EXPECT_GT(strip.GetComponent<engine::SpriteRenderer>()->sortingOrder, 0);
    EXPECT_LT(strip.GetComponent<engine::SpriteRenderer>()->sortingOrder, label->sortingOrder) << "the strip under it";
    const Span across = Text(name);
    const float y = label->transform().position().y, h = label->MeasuredSize().y;
    EXPECT_GE(across.left, stripLeft);
    EXPECT_LE(across.right, stripRight);
    EXPECT_GE(y - h / 2, stripBottom - 0.05f);
    EXPECT_LE(y + h / 2, stripTop + 0.05f);
    EXPECT_GT(across.left, lastRight + 0.05f) << "runs into the caption before it";
    lastRight = across.right;
  }
}

TEST_F(HudFitTest, ALevelsCountersHoldTheLastLevelAndTheLargestCrabTotal) {
  WriteMap(0, Pattern({{0, 0, enumType::GREEN}, {0, 2, enumType::F_RED}}));
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  DrawFor(0.2f);
  EXPECT_EQ(Named("TxtLevel").GetComponent<TextLabel>()->text, "LEVEL " + std::to_string(G::MAX_LEVEL));
  ExpectTopBar("TxtLevel", "FishIcon", "TxtFish");
  // The running total on the sea floor: right of its crab, left of the wall.
  const Span total = Text("TxtTotalCrab"), icon = Icon("TotalIcon");
  EXPECT_GE(total.left, icon.right) << "runs into the crab";
  EXPECT_LE(total.right, G::MAX_X) << "runs past the wall";
}

// The settings tell the two aiming switches apart: each has a picture of its
// own and a line that says what it draws, inside the panel and clear of
// every icon, name and switch.
TEST_F(HudFitTest, TheSettingsSayWhatEachAimingSwitchDraws) {
  WriteMap(0, Pattern({{0, 0, enumType::GREEN}, {0, 2, enumType::F_RED}}));
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  game()->ShowPause();
  game()->popSetting->SetActive(true);
  DrawFor(1.f);  // opened and laid out
  auto icon = [&](const char* name) { return Named(name).GetComponent<engine::SpriteRenderer>()->sprite; };
  EXPECT_NE(icon("IconAim guide"), icon("IconAimHelp")) << "one picture for both";
  struct Box {
    float left, right, bottom, top;
  };
  auto text = [&](const std::string& name) {
    TextLabel* l = Named(name).GetComponent<TextLabel>();
    const engine::Vector2 size = l->MeasuredSize();
    EXPECT_GT(size.x, 0.f) << name << " was drawn";
    const engine::Vector3 at = l->transform().position();
    return Box{at.x - size.x / 2, at.x + size.x / 2, at.y - size.y / 2, at.y + size.y / 2};
  };
  auto picture = [&](const std::string& name) {
    GameObject& o = Named(name);
    const engine::Vector2 size = o.GetComponent<engine::SpriteRenderer>()->DrawSize();
    const engine::Vector3 at = o.transform().position(), scale = o.transform().lossyScale();
    return Box{at.x - size.x * scale.x / 2, at.x + size.x * scale.x / 2, at.y - size.y * scale.y / 2,
               at.y + size.y * scale.y / 2};
  };
  auto apart = [](const Box& a, const Box& b) {
    return a.right <= b.left || a.left >= b.right || a.top <= b.bottom || a.bottom >= b.top;
  };
  const Box panel = picture("PopSetting/Panel");
  std::vector<std::pair<std::string, Box>> others;
  for (const char* row : {"Music", "Sound", "Aim guide", "AimHelp", "HighContrast"}) {
    others.emplace_back(std::string("Icon") + row, picture(std::string("Icon") + row));
    others.emplace_back(std::string("Txt") + row, text(std::string("Txt") + row));
    others.emplace_back(std::string("Btn") + row, picture(std::string("Btn") + row));
  }
  others.emplace_back("BtnClose", picture("PopSetting/BtnClose"));
  for (auto [hint, says] : {std::pair{"HintAim guide", "A straight line to the first touch"},
                            std::pair{"HintAimHelp", "The shot's path, off the walls"}}) {
    SCOPED_TRACE(hint);
    EXPECT_EQ(Named(hint).GetComponent<TextLabel>()->text, says);
    const Box b = text(hint);
    EXPECT_GE(b.left, panel.left + 0.4f) << "past the panel's border";
    EXPECT_LE(b.right, panel.right - 0.4f) << "past the panel's border";
    for (const auto& [name, other] : others)
      EXPECT_TRUE(apart(b, other)) << "over " << name;
  }
}

}  // namespace
