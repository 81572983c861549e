// The map editor scene: painting with the pointer, the right button's
// eraser, the keys, the live check beside the board, saving into the
// player's maps, and a playtest that comes back to the same map.
#include <fstream>
#include <sstream>

#include <algorithm>
#include <set>

#include "engine/camera.h"
#include "engine/focus.h"
#include "game/data/pattern_loader.h"
#include "game/editor/editor.h"
#include "game/editor/map_pack.h"
#include "game/popup/pop_practice.h"
#include "game/popup/popups.h"
#include "game_fixture.h"

namespace {

class EditorFlowTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    engine::Application::SetPersistentDataPath((root_ / "profile").string());
    DataManager::Instance().LoadPref();
    engine::SceneManager::LoadSceneNow("Editor");
    Run(0.1f);
  }
  Editor* editor() {
    return engine::SceneManager::GetActiveScene().FindObjectOfType<Editor>();
  }
  const MapEditor& doc() { return Editor::Current().doc; }
  static engine::Vector2 At(int row, int col) { return CellPosition(row, col); }
  void Key(engine::KeyCode key, bool withCtrl) {
    engine::Input::BeginFrame();
    if (withCtrl) engine::Input::FeedKey(engine::KeyCode::Ctrl, true);
    engine::Input::FeedKey(key, true);
    engine::Runtime::Get().Tick(kFrame);
    engine::Input::BeginFrame();
    engine::Input::FeedKey(key, false);
    if (withCtrl) engine::Input::FeedKey(engine::KeyCode::Ctrl, false);
    engine::Runtime::Get().Tick(kFrame);
  }
  // A key as the app delivers it, the focus ring's dispatch included.
  void RingKey(engine::KeyCode key) {
    engine::Input::BeginFrame();
    engine::Input::FeedKey(key, true);
    engine::Input::DispatchButtons();
    engine::Runtime::Get().Tick(kFrame);
    engine::Input::BeginFrame();
    engine::Input::FeedKey(key, false);
    engine::Input::DispatchButtons();
    engine::Runtime::Get().Tick(kFrame);
  }
  // The focused button is a place of the board.
  bool FocusedCell() {
    engine::Button* b = engine::Focus::current();
    return b && b->gameObject().name.rfind("Place", 0) == 0;
  }
  void RightClick(engine::Vector2 world) {
    const engine::Vector2 screen = engine::Camera::main()->WorldToScreenPoint({world.x, world.y, 0.f});
    engine::Input::BeginFrame();
    engine::Input::FeedMouseMove(screen);
    engine::Input::FeedMouseButton(1, true, screen);
    engine::Runtime::Get().Tick(kFrame);
    engine::Input::BeginFrame();
    engine::Input::FeedMouseButton(1, false, screen);
    engine::Runtime::Get().Tick(kFrame);
  }
};

TEST_F(EditorFlowTest, TheMouseAndTheKeysPaintUnderTheBoardsRules) {
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->txtName->text, "New map");
  // A drag over three cells paints them with the tool in hand, one undo step.
  Pointer(engine::PointerPhase::Down, At(0, 0));
  Frame();
  Pointer(engine::PointerPhase::Move, At(0, 1));
  Frame();
  Pointer(engine::PointerPhase::Move, At(0, 2));
  Frame();
  Pointer(engine::PointerPhase::Up, At(0, 2));
  Frame();
  EXPECT_EQ(doc().Codes(), (std::vector<int>{10, 10, 10, 0, 0, 0, 0, 0}));
  EXPECT_EQ(editor()->txtCheck->text, "No crab to rescue: the level clears at the first shot");

  // An odd row's eighth cell takes nothing; the gap between three cells nothing either.
  Tap(At(1, 7));
  Tap((At(0, 4) + At(0, 5) + At(1, 4)) * (1.f / 3.f));
  EXPECT_EQ(doc().Codes().size(), 8u);
  EXPECT_EQ(doc().At(0, 4) + doc().At(0, 5) + doc().At(1, 4), 0);

  // The crab of blue from the palette, then a key for purple's crab.
  Tap(editor()->toolPositions[8 + 5].xy());
  EXPECT_EQ(Editor::Current().tool, 25);
  Tap(At(1, 2));
  EXPECT_EQ(doc().At(1, 2), 25);
  EXPECT_EQ(editor()->txtCheck->text, "No problems found");
  Key(engine::KeyCode::Digit7, false);
  EXPECT_EQ(Editor::Current().tool, 26);
  Key(engine::KeyCode::C, false);
  EXPECT_EQ(Editor::Current().tool, 16) << "C turns a crab into its plain colour";

  // The right button erases; Ctrl+Z and Ctrl+Y walk the history.
  RightClick(At(0, 1));
  EXPECT_EQ(doc().At(0, 1), 0);
  Key(engine::KeyCode::Z, true);
  EXPECT_EQ(doc().At(0, 1), 10);
  Key(engine::KeyCode::Z, true);
  EXPECT_EQ(doc().At(1, 2), 0);
  EXPECT_TRUE(editor()->btnRedo->interactable);
  Key(engine::KeyCode::Y, true);
  EXPECT_EQ(doc().At(1, 2), 25);
  Key(engine::KeyCode::Z, false);  // a Z alone is no undo
  EXPECT_EQ(doc().At(1, 2), 25);

  // The keys through the focus ring: up from the buttons under the board
  // into row 10, and Return paints the focused place with the tool.
  const size_t before = std::count(doc().Codes().begin(), doc().Codes().end(), 16);
  RingKey(engine::KeyCode::Up);
  for (int i = 0; i < 3 && !FocusedCell(); ++i) RingKey(engine::KeyCode::Up);
  ASSERT_TRUE(FocusedCell());
  RingKey(engine::KeyCode::Return);
  EXPECT_EQ(static_cast<size_t>(std::count(doc().Codes().begin(), doc().Codes().end(), 16)), before + 1);
  Key(engine::KeyCode::Z, true);
  EXPECT_EQ(static_cast<size_t>(std::count(doc().Codes().begin(), doc().Codes().end(), 16)), before);

  // A cell the check names carries its mark.
  Tap(At(4, 4));
  const size_t floating = 4 * 8 + 4;
  EXPECT_TRUE(editor()->cells[floating].objMark->activeSelf());
  EXPECT_FALSE(editor()->cells[0].objMark->activeSelf());
  editor()->BtnUndo();
  EXPECT_FALSE(editor()->cells[floating].objMark->activeSelf());
}

TEST_F(EditorFlowTest, SavingWritesThePlayersMapsAndNeverTheGames) {
  const std::string shipped = [] {
    std::ifstream in(std::string(REEFPOP_SOURCE_RESOURCES) + "/Data/Map/map_0.xml", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  editor()->BtnNext();  // the game's map 0
  EXPECT_EQ(editor()->txtName->text, "Game map 0");
  EXPECT_EQ(doc().Text(), shipped);
  editor()->BtnSave();
  const auto folder = root_ / "profile" / "maps";
  std::string text;
  ASSERT_FALSE(map_pack::Read(folder, 0, text));
  EXPECT_EQ(text, shipped) << "saved unchanged";
  EXPECT_EQ(editor()->txtName->text, "My map 0");

  // An edit of the player's map is saved over it; a new map takes the next name.
  Tap(At(2, 2));
  editor()->BtnSave();
  ASSERT_FALSE(map_pack::Read(folder, 0, text));
  EXPECT_EQ(text, doc().Text());
  editor()->BtnNew();
  Tap(At(0, 0));
  editor()->BtnSave();
  EXPECT_EQ(map_pack::Indices(folder), (std::vector<int>{0, 1}));

  // Walking back reaches the player's maps and then the game's last one.
  editor()->BtnPrev();
  EXPECT_EQ(editor()->txtName->text, "My map 0");
  editor()->BtnPrev();
  EXPECT_EQ(editor()->txtName->text, "Game map 99");

  // A damaged map of the player's is said, and changes nothing: the board
  // and the file a save writes stay, and the broken file is never written.
  std::ofstream(folder / "map_1.xml", std::ios::binary | std::ios::trunc) << "<map>10,,</map>";
  editor()->BtnNext();  // 99 -> my map 0
  const std::vector<int> before = doc().Codes();
  editor()->BtnNext();  // -> my map 1, broken
  EXPECT_NE(editor()->txtCheck->text.find("map_1.xml"), std::string::npos) << editor()->txtCheck->text;
  EXPECT_EQ(doc().Codes(), before);
  EXPECT_EQ(editor()->txtName->text, "My map 0");
  editor()->BtnSave();
  ASSERT_FALSE(map_pack::Read(folder, 1, text));
  EXPECT_EQ(text, "<map>10,,</map>");
  ASSERT_FALSE(map_pack::Read(folder, 0, text));
  EXPECT_EQ(text, mapcheck::FormatPattern(before));
  editor()->BtnNext();  // from the map saved: the broken one again, still refused
  EXPECT_EQ(editor()->txtName->text, "My map 0");
  editor()->BtnNext();  // and on past it: the game's map 0
  EXPECT_EQ(editor()->txtName->text, "Game map 0");
}

TEST_F(EditorFlowTest, APlaytestPlaysTheMapStoresNothingAndComesBack) {
  DataManager::mbTutorial = true;
  const int level = DataManager::miUserLevel, next = DataManager::miCurrentMap;
  for (int c = 0; c < 8; ++c) Tap(At(0, c));
  Tap(editor()->toolPositions[8].xy());  // yellow's crab
  Tap(At(1, 2));
  const std::vector<int> codes = doc().Codes();
  editor()->BtnPlaytest();
  ASSERT_TRUE(RunUntil([this] { return game() && game()->state == enumState::TARGETING; }));
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Game");
  EXPECT_TRUE(DataManager::IsPractice());
  EXPECT_EQ(Board().size(), 9u) << "the board is the edited map";
  EXPECT_EQ(game()->miFishCount, 1);

  LoadTitleScene();  // the way out of every popup of the level
  Run(0.1f);
  ASSERT_NE(editor(), nullptr) << "back in the editor";
  EXPECT_EQ(doc().Codes(), codes);
  EXPECT_TRUE(doc().CanUndo()) << "with its history";
  EXPECT_FALSE(PatternLoader::Instance().InPlaytest());
  EXPECT_FALSE(DataManager::IsPractice());
  EXPECT_EQ(DataManager::miUserLevel, level);
  EXPECT_EQ(DataManager::miCurrentMap, next);

  // A map the game would refuse is not played.
  ASSERT_FALSE(Editor::Current().doc.Open("<map>20,5</map>"));
  editor()->BtnPlaytest();
  Run(0.1f);
  EXPECT_NE(editor(), nullptr);
}

// The check speaks the player's language, and a playtest waits on the
// game's refusals (saying the first), not on the shipped maps' own rules.
TEST_F(EditorFlowTest, TheCheckSpeaksThePlayersLanguageAndAPlaytestWaitsOnlyForTheGamesRefusals) {
  const char* loose = "<map>20,0,0,0,0,0,0,0,\n0,0,0,0,0,0,0,0,\n0,0,0,10,10,0,0,0</map>";
  struct Case {
    engine::SystemLanguage language;
    const char* check;
    const char* refused;
  };
  const Case cases[] = {
      {engine::SystemLanguage::Korean, "맨 윗줄에 붙지 않은 방울: 2개(첫 방울에 표시)",
       "시험 플레이 불가: 맨 윗줄에 붙지 않은 방울: 2개(첫 방울에 표시)\n맨 윗줄에"},
      {engine::SystemLanguage::English, "Not held by the top row: 2 (the first ringed)",
       "No playtest: Not held by the top row: 2 (the first ringed)\nNot held"},
  };
  for (const Case& c : cases) {
    engine::Application::OverrideLanguage(c.language);
    DataManager::Instance().LoadPref();
    ASSERT_FALSE(Editor::Current().doc.Open(loose));
    engine::SceneManager::LoadSceneNow("Editor");
    Run(0.1f);
    EXPECT_EQ(editor()->txtCheck->text, c.check);
    editor()->BtnPlaytest();
    Run(0.1f);
    ASSERT_NE(editor(), nullptr) << "still in the editor";
    EXPECT_FALSE(PatternLoader::Instance().InPlaytest());
    EXPECT_EQ(editor()->txtCheck->text.rfind(c.refused, 0), 0u) << editor()->txtCheck->text;
  }

  // Every rule has a text of its own in each language, none the checker's English.
  std::vector<mapcheck::CodeProblem> all;
  for (int r = 0; r <= static_cast<int>(mapcheck::Rule::DeepCrab); ++r)
    all.push_back({static_cast<mapcheck::Rule>(r), "checker text", std::nullopt, 2});
  all.push_back({mapcheck::Rule::DeepCrab, "checker text", std::nullopt, -1});  // sealed off
  std::set<std::string> texts;
  for (auto language : {engine::SystemLanguage::Korean, engine::SystemLanguage::English}) {
    engine::Application::OverrideLanguage(language);
    DataManager::Instance().LoadPref();
    for (const auto& p : all) {
      const std::string text = Editor::ProblemText(p);
      EXPECT_TRUE(texts.insert(text).second) << "said twice: " << text;
      EXPECT_NE(text.rfind('#', 0), 0u) << text;
      EXPECT_NE(text, p.message);
      EXPECT_EQ(text.find("-1"), std::string::npos) << "a sealed-off crab has no depth: " << text;
    }
  }

  // A board without a crab breaks only a rule of the shipped maps: it plays.
  ASSERT_FALSE(Editor::Current().doc.Open("<map>10,11,12,0,0,0,0,0</map>"));
  editor()->BtnPlaytest();
  ASSERT_TRUE(RunUntil([this] { return game() && game()->state == enumState::TARGETING; }));
  EXPECT_EQ(Board().size(), 3u);
}

// The tool in hand stands out: the ring sits on it and it alone is drawn larger.
TEST_F(EditorFlowTest, TheToolInHandIsRingedAndLarger) {
  for (size_t pick : {size_t{16}, size_t{13}, size_t{0}}) {  // the eraser, blue's crab, yellow
    Tap(editor()->toolPositions[pick].xy());
    ASSERT_EQ(Editor::Current().tool, Editor::kTools[pick]);
    const engine::Vector3 ring = editor()->objToolMark->transform().position();
    EXPECT_NEAR(ring.x, editor()->toolPositions[pick].x, 1e-4f);
    EXPECT_NEAR(ring.y, editor()->toolPositions[pick].y, 1e-4f);
    for (size_t i = 0; i < Editor::kTools.size(); ++i) {
      const float scale = editor()->toolButtons[i]->localScale().x;
      if (i == pick) {
        EXPECT_GT(scale, editor()->toolButtons[(i + 1) % Editor::kTools.size()]->localScale().x) << i;
      } else {
        EXPECT_EQ(scale, editor()->toolButtons[(pick + 1) % Editor::kTools.size()]->localScale().x) << i;
      }
    }
  }
}

TEST_F(EditorFlowTest, PlayingAPackTheEditorSavesIntoIt) {
  const auto pack = root_ / "pack";
  ASSERT_FALSE(map_pack::Write(pack, 0, "<map>\n20\n</map>\n"));
  PatternLoader::Instance().SetPackFolder(pack.string());
  Tap(At(0, 0));
  editor()->BtnSave();
  EXPECT_EQ(map_pack::Indices(pack), (std::vector<int>{0, 1}));
  EXPECT_FALSE(std::filesystem::exists(root_ / "profile" / "maps"));
  PatternLoader::Instance().SetPackFolder("");
}

TEST_F(EditorFlowTest, TheTitlesPickerOpensItAndCloseLeavesForTheTitle) {
  Tap(At(0, 0));
  editor()->BtnBack();
  Run(0.1f);
  ASSERT_EQ(engine::SceneManager::GetActiveScene().name(), "Title");
  auto* picker = engine::SceneManager::GetActiveScene().FindObjectOfType<PopPractice>(true);
  ASSERT_NE(picker, nullptr);
  picker->BtnEditor();
  Run(0.1f);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(doc().At(0, 0), 10) << "the map in the editor waits for its return";
}

}  // namespace
