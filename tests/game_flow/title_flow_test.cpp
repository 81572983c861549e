// The title screen: the intro's steps and their timings, the preview of the
// next board, the logo on the first visit only, the labels, the background
// bubbles, the buttons in every step, the back key and bad resources.
#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "base/ad_manager.h"
#include "base/usettings.h"
#include "engine/animator.h"
#include "engine/application.h"
#include "engine/resources.h"
#include "game/auto/demo_player.h"
#include "game/creature/creatures.h"
#include "game/title/ui_manager.h"
#include "game/dump/state_dump.h"
#include "game/popup/pop_practice.h"
#include "game/popup/popups.h"
#include "play_fixture.h"

namespace {

using engine::SceneManager;
using S = UIManager::uiState;
using Json = nlohmann::json;

class TitleFlowTest : public PlayFixture {
 protected:
  UIManager* UI() const { return SceneManager::GetActiveScene().FindObjectOfType<UIManager>(); }
  void OpenTitle() {
    SceneManager::LoadSceneNow("Title");
    ASSERT_NE(UI(), nullptr);
  }
  bool RunUntilStartButton(float limit = 15.f) {
    return RunUntil([&] { return UI() && Shown(UI()->objStartButton); }, limit);
  }
  // The time each state was first seen, from the scene's start.
  std::map<S, double> WatchStates(float limit) {
    std::map<S, double> seen;
    const double t0 = engine::Time::time;
    RunUntil(
        [&] {
          if (UI()) seen.emplace(UI()->state, engine::Time::time - t0);
          return UI() && Shown(UI()->objStartButton);
        },
        limit);
    return seen;
  }
  int BackgroundBubbles() const {
    return static_cast<int>(SceneManager::GetActiveScene().FindObjectsOfType<RisingBubble>().size());
  }
};

// The steps follow one another at the times the tweens and delays give:
// 1 s of fade, 1.5 s of rise, 0.3 s and 0.3 s of legs, 1 s of crying, 0.5 s
// of departure, then the board (one bubble per frame at least) and the title.
TEST_F(TitleFlowTest, TheIntroStepsComeInOrderAtTheirTimes) {
  WriteMap(0, Pattern({{0, 0, enumType::RED}, {0, 1, enumType::F_BLUE}, {1, 3, enumType::GREEN}}));
  OpenTitle();
  EXPECT_EQ(UI()->state, S::Enjoy) << "nothing runs before the scene starts";
  std::vector<bool> sadAtCry;
  auto seen = WatchStates(15.f);
  ASSERT_TRUE(Shown(UI()->objStartButton));
  const std::vector<std::pair<S, double>> expected = {
      {S::Head, 0.0}, {S::LegUp, 1.0}, {S::LegDown, 2.5}, {S::Cry, 2.8}, {S::Disappear, 3.1}, {S::Make, 4.1}};
  for (auto [state, at] : expected) {
    ASSERT_TRUE(seen.count(state)) << ToString(state);
    EXPECT_NEAR(seen[state], at, 2.5 * kFrame) << ToString(state);
  }
  // The board takes a frame per bubble (three here), then the title routine.
  ASSERT_TRUE(seen.count(S::Title));
  EXPECT_GE(seen[S::Title] - seen[S::Make], 4.6 - 4.1 + 3 * 0.01 - kFrame);
  EXPECT_LE(seen[S::Title] - seen[S::Make], 0.5 + 4 * kFrame + 2.5 * kFrame);
  EXPECT_FALSE(seen.count(S::Change)) << "nothing goes past the title";
  EXPECT_EQ(UI()->state, S::Title);
  // The sounds of the steps, each once.
  for (const char* clip : {"Music/INTRO", "Sounds/BUBBLE_INTRO", "Sounds/SCREAM", "Sounds/HELPME"})
    EXPECT_EQ(Played(clip), 1) << clip;
  // Every crab of the group turned sad and left with the octopus.
  for (engine::GameObject* crab : UI()->objCrabs) {
    EXPECT_TRUE(crab->GetComponent<engine::Animator>()->GetBool("Sad"));
    EXPECT_TRUE(crab->GetComponent<CrabMood>()->IsSad());
    EXPECT_EQ(crab->transform().parent(), UI()->transformAll);
  }
  EXPECT_NEAR(UI()->transformAll->position().y, 15.f, 1e-3f);
  EXPECT_EQ(UI()->objOcto->transform().parent(), UI()->transformAll);
  // What slid in ended where it belongs.
  EXPECT_NEAR(UI()->popStart->transform().position().x, 0.f, 1e-4f);
  EXPECT_NEAR(UI()->popStart->transform().position().y, -2.f, 1e-4f);
  EXPECT_NEAR(UI()->objButtons->transform().position().y, 0.f, 1e-4f);
  EXPECT_TRUE(Shown(UI()->objBabyCrab));
  EXPECT_TRUE(Shown(UI()->objTopBar));
}

// Any press while the intro runs finishes it at once, in whichever step: the
// title ends up as the whole intro leaves it (the same dump), the skipped
// steps run nothing afterwards, and the press works no button of the ring.
TEST_F(TitleFlowTest, AnyPressFinishesTheIntroAtOnceInEveryStep) {
  std::string full;
  for (int i = 0; i < 8 * 6; ++i) full += (i ? "," : "") + std::to_string(i % 3 == 1 ? 0 : 10 + i % 8);
  WriteMap(0, full);
  auto endState = [&] {
    Json dump = Json::parse(DumpStateJson());
    return Json{{"state", dump["state"]}, {"bubbles", dump["bubbles"]}, {"texts", dump["texts"]},
                {"buttons", dump["buttons"]}};
  };
  // Left alone, as the player would see it in the end.
  OpenTitle();
  ASSERT_TRUE(RunUntilStartButton(20.f));
  const Json whole = endState();
  ASSERT_EQ(whole["bubbles"].size(), 32u);

  using engine::Input;
  using engine::KeyCode;
  using engine::PadButton;
  struct Case {
    S step;
    float after;  // seconds into the step
    const char* press;
  };
  const Case cases[] = {
      {S::Enjoy, 0.3f, "space"},   // the cover still fading, before the first step
      {S::LegUp, 0.4f, "tap"},     // the octopus rising
      {S::LegDown, 0.1f, "pad a"}, {S::Cry, 0.1f, "click"}, {S::Disappear, 0.5f, "digit"},
      {S::Make, 0.7f, "right"},    // the group gone (0.5 s), the board halfway made
      {S::Title, 0.3f, "return"},  // the panel sliding in, the practice button up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ToString(c.step)) + " " + c.press);
    engine::Runtime::Reset();
    Restart();
    OpenTitle();
    if (c.step == S::Enjoy) {
      Run(c.after);
      ASSERT_EQ(UI()->state, S::Head) << "the first step has not run yet";
    } else {
      ASSERT_TRUE(RunUntil([&] { return UI()->state == c.step; }, 10.f));
      Run(c.after);
      ASSERT_EQ(UI()->state, c.step);
    }
    ASSERT_FALSE(Shown(UI()->objStartButton));
    // The press in one frame, its release in the next.
    const std::string press = c.press;
    auto feed = [&](bool down) {
      FrameFeeding([&] {
        if (press == "space") Input::FeedKey(KeyCode::Space, down);
        if (press == "return") Input::FeedKey(KeyCode::Return, down);
        if (press == "digit") Input::FeedKey(KeyCode::Digit3, down);
        if (press == "right") Input::FeedKey(KeyCode::Right, down);
        if (press == "pad a") Input::FeedPadButton(PadButton::A, down);
        if (press == "click")
          Input::FeedWorldPointer(down ? engine::PointerPhase::Down : engine::PointerPhase::Up, {0.5f, 3.f});
        if (press == "tap")
          Input::FeedTouch(0, down ? engine::TouchPhase::Began : engine::TouchPhase::Ended, {100.f, 900.f});
      });
    };
    feed(true);
    EXPECT_TRUE(Shown(UI()->objStartButton)) << "finished in the frame of the press";
    EXPECT_EQ(endState(), whole);
    EXPECT_NEAR(UI()->objBlind->GetComponent<engine::Image>()->color.a, 0.f, 1e-4f);
    EXPECT_NEAR(UI()->txtLevel->color.a, 1.f, 1e-4f);
    EXPECT_TRUE(Shown(UI()->objBabyCrab));
    EXPECT_TRUE(Shown(UI()->objTitle)) << "the logo of the first visit";
    for (engine::GameObject* crab : UI()->objCrabs) {
      EXPECT_TRUE(crab->GetComponent<engine::Animator>()->GetBool("Sad"));
      EXPECT_EQ(crab->transform().parent(), UI()->transformAll);
    }
    feed(false);
    // Nothing of the skipped steps comes later: no second board, nothing moves.
    Run(0.3f);
    EXPECT_NEAR(UI()->txtLevel->color.a, 1.f, 1e-4f) << "no fade starts again";
    Run(3.f);
    EXPECT_EQ(Played("Sounds/HELPME"), 0) << "a skipped step makes no sound later";
    EXPECT_EQ(endState(), whole);
    EXPECT_EQ(SceneManager::GetActiveScene().FindObjectsOfType<Tile>().size(), 32u);
    EXPECT_NEAR(UI()->transformAll->position().y, 15.f, 1e-4f);
    EXPECT_NEAR(UI()->objOcto->transform().position().y, -0.9f + 15.f, 1e-3f);
    EXPECT_EQ(Played("Music/INTRO"), 1) << "the title's music, once";
    EXPECT_FALSE(Shown(UI()->popPractice)) << "the press went to the intro alone";
    EXPECT_GT(BackgroundBubbles() + static_cast<int>(UI()->IsInvoking(&UIManager::RandomBubbleBG)), 0)
        << "the sea's bubbles keep coming";
  }
}

// In the stretch pose both legs still come out of the head: the corner of
// each leg's picture on the head's side (the leg's root) lies well inside the
// head's picture, before the group flies off.
TEST_F(TitleFlowTest, TheStretchedLegsStayJoinedToTheHead) {
  OpenTitle();
  ASSERT_TRUE(RunUntil([&] { return UI()->state == S::Disappear; }, 10.f));  // both legs out, crying
  auto box = [](const engine::GameObject& g) {
    const auto* sr = g.GetComponent<engine::SpriteRenderer>();
    const engine::Vector2 size = sr->DrawSize();
    const engine::Vector3 at = g.transform().position(), scale = g.transform().lossyScale();
    return std::pair{at.xy(), engine::Vector2{size.x * scale.x / 2, size.y * scale.y / 2}};
  };
  const auto [head, headHalf] = box(*UI()->objOcto);
  struct Leg {
    const engine::GameObject* pivot;
    const char* art;
    engine::Vector2 towardHead;  // which corner of the picture is the root
  };
  for (const Leg& leg :
       {Leg{UI()->objLegUp, "LegUpArt", {-1.f, -1.f}}, Leg{UI()->objLegDown, "LegDownArt", {1.f, 1.f}}}) {
    SCOPED_TRACE(leg.art);
    const engine::Transform* art = leg.pivot->transform().Find(leg.art);
    ASSERT_NE(art, nullptr);
    const auto [centre, half] = box(art->gameObject());
    const engine::Vector2 root{centre.x + leg.towardHead.x * half.x, centre.y + leg.towardHead.y * half.y};
    EXPECT_LT(std::fabs(root.x - head.x), headHalf.x - 0.25f) << "root at x " << root.x;
    EXPECT_LT(std::fabs(root.y - head.y), headHalf.y - 0.25f) << "root at y " << root.y;
  }
}

// The board routine lays out exactly the map's bubbles, in their cells with
// their pictures; an empty or unplayable map leaves the board empty and the
// title goes on.
TEST_F(TitleFlowTest, TheBoardShowsTheNextMapOrNothingWhenThereIsNone) {
  struct Case {
    const char* name;
    std::string codes;
    int bubbles;
    const char* count;  // txtCountCrab
  };
  std::string full;
  for (int i = 0; i < 8 * 9; ++i) full += (i ? "," : "") + std::to_string(10 + i % 8 + (i % 5 == 0 ? 10 : 0));
  const Case cases[] = {
      {"full", full, 72, "Baby crabs: 15"},
      {"empty", "0,0,0,0,0,0,0,0", 0, "Baby crabs: 0"},
      {"no codes", "", 0, "Baby crabs: 0"},
      {"unknown code", "10,99,10", 0, "Baby crabs: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMap(0, c.codes);
    OpenTitle();
    auto seen = WatchStates(20.f);
    ASSERT_TRUE(Shown(UI()->objStartButton));
    const auto& board = UI()->BoardBubbles();
    ASSERT_EQ(static_cast<int>(board.size()), c.bubbles);
    EXPECT_EQ(UI()->txtCountCrab->text, c.count);
    if (c.bubbles == 0) {
      EXPECT_NEAR(seen[S::Title] - seen[S::Make], 0.5, 2.5 * kFrame) << "straight to the title";
    } else {
      EXPECT_GE(seen[S::Title] - seen[S::Make], 0.5 + c.bubbles * kFrame - kFrame) << "a frame per bubble";
    }
    const auto pattern = UI()->miaPattern;
    for (const auto& ref : board) {
      const Tile* t = ref->GetComponent<Tile>();
      const int code = pattern[static_cast<size_t>(t->row * 8 + t->col)];
      EXPECT_EQ(t->type, code >= 20 ? code - 10 : code) << "a fish bubble keeps its colour";
      EXPECT_EQ(t->mbFish, code >= 20);
      EXPECT_EQ(t->mbShift, t->row % 2 == 1);
      const engine::Vector2 at = CellPosition(t->row, t->col);
      EXPECT_NEAR(t->transform().position().x, at.x, 1e-4f);
      EXPECT_NEAR(t->transform().position().y, at.y, 1e-4f);
      EXPECT_EQ(t->srColor->sprite, UI()->sprBubble[static_cast<size_t>(BubbleSpriteIndex(static_cast<enumType>(code)))]);
      EXPECT_EQ(t->objBaby->activeSelf(), code >= 20);
    }
    engine::Runtime::Reset();
    Restart();
  }
  EXPECT_TRUE(log_.Contains("map_0")) << "the unplayable map is named in the log";
}

// With high contrast chosen, the preview shows the pictures the level would.
TEST_F(TitleFlowTest, ThePreviewFollowsTheHighContrastChoice) {
  WriteMap(0, Pattern({{0, 0, enumType::RED}, {0, 1, enumType::F_BLUE}}));
  for (bool strong : {false, true}) {
    SCOPED_TRACE(strong);
    engine::PlayerPrefs::SetInt("mbHighContrast", strong ? 1 : 0);
    engine::PlayerPrefs::Save();
    OpenTitle();
    ASSERT_TRUE(RunUntilStartButton());
    ASSERT_EQ(UI()->BoardBubbles().size(), 2u);
    const Tile* blue = UI()->BoardBubbles()[1]->GetComponent<Tile>();
    const auto& pictures = strong ? UI()->sprBubbleHC : UI()->sprBubble;
    ASSERT_NE(pictures[4], nullptr);
    EXPECT_EQ(blue->srColor->sprite, pictures[4]);
  }
}

// The sprite each kind shows on the board: its colour's, fish kinds too.
TEST(TitleBoard, EachKindShowsItsColoursPicture) {
  const std::pair<int, int> table[] = {{RED, 0},    {F_RED, 0},    {GREEN, 1},  {F_GREEN, 1},  {PURPLE, 2},
                                       {F_PURPLE, 2}, {SILVER, 3}, {F_SILVER, 3}, {BLUE, 4},   {F_BLUE, 4},
                                       {BROWN, 5},  {F_BROWN, 5},  {YELLOW, 6}, {F_YELLOW, 6}, {ORANGE, 7},
                                       {F_ORANGE, 7}, {0, 0},      {99, 0},     {-3, 0}};
  for (auto [kind, index] : table) EXPECT_EQ(BubbleSpriteIndex(static_cast<enumType>(kind)), index) << kind;
}

// The labels: the level to play next ("Lv. 1" for a new player, whose
// stored level counts cleared levels from 0), the crab total, the crabs of
// the next map; the logo only on the first visit of the process.
TEST_F(TitleFlowTest, TheLogoShowsOnTheFirstVisitOnlyAndTheLabelsShowTheNextLevel) {
  WriteMap(0, Pattern({{0, 0, enumType::F_RED}, {0, 2, enumType::F_BLUE}}));
  OpenTitle();
  EXPECT_EQ(UI()->txtLevel->text, "Lv. 1");
  EXPECT_EQ(UI()->txtLevelTop->text, "Lv. 1");
  EXPECT_EQ(UI()->txtTotalCrab->text, "0x");
  EXPECT_EQ(UI()->txtCountCrab->text, "Baby crabs: 2");
  EXPECT_EQ(UI()->txtPlease->text, "Trapped in this level");
  EXPECT_EQ(UI()->txtPlease2->text, "Come to the rescue!");
  EXPECT_EQ(UI()->txtTitle->text, "Reef Pop");
  ASSERT_TRUE(RunUntilStartButton());
  EXPECT_TRUE(Shown(UI()->objTitle)) << "first visit";
  EXPECT_TRUE(DataManager::mbIntroShow);
  EXPECT_NEAR(UI()->txtLevel->color.a, 1.f, 1e-3f) << "the level label faded in";

  // Back from a cleared level: the intro again, the next level, no logo.
  ClearWithOneShot();
  Run(0.1f);
  SceneManager::GetActiveScene().FindObjectOfType<PopClear>()->ButtonMain();
  ASSERT_TRUE(RunUntil([&] { return UI() != nullptr; }, 5.f));
  EXPECT_EQ(UI()->txtLevel->text, "Lv. 2");
  ASSERT_TRUE(RunUntilStartButton());
  EXPECT_FALSE(Shown(UI()->objTitle)) << "second visit";
  EXPECT_EQ(Played("Music/INTRO"), 2) << "the intro played again";

  // A new start of the app shows it again: the flag is not stored.
  Restart();
  OpenTitle();
  ASSERT_TRUE(RunUntilStartButton());
  EXPECT_TRUE(Shown(UI()->objTitle));
}

// A bubble rises from the bottom every 1.5 to 4 s at a random place along
// it; each leaves at the top, so their number stays small however long the
// title is open.
TEST_F(TitleFlowTest, BackgroundBubblesKeepComingAndStayFew) {
  OpenTitle();
  // Every bubble the title makes, with the time it was made.
  std::vector<std::pair<double, engine::Ref<engine::GameObject>>> made;
  const double t0 = engine::Time::time;
  engine::Prefab make = UI()->pfBubbleBG;
  UI()->pfBubbleBG = [&made, make, t0](engine::GameObject& g) {
    make(g);
    made.emplace_back(engine::Time::time - t0, engine::Ref<engine::GameObject>(&g));
  };
  size_t checked = 0;
  int most = 0;
  for (int i = 0; i < static_cast<int>(180.f / kFrame); ++i) {
    // Someone is there (the pointer moves now and then), so no demo starts.
    if (i % 600 == 0) Pointer(engine::PointerPhase::Move, {i % 1200 == 0 ? 1.f : -1.f, 1.f});
    Frame();
    for (; checked < made.size(); ++checked) {
      const engine::GameObject* b = made[checked].second.get();
      ASSERT_NE(b, nullptr);
      const engine::Vector3 p = b->transform().position();
      EXPECT_GE(p.x, -2.75f - 0.2f);
      EXPECT_LE(p.x, 2.75f + 0.2f);
      EXPECT_NEAR(p.y, -3.8f, 0.05f) << "made along the bottom";
    }
    most = std::max(most, BackgroundBubbles());
  }
  ASSERT_GE(made.size(), 40u);
  EXPECT_NEAR(made.front().first, 1.0, 2 * kFrame) << "from the Head step on";
  for (size_t i = 1; i < made.size(); ++i) {
    EXPECT_GE(made[i].first - made[i - 1].first, 1.5 - 1.5 * kFrame);
    EXPECT_LE(made[i].first - made[i - 1].first, 4.0 + 1.5 * kFrame);
  }
  EXPECT_LE(most, 10) << "bubbles leave at the top";
  EXPECT_LT(BackgroundBubbles(), static_cast<int>(made.size()) / 4);
}

// The buttons do their work in every step, and the intro goes on; the start
// button (after an interstitial request) and ChangeScene open the level.
TEST_F(TitleFlowTest, ButtonsWorkInEveryStepWithoutBreakingTheIntro) {
  OpenTitle();
  auto* device = dynamic_cast<FakeDevice*>(&Device::Current());
  ASSERT_NE(device, nullptr);
  std::set<S> pressedIn;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (!pressedIn.insert(UI()->state).second) return Shown(UI()->objStartButton);
        UI()->BtnRanking();
        UI()->BtnRate();
        UI()->BtnShare();
        UI()->BtnOtherGames();
        return false;
      },
      15.f));
  EXPECT_EQ(pressedIn.size(), 8u) << "Enjoy (before the start), then Head to Title";
  EXPECT_EQ(UI()->state, S::Title);
  EXPECT_EQ(device->shares, 8);
  EXPECT_EQ(device->lastSubject, "Reef Pop");
  EXPECT_EQ(device->lastBody,
            "I'm rescuing baby crabs in Reef Pop!\nPop the bubbles and set them free. Come and play with me!\n" +
                std::string(USettings::URL_MARKET_WEB));
  EXPECT_EQ(Played("Sounds/BUTTON"), 4 * 8);
  EXPECT_TRUE(log_.Contains("OpenURL: " + std::string(USettings::URL_MARKET_WEB)));
  EXPECT_TRUE(log_.Contains("OpenURL: " + std::string(USettings::URL_MARKET_PUB_WEB)));

  const int clicks = Played("Sounds/BUTTON");
  UI()->BtnPlay();
  Frame();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
  EXPECT_EQ(Played("Sounds/BUTTON"), clicks + 1);

  OpenTitle();
  Run(0.5f);
  UI()->ChangeScene();
  Frame();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
  EXPECT_EQ(Played("Sounds/BUTTON"), clicks + 1) << "ChangeScene makes no sound";
}

// Each round button of the title does its own work when pressed, as a player
// presses it: the store page, the share sheet, the publisher's page.
TEST_F(TitleFlowTest, EachRoundButtonOpensItsOwnPage) {
  OpenTitle();
  ASSERT_TRUE(RunUntilStartButton());
  auto* device = dynamic_cast<FakeDevice*>(&Device::Current());
  ASSERT_NE(device, nullptr);
  const struct {
    const char* button;
    std::string opens;  // the address it opens, or empty
    int shares;         // share sheets it opens
  } cases[] = {
      {"BtnRate", std::string(USettings::URL_MARKET_WEB), 0},
      {"BtnShare", "", 1},
      {"BtnOtherGames", std::string(USettings::URL_MARKET_PUB_WEB), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    engine::GameObject* object = SceneManager::GetActiveScene().Find(c.button);
    ASSERT_NE(object, nullptr);
    log_.Clear();
    const int sharesBefore = device->shares;
    object->GetComponent<engine::Button>()->onClick();
    Frame();
    EXPECT_EQ(device->shares - sharesBefore, c.shares);
    EXPECT_EQ(log_.Count("OpenURL: "), c.opens.empty() ? 0 : 1);
    if (!c.opens.empty()) {
      EXPECT_TRUE(log_.Contains("OpenURL: " + c.opens));
    }
  }
}

// The back key and the exit button end the app at once, at any moment of the
// intro, and the stored progress is as it was.
TEST_F(TitleFlowTest, TheBackKeyEndsTheAppAtAnyMomentWithTheProgressIntact) {
  engine::PlayerPrefs::SetInt("miUserLevel", 6);
  engine::PlayerPrefs::SetInt("miFish", 41);
  engine::PlayerPrefs::Save();
  for (float at : {0.f, 0.5f, 1.2f, 2.6f, 3.0f, 3.5f, 4.3f, 8.f}) {
    SCOPED_TRACE(at);
    OpenTitle();
    Run(at);
    ASSERT_FALSE(engine::Application::quitRequested());
    const S before = UI()->state;
    BackKey();
    EXPECT_TRUE(engine::Application::quitRequested()) << "in " << ToString(before);
    EXPECT_EQ(Played("Sounds/BUTTON"), 0) << "no button sound";
    engine::Application::ClearQuit();
    UI()->BtnExit();
    EXPECT_TRUE(engine::Application::quitRequested());
    engine::Application::ClearQuit();
    Restart();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("miUserLevel", -1), 6);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("miFish", -1), 41);
  }
}

// The practice picker offers the maps already cleared; a practice run stores
// nothing and says so, and the start button afterwards plays the real next
// level. The back key closes the picker before it would end the app.
TEST_F(TitleFlowTest, ThePracticePickerReplaysAClearedMapWithoutStoringIt) {
  ClearWithOneShot();  // map 0 cleared: the next level is 2
  Run(0.1f);
  SceneManager::GetActiveScene().FindObjectOfType<PopClear>()->ButtonMain();
  ASSERT_TRUE(RunUntil([&] { return UI() != nullptr; }, 5.f));
  ASSERT_TRUE(RunUntilStartButton());
  UI()->BtnPractice();
  auto* picker = SceneManager::GetActiveScene().FindObjectOfType<PopPractice>();
  ASSERT_NE(picker, nullptr);
  for (int map = 0; map < PopPractice::kMaps; ++map)
    EXPECT_EQ(picker->btnMaps[static_cast<size_t>(map)]->interactable, map == 0) << map;
  std::set<std::string> names;
  const Json dump = Json::parse(DumpStateJson());
  for (const auto& b : dump["buttons"]) names.insert(b["name"]);
  EXPECT_EQ(names, (std::set<std::string>{"BtnMap", "BtnClose", "BtnEditor"}))
      << "the picker covers the title's buttons; the map editor opens from it";
  EXPECT_EQ(dump["texts"]["PopPractice.txtTitle"], "PRACTICE");
  BackKey();
  EXPECT_FALSE(picker->gameObject().activeSelf()) << "the back key closes the picker first";
  EXPECT_FALSE(engine::Application::quitRequested());

  UI()->BtnPractice();
  picker->BtnMap(5);  // not cleared: nothing happens
  Frame();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Title");
  const int level = DataManager::miUserLevel, fish = DataManager::miFish, next = DataManager::miCurrentMap;
  picker->BtnMap(0);
  Frame();
  ASSERT_EQ(SceneManager::GetActiveScene().name(), "Game");
  EXPECT_TRUE(DataManager::IsPractice());
  ASSERT_TRUE(RunUntilTargeting());
  auto shot = ShootAt(Cell(0, 3), enumType::SILVER);
  ASSERT_TRUE(RunUntilPlaced(shot));
  ASSERT_TRUE(RunUntil([&] { return Shown(game()->popClear); }, 2.f));
  auto* clear = SceneManager::GetActiveScene().FindObjectOfType<PopClear>();
  EXPECT_TRUE(Shown(clear->objPractice)) << "the popup says it was practice";
  EXPECT_EQ(DataManager::miUserLevel, level);
  EXPECT_EQ(DataManager::miFish, fish);
  EXPECT_EQ(DataManager::miCurrentMap, next);
  Run(0.1f);
  clear->ButtonMain();
  ASSERT_TRUE(RunUntil([&] { return UI() != nullptr; }, 5.f));
  EXPECT_EQ(UI()->txtLevel->text, "Lv. 2");
  UI()->BtnPlay();
  Frame();
  EXPECT_FALSE(DataManager::IsPractice()) << "the start button plays the real next level";
  EXPECT_EQ(DataManager::PlayedMap(), next);
}

// The close and editor buttons of the practice picker sit below the last row
// of maps, apart and inside the panel, so nothing is covered or hard to press.
TEST_F(TitleFlowTest, ThePracticePickersButtonsCoverNoMapNorEachOther) {
  OpenTitle();
  UI()->BtnPractice();
  auto* picker = SceneManager::GetActiveScene().FindObjectOfType<PopPractice>();
  ASSERT_NE(picker, nullptr);
  // A button's box on screen: its hit area (its picture's size) scaled, at its place.
  struct Box {
    float left, right, bottom, top;
  };
  auto box = [](const engine::Button& b) {
    const engine::Vector2 size = b.gameObject().GetComponent<engine::SpriteRenderer>()->DrawSize();
    const engine::Vector3 at = b.transform().position(), scale = b.transform().lossyScale();
    return Box{at.x - size.x * scale.x / 2, at.x + size.x * scale.x / 2, at.y - size.y * scale.y / 2,
               at.y + size.y * scale.y / 2};
  };
  auto apart = [](const Box& a, const Box& b) {
    return a.right <= b.left || a.left >= b.right || a.top <= b.bottom || a.bottom >= b.top;
  };
  std::vector<const engine::Button*> under;  // the buttons under the maps
  std::vector<engine::Button*> buttons;
  picker->gameObject().GetComponentsInChildren<engine::Button>(buttons);
  for (const engine::Button* b : buttons)
    if (b->gameObject().name == "BtnClose" || b->gameObject().name == "BtnEditor") under.push_back(b);
  ASSERT_EQ(under.size(), 2u);
  for (const engine::Button* u : under) {
    const Box c = box(*u);
    for (int map = 0; map < PopPractice::kMaps; ++map)
      EXPECT_TRUE(apart(box(*picker->btnMaps[static_cast<size_t>(map)]), c))
          << "map " << map + 1 << " lies under " << u->gameObject().name;
  }
  EXPECT_TRUE(apart(box(*under[0]), box(*under[1]))) << "the close and editor buttons overlap";
  // The panel's inner edge, about 0.3 inside its picture.
  const engine::Transform* panel = picker->transform().Find("Panel");
  ASSERT_NE(panel, nullptr);
  const float half = panel->gameObject().GetComponent<engine::SpriteRenderer>()->DrawSize().x * panel->lossyScale().x / 2;
  for (const engine::Button* u : under) {
    EXPECT_LE(box(*u).right, half - 0.3f) << u->gameObject().name << " runs over the panel's edge";
    EXPECT_GE(box(*u).left, -half + 0.3f) << u->gameObject().name << " runs over the panel's edge";
  }
}

// Before any map is cleared the picker says how maps come into it; the note
// goes once there is one to play.
TEST_F(TitleFlowTest, ThePracticePickerExplainsItselfUntilAMapIsCleared) {
  OpenTitle();
  UI()->BtnPractice();
  auto* picker = SceneManager::GetActiveScene().FindObjectOfType<PopPractice>();
  ASSERT_NE(picker, nullptr);
  ASSERT_NE(picker->objEmpty, nullptr);
  EXPECT_TRUE(picker->objEmpty->activeInHierarchy()) << "nothing cleared yet";
  EXPECT_EQ(picker->objEmpty->transform().Find("EmptyText")->gameObject().GetComponent<engine::TextLabel>()->text,
            "Clear a level and you can practise its map here!");
  picker->BtnClose();
  for (auto& [index, used] : DataManager::Instance().listUsed)
    if (index == 0) used = 1;
  UI()->BtnPractice();
  EXPECT_FALSE(picker->objEmpty->activeInHierarchy()) << "map 1 is there to play";
}

// Half a minute without input on the finished title starts a demo: the
// autoplay plays the next map as a practice run under a "DEMO" banner. Any
// input, or 3 s after the level's end, goes back to the title; nothing of the
// demo is stored.
TEST_F(TitleFlowTest, AnIdleTitlePlaysADemoThatAnyInputEnds) {
  WriteMap(0, Pattern({{0, 0, enumType::RED}, {0, 1, enumType::RED}, {0, 3, enumType::GREEN},
                       {1, 2, enumType::F_BLUE}, {1, 5, enumType::F_YELLOW}, {2, 4, enumType::BLUE}}));
  OpenTitle();
  ASSERT_TRUE(RunUntilStartButton());
  Run(DemoPlayer::kIdleSeconds - 1.f);
  Pointer(engine::PointerPhase::Move, {1.f, 1.f});  // someone is there
  Run(DemoPlayer::kIdleSeconds - 1.f);
  ASSERT_EQ(SceneManager::GetActiveScene().name(), "Title") << "input restarts the wait";
  Run(1.5f);
  ASSERT_EQ(SceneManager::GetActiveScene().name(), "Game");
  EXPECT_TRUE(DemoPlayer::Running());
  EXPECT_TRUE(DataManager::IsPractice());
  EXPECT_EQ(DataManager::PlayedMap(), 0);
  EXPECT_EQ(Json::parse(DumpStateJson())["texts"].value("TxtDemo", ""), "") << "the banner is not a member label";
  auto* banner = SceneManager::GetActiveScene().Find("Demo/TxtDemo");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->GetComponent<engine::TextLabel>()->text, "DEMO");
  ASSERT_TRUE(RunUntil([&] { return game() && game()->miTurnCount >= 2; }, 30.f)) << "the autoplay shoots";

  BackKey();  // any input: back to the title
  Frame();
  ASSERT_EQ(SceneManager::GetActiveScene().name(), "Title");
  EXPECT_FALSE(DemoPlayer::Running());
  EXPECT_FALSE(DataManager::IsPractice());
  EXPECT_FALSE(engine::Application::quitRequested()) << "the key ended the demo, not the app";

  // Left alone, the demo plays its level to the end and comes back by itself.
  ASSERT_TRUE(RunUntilStartButton());
  Run(DemoPlayer::kIdleSeconds + 0.5f);
  ASSERT_EQ(SceneManager::GetActiveScene().name(), "Game");
  ASSERT_TRUE(RunUntil([&] { return game() && game()->LevelEnded(); }, 300.f)) << "the autoplay finishes the level";
  ASSERT_TRUE(RunUntil([&] { return UI() != nullptr; }, DemoPlayer::kEndHold + 1.f));
  EXPECT_FALSE(DemoPlayer::Running());
  EXPECT_EQ(UI()->txtLevel->text, "Lv. 1") << "nothing of the demo is stored";
  EXPECT_EQ(DataManager::miUserLevel, 0);
  EXPECT_EQ(DataManager::miFish, 0);
  Restart();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("miUserLevel", 0), 0);
}

// A picture of the title that cannot be read is logged once by name; the
// rest of the title plays and the start button still opens the level.
TEST_F(TitleFlowTest, AMissingPictureLeavesTheRestOfTheTitleWorking) {
  std::filesystem::create_directories(root_ / "res/Sprites");
  std::ofstream(root_ / "res/Sprites/octopus_head.svg") << "<svg not really";
  engine::Resources::UnloadAll();
  OpenTitle();
  ASSERT_TRUE(RunUntilStartButton());
  EXPECT_EQ(log_.Count("octopus_head"), 1);
  UI()->BtnPlay();
  Frame();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
}

// The state dump in the title: the step's name, the preview's bubbles, the
// shown labels by member and the buttons a press reaches.
TEST_F(TitleFlowTest, TheStateDumpShowsTheStepTheLabelsAndTheButtons) {
  WriteMap(0, Pattern({{0, 0, enumType::RED}, {0, 1, enumType::F_BLUE}}));
  OpenTitle();
  Run(1.5f);
  Json dump = Json::parse(DumpStateJson());
  EXPECT_EQ(dump["scene"], "Title");
  EXPECT_EQ(dump["state"], "LegUp");
  EXPECT_TRUE(dump["bubbles"].empty());
  EXPECT_FALSE(dump["texts"].contains("txtLevelTop")) << "the top bar is not shown yet";
  ASSERT_TRUE(RunUntilStartButton());
  dump = Json::parse(DumpStateJson());
  EXPECT_EQ(dump["state"], "Title");
  ASSERT_EQ(dump["bubbles"].size(), 2u);
  EXPECT_EQ(dump["bubbles"][1]["type"], enumType::BLUE);
  EXPECT_EQ(dump["bubbles"][1]["mbFish"], true);
  for (auto [name, text] : {std::pair{"txtLevelTop", "Lv. 1"}, {"txtLevel", "Lv. 1"}, {"txtTotalCrab", "0x"},
                            {"txtCountCrab", "Baby crabs: 1"}, {"txtTitle", "Reef Pop"}})
    EXPECT_EQ(dump["texts"][name], text) << name;
  std::set<std::string> names;
  for (const auto& b : dump["buttons"]) names.insert(b["name"]);
  EXPECT_EQ(names, (std::set<std::string>{"BtnPlay", "BtnRanking", "BtnRate", "BtnShare", "BtnOtherGames", "BtnExit",
                                          "BtnPractice"}));
  for (const auto& b : dump["buttons"])
    if (b["name"] == "BtnPlay") {
      EXPECT_NEAR(b["x"].get<double>(), 0.0, 1e-3);
      EXPECT_NEAR(b["y"].get<double>(), -3.5, 1e-3);
    }
}

}  // namespace
