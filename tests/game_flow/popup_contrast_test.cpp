// Every text of a popup stays readable over what is behind it: the grey
// board after a loss, the dimmed board after a clear (and its review
// question), under the pause and settings popups and the first-run tutorial.
// A label's fill, or its outline when it has one, must stand out from the
// pixels behind the label by at least 3:1 (the contrast asked of large text),
// at the faintest its alpha reaches while the popup waits.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/my_google.h"
#include "base/services_catalogue.h"
#include "engine/camera.h"
#include "engine/detail/render_internal.h"
#include "game/popup/popups.h"
#include "platform/desktop_games_services.h"
#include "play_fixture.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::TextLabel;
using engine::Vector2;

constexpr float kMinContrast = 3.f;

float Channel(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float Luminance(Color c) { return 0.2126f * Channel(c.r) + 0.7152f * Channel(c.g) + 0.0722f * Channel(c.b); }
float Contrast(Color a, Color b) {
  float la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}
Color Over(Color top, float alpha, Color below) {
  return {top.r * alpha + below.r * (1 - alpha), top.g * alpha + below.g * (1 - alpha),
          top.b * alpha + below.b * (1 - alpha), 1.f};
}

class PopupContrastTest : public DrawnPlayFixture {
 protected:

  std::vector<TextLabel*> Labels(GameObject& root) const {
    std::vector<TextLabel*> out;
    for (auto& o : root.scene().objects()) {
      if (!o->activeInHierarchy()) continue;
      bool under = false;
      for (engine::Transform* t = &o->transform(); t && !under; t = t->parent()) under = &t->gameObject() == &root;
      if (!under) continue;
      for (TextLabel* l : o->GetComponents<TextLabel>())
        if (l->visible && !l->text.empty()) out.push_back(l);
    }
    return out;
  }

  // The mean colour of the frame inside the label's box, drawn without it.
  Color Behind(TextLabel& label) {
    label.visible = false;
    engine::Renderer::DrawFrame();
    label.visible = true;
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(engine::detail::ReadFrame(px, w, h));
    const Vector2 size = label.MeasuredSize();
    const engine::Vector3 at = label.transform().position();
    engine::Camera* cam = engine::Camera::main();
    Vector2 a = cam->WorldToScreenPoint({at.x - size.x / 2, at.y - size.y / 2, 0.f});
    Vector2 b = cam->WorldToScreenPoint({at.x + size.x / 2, at.y + size.y / 2, 0.f});
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = std::max(0, h - static_cast<int>(b.y)); y < std::min(h, h - static_cast<int>(a.y)); ++y)
      for (int x = std::max(0, static_cast<int>(a.x)); x < std::min(w, static_cast<int>(b.x)); ++x) {
        uint32_t p = px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        sum[0] += (p >> 16) & 0xff;
        sum[1] += (p >> 8) & 0xff;
        sum[2] += p & 0xff;
        ++n;
      }
    EXPECT_GT(n, 0) << "no box measured for " << label.text;
    n = std::max(n, 1);
    return {static_cast<float>(sum[0] / n / 255.0), static_cast<float>(sum[1] / n / 255.0),
            static_cast<float>(sum[2] / n / 255.0), 1.f};
  }

  // Watches the popup for `seconds` (its labels may pulse), then checks each
  // label at the faintest alpha it showed.
  void ExpectReadable(GameObject& root, float seconds = 2.f) {
    std::vector<TextLabel*> labels = Labels(root);
    ASSERT_FALSE(labels.empty());
    std::vector<float> faintest(labels.size(), 1.f);
    for (int i = 0, n = static_cast<int>(seconds / kFrame); i < n; ++i) {
      DrawnFrame();
      for (size_t k = 0; k < labels.size(); ++k) faintest[k] = std::min(faintest[k], labels[k]->color.a);
    }
    for (size_t k = 0; k < labels.size(); ++k) {
      TextLabel& l = *labels[k];
      SCOPED_TRACE(l.gameObject().name + " \"" + l.text + "\"");
      const Color behind = Behind(l);
      float best = Contrast(Over(l.color, faintest[k], behind), behind);
      if (l.outlineWidth >= 0.05f * l.fontSize)
        best = std::max(best, Contrast(Over(l.outlineColor, faintest[k] * l.outlineColor.a, behind), behind));
      EXPECT_GE(best, kMinContrast) << "alpha down to " << faintest[k];
    }
  }

  void Start() {
    WriteMap(0, Pattern({{0, 0, enumType::GREEN}, {0, 2, enumType::F_RED}, {0, 7, enumType::F_YELLOW}}));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
  }
};

TEST_F(PopupContrastTest, TheFailPopupOverTheGreyBoard) {
  Start();
  LoseNow();
  ASSERT_TRUE(engine::Camera::main()->grayscale) << "drawn through the grey camera";
  Run(1.5f);  // the reveal, up to the touch control
  ExpectReadable(*game()->popFail);
}

TEST_F(PopupContrastTest, TheClearPopup) {
  ClearWithOneShot();
  Run(1.5f);
  ExpectReadable(*game()->popClear);
}

TEST_F(PopupContrastTest, ThePauseAndTheSettingsPopups) {
  Start();
  BackKey();
  ASSERT_TRUE(Shown(game()->popPause));
  ExpectReadable(*game()->popPause);
  Tap({2.2f, 3.05f});  // the settings
  ASSERT_TRUE(Shown(game()->popSetting));
  ExpectReadable(*game()->popSetting);
}

// The settings open over the pause popup and hide it whole: no text or
// button of the pause popup shows around the settings panel.
TEST_F(PopupContrastTest, TheSettingsCoverThePausePopup) {
  Start();
  BackKey();
  ASSERT_TRUE(Shown(game()->popPause));
  DrawnFrame();
  struct Box {
    float left, right, bottom, top;
  };
  auto around = [](const engine::Transform& t, Vector2 size) {
    const engine::Vector3 at = t.position(), scale = t.lossyScale();
    return Box{at.x - size.x * scale.x / 2, at.x + size.x * scale.x / 2, at.y - size.y * scale.y / 2,
               at.y + size.y * scale.y / 2};
  };
  // What the pause popup shows: its texts as drawn and its buttons.
  std::vector<std::pair<std::string, Box>> shown;
  for (TextLabel* l : Labels(*game()->popPause)) shown.emplace_back(l->text, around(l->transform(), l->MeasuredSize()));
  std::vector<engine::Button*> buttons;
  game()->popPause->GetComponentsInChildren<engine::Button>(buttons);
  for (engine::Button* b : buttons)
    if (auto* sr = b->gameObject().GetComponent<engine::SpriteRenderer>())
      shown.emplace_back(b->gameObject().name, around(b->transform(), sr->DrawSize()));
  ASSERT_GT(shown.size(), 5u);
  Tap({2.2f, 3.05f});  // the settings
  ASSERT_TRUE(Shown(game()->popSetting));
  const engine::Transform* panel = game()->popSetting->transform().Find("Panel");
  ASSERT_NE(panel, nullptr);
  const Box p = around(*panel, panel->gameObject().GetComponent<engine::SpriteRenderer>()->DrawSize());
  for (const auto& [what, b] : shown) {
    const bool covered = b.left >= p.left && b.right <= p.right && b.bottom >= p.bottom && b.top <= p.top;
    EXPECT_TRUE(covered) << what << " of the pause popup shows around the settings";
  }
}

TEST_F(PopupContrastTest, TheReviewQuestion) {
  DataManager::miPlayCount = 9;  // the tenth play asks
  ClearWithOneShot();
  Run(1.5f);
  Tap({0.f, -3.f});
  auto& clear = *game()->popClear->GetComponent<PopClear>();
  ASSERT_TRUE(clear.objReview->activeSelf());
  ExpectReadable(*clear.objReview);
}

TEST_F(PopupContrastTest, TheTutorial) {
  WriteMap(0, Pattern({{0, 2, enumType::RED}, {0, 7, enumType::F_YELLOW}}));
  StartGame(0, /*tutorialSeen=*/false);
  ASSERT_TRUE(RunUntil([&] { return Shown(game()->popTutorial); }, 5.f));
  ExpectReadable(*game()->popTutorial);
}

// The desktop's games-services screens over a level: a board with the
// player's row, the achievements (one with a long description) and the saved
// games, each readable on its light panel and inside it.
TEST_F(PopupContrastTest, TheGamesServicesScreens) {
  DesktopServicesOptions options;
  options.servicesDir = (root_ / "services").string();
  options.profileDir = (root_ / "profile").string();
  options.playerName = "Dana";
  options.catalogue = GameServicesCatalogue();
  GamesServices::SetCurrent(std::make_unique<DesktopGamesServices>(options));
  Start();
  DataManager::Instance().LevelUp();
  Run(0.1f);
  auto open = [this](const std::string& name) {
    Run(0.2f);
    GameObject* root = engine::SceneManager::GetActiveScene().Find(name);
    EXPECT_NE(root, nullptr) << name;
    return root;
  };
  auto press = [](GameObject* root, const std::string& name) {
    ASSERT_TRUE(root);
    root->transform().Find(name)->gameObject().GetComponent<engine::Button>()->onClick();
  };
  auto inside = [this](GameObject& root) {
    DrawnFrame();
    const engine::Transform* panel = root.transform().Find("Panel");
    const float half = panel->gameObject().GetComponent<engine::SpriteRenderer>()->DrawSize().x *
                       panel->lossyScale().x / 2;
    for (TextLabel* l : Labels(root)) {
      const float w = l->MeasuredSize().x, x = l->transform().position().x;
      const float left = l->alignment == engine::TextAlign::Left ? x : l->alignment == engine::TextAlign::Right ? x - w : x - w / 2;
      EXPECT_LE(left + w, half - 0.2f) << "\"" << l->text << "\" runs out of the panel";
      EXPECT_GE(left, -half + 0.2f) << "\"" << l->text << "\" runs out of the panel";
    }
  };

  // Each screen: how it opens, then its texts checked and the screen closed.
  const std::pair<std::function<void()>, std::string> screens[] = {
      {[&] { press(open("LeaderboardsScreen"), "BtnBoard"); }, "LeaderboardScreen"},
      {[] { MyGoogle::Instance().ShowAchievements(); }, "AchievementScreen"},
      {[&] { press(open("LeaderboardsScreen"), "BtnSavedGames"); }, "GoogleSavedGameLoad"},
  };
  for (const auto& [how, name] : screens) {
    SCOPED_TRACE(name);
    MyGoogle::Instance().OpenLeaderBoard();
    how();
    GameObject* screen = open(name);
    ASSERT_TRUE(screen);
    ExpectReadable(*screen, 0.1f);
    inside(*screen);
    press(screen, "BtnClose");
    Run(0.1f);
  }
}

}  // namespace
