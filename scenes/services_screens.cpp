// The games-services screens, drawn over whatever scene is
// showing: all leaderboards, one board, the achievements, the saved-game
// picker and the cloud load screen. Each is a popup that its close button or
// the back key removes; replies that come after it closed are dropped. They
// ask the games services through their interface alone, whichever client is
// installed.
#include "scenes/services_screens.h"

#include <algorithm>
#include <memory>

#include "base/gpgs_ids.h"
#include "base/my_google.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "game/base/d.h"
#include "game/data/trans_loader.h"
#include "game/define/scene_names.h"
#include "game/ranking/link_screen.h"
#include "game/ranking/rank_manager.h"
#include "game/ranking/services_screens.h"
#include "game/effect/screen_effects.h"
#include "game/sound/sound_manager.h"
#include "game/title/ui_manager.h"
#include "platform/games_services.h"
#include "scenes/scene_kit.h"

using namespace engine;

namespace {

constexpr int kOrder = kit::kPopup + 60;  // over every popup of the game
constexpr int kBoardRows = 10;
constexpr float kAchievementLeft = -1.5f;  // the words of an achievement, right of its medal
constexpr float kAchievementRight = 2.3f;  // the panel's inner edge
constexpr float kBarWidth = 2.7f;          // a counted achievement's bar, its count right of it
constexpr Color kUnlocked = Color::Hex(0xa35f00);       // amber that reads on the cream panel

std::string Label(int index) { return TransLoader::Instance().GetLabel(index); }

// A board's or an achievement's words in the player's language; an id the
// text table does not know keeps the catalogue's own.
std::string BoardTitle(const std::string& id, const std::string& catalogue) {
  if (id == GPGSIds::leaderboard_level) return Label(D::Label::BOARD_LEVEL);
  if (id == GPGSIds::leaderboard_rescue) return Label(D::Label::BOARD_RESCUE);
  return catalogue;
}
std::string AchievementText(const std::string& id, int part, const std::string& catalogue) {
  const std::string_view ids[D::Label::ACHIEVEMENT_COUNT] = {GPGSIds::achievement_1, GPGSIds::achievement_2,
                                                             GPGSIds::achievement_3, GPGSIds::achievement_4,
                                                             GPGSIds::achievement_5};
  for (int i = 0; i < D::Label::ACHIEVEMENT_COUNT; ++i)
    if (id == ids[i]) return Label(D::Label::ACHIEVEMENT_TEXTS + 2 * i + part);
  return catalogue;
}

GamesServices* Client() { return GamesServices::Installed() ? &GamesServices::Current() : nullptr; }

void Click() { SoundManager::Instance().PlayButton(); }

struct Panel {
  GameObject* root;
  ServicesPanel* panel;
};

// The dim, the panel, its title and its close button, open on the popup
// stack as `popup`; the back key closes it as its button does, silently.
Panel MakePanel(const std::string& name, const char* popup, const std::string& title) {
  Scene& scene = SceneManager::GetActiveScene();
  GameObject& root = kit::MakePopupRoot(scene, name);
  auto& panel = root.AddComponent<ServicesPanel>();
  kit::MakeDialog(scene, root,
                  {.name = popup,
                   .order = kOrder,
                   .panelAt = {0.f, 0.3f, 0.f},
                   .panelScale = {1.05f, 1.4f, 1.f},
                   .title = title,
                   .titleAt = {0.f, 4.6f, 0.f},
                   .titleSize = 0.56f,
                   .advance = "BtnClose",
                   .onBack = [&panel] { panel.Close(); },
                   .buttons = {{.operation = "BtnClose",
                                .sprite = "button_green",
                                .at = {0.f, -4.55f, 0.f},
                                .scale = {0.75f, 0.75f, 1.f},
                                .label = Label(D::Label::BTN_CLOSE),
                                .press =
                                    [&panel] {
                                      Click();
                                      panel.Close();
                                    }}},
                   .startOpen = true});
  return {&root, &panel};
}

// Makes a text line that starts empty, so a reply that never comes leaves a blank rather than a
// placeholder.
TextLabel& Line(Transform* t, const std::string& name, Vector3 at, TextAlign align, float size = 0.32f) {
  TextLabel& l = kit::MakeLabel(SceneManager::GetActiveScene(), name, "", at, size, kOrder + 3, t);
  l.alignment = align;
  return l;
}

// Body text on the light panel: dark ink, as on the game's own popups (white
// with a thin outline does not read on the cream).
TextLabel& Ink(TextLabel& l) {
  l.color = kit::kInk;
  l.outlineWidth = 0.f;
  return l;
}

Button& MenuButton(Transform* t, const std::string& name, float y, const std::string& text,
                   std::function<void()> press) {
  Button& b = kit::MakeButton(SceneManager::GetActiveScene(), name, "button_blue", {0.f, y, 0.f}, kOrder + 2,
                              std::move(press), t, text, 0.36f);
  b.transform().SetLocalScale({0.9f, 0.75f, 1.f});
  return b;
}

// ---- one board ---------------------------------------------------------------

// A cell of the board: one line, cut at its width (names come from a store
// other programs write too).
TextLabel& Cell(TextLabel& l, float width) {
  l.maxWidth = width;
  l.clip = true;
  return l;
}
// The name column ends where the widest score ("9999999 pts") begins.
constexpr float kNameWidth = 2.3f, kScoreWidth = 1.9f;

struct BoardRows {
  std::vector<Ref<TextLabel>> rank, name, score;
  Ref<TextLabel> mine;
  Ref<TextLabel> empty;  // says so when nobody has a score yet
};

void ShowBoard(const std::string& boardId) {
  GamesServices* client = Client();
  std::string title = boardId;
  if (client)
    for (const BoardInfo& b : client->Boards())
      if (b.id == boardId) title = BoardTitle(b.id, b.title);
  Panel p = MakePanel("LeaderboardScreen", "leaderboard", title);
  Transform* t = &p.root->transform();
  auto rows = std::make_shared<BoardRows>();
  for (int i = 0; i < kBoardRows; ++i) {
    const float y = 3.75f - 0.7f * static_cast<float>(i);
    const std::string n = std::to_string(i);
    rows->rank.emplace_back(&Ink(Line(t, "Rank" + n, {-2.1f, y, 0.f}, TextAlign::Right)));
    rows->name.emplace_back(&Cell(Ink(Line(t, "Name" + n, {-1.75f, y, 0.f}, TextAlign::Left)), kNameWidth));
    rows->score.emplace_back(&Cell(Ink(Line(t, "Score" + n, {2.5f, y, 0.f}, TextAlign::Right)), kScoreWidth));
  }
  rows->mine = Ref<TextLabel>(&Cell(Ink(Line(t, "Mine", {0.f, -3.55f, 0.f}, TextAlign::Center, 0.34f)), 4.8f));
  TextLabel& empty = Ink(Line(t, "Empty", {0.f, 1.0f, 0.f}, TextAlign::Center, 0.36f));
  empty.maxWidth = 4.4f;
  rows->empty = Ref<TextLabel>(&empty);
  if (!client) return;
  client->LoadScores(boardId, ScoreStart::Top, kBoardRows, [rows](const ScorePage& page) {
    if (!rows->mine || !page.Valid()) return;  // closed, or nothing to show
    if (page.scores.empty() && rows->empty) rows->empty->text = Label(D::Label::NO_SCORES);
    std::vector<std::string> ids;
    for (const auto& s : page.scores) ids.push_back(s.playerId);
    if (page.playerScore)
      rows->mine->text = RankManager::RankText(static_cast<int>(page.playerScore->rank)) + "  " +
                         GamesServices::Current().LocalPlayerName() + "  " +
                         RankManager::ScoreText(page.playerScore->formatted);
    GamesServices::Current().LoadProfiles(ids, [rows, page](const std::vector<PlayerProfile>& profiles) {
      for (size_t i = 0; i < page.scores.size() && i < rows->rank.size(); ++i) {
        if (!rows->rank[i]) return;
        const auto& s = page.scores[i];
        const PlayerProfile* who = MyGoogle::FindUser(profiles, s.playerId);
        rows->rank[i]->text = RankManager::RankText(static_cast<int>(s.rank));
        rows->name[i]->text = who ? who->name : "?";
        rows->score[i]->text = RankManager::ScoreText(s.formatted);
      }
    });
  });
}

// ---- achievements --------------------------------------------------------------

// Each row: a medal (bright once unlocked), the name with its state on the
// right, the description on a line of its own (wrapping, never joined to the
// state), and for a counted one a bar of the steps done with "3/10".
void ShowAchievements() {
  Panel p = MakePanel("AchievementScreen", "achievements", Label(D::Label::ACHIEVEMENTS));
  Transform* t = &p.root->transform();
  Scene& scene = SceneManager::GetActiveScene();
  struct Row {
    Ref<TextLabel> name, state, text, count;
    Ref<SpriteRenderer> medal, cup;
    Ref<GameObject> bar;
    Ref<Image> fill;
  };
  auto rows = std::make_shared<std::vector<Row>>();
  for (int i = 0; i < D::Label::ACHIEVEMENT_COUNT; ++i) {
    const std::string n = std::to_string(i);
    const float y = 3.5f - 1.35f * static_cast<float>(i);
    Row r;
    GameObject& medal = kit::MakeSprite(scene, "AchievementMedal" + n, "button_round", {-1.95f, y, 0.f}, kOrder + 2, t);
    medal.transform().SetLocalScale({0.62f, 0.62f, 1.f});
    GameObject& cup = kit::MakeSprite(scene, "AchievementCup" + n, "icon_leader", {-1.95f, y + 0.01f, 0.f}, kOrder + 3,
                                      &medal.transform());
    cup.transform().SetLocalScale({0.85f, 0.85f, 1.f});
    r.medal = Ref<SpriteRenderer>(medal.GetComponent<SpriteRenderer>());
    r.cup = Ref<SpriteRenderer>(cup.GetComponent<SpriteRenderer>());
    r.name = Ref<TextLabel>(&Ink(Line(t, "Achievement" + n, {kAchievementLeft, y + 0.38f, 0.f}, TextAlign::Left, 0.34f)));
    r.state = Ref<TextLabel>(&Ink(Line(t, "AchievementState" + n, {kAchievementRight, y + 0.38f, 0.f},
                                       TextAlign::Right, 0.26f)));
    TextLabel& text = Ink(Line(t, "AchievementText" + n, {kAchievementLeft, y - 0.14f, 0.f}, TextAlign::Left, 0.26f));
    text.maxWidth = kAchievementRight - kAchievementLeft;
    r.text = Ref<TextLabel>(&text);
    // A description that wraps grows both ways from here: the name sits
    // high enough for its second line. The bar of a counted achievement
    // (their descriptions are one line) is shown once the list says so.
    GameObject& bar = kit::MakeSprite(scene, "AchievementBar" + n, "loading_frame",
                                      {kAchievementLeft + kBarWidth / 2, y - 0.5f, 0.f}, kOrder + 2, t);
    bar.transform().SetLocalScale({kBarWidth / 4.8f, 0.3f, 1.f});  // the frame's picture is 4.8 wide
    GameObject& fillObj = scene.CreateObject("AchievementFill" + n, &bar.transform());
    fillObj.transform().SetPosition({kAchievementLeft + kBarWidth / 2, y - 0.5f, 0.f});
    Image& fill = fillObj.AddComponent<Image>();
    fill.sprite = kit::Sprite("loading_fill");
    fill.size = {4.6f, 0.42f};  // in the frame's own units
    fill.fillAmount = 0.f;
    fill.sortingOrder = kOrder + 3;
    r.fill = Ref<Image>(&fill);
    r.count = Ref<TextLabel>(&Ink(Line(t, "AchievementCount" + n, {kAchievementRight, y - 0.5f, 0.f},
                                       TextAlign::Right, 0.24f)));
    bar.SetActive(false);
    r.bar = Ref<GameObject>(&bar);
    rows->push_back(r);
  }
  if (!Client()) return;
  GamesServices::Current().LoadAchievements([rows](bool ok, const std::vector<AchievementState>& list) {
    if (!ok) return;
    for (size_t i = 0; i < list.size() && i < rows->size(); ++i) {
      Row& r = (*rows)[i];
      if (!r.name || !r.state || !r.text || !r.count || !r.medal || !r.cup || !r.bar || !r.fill) return;
      const auto& a = list[i];
      r.name->text = AchievementText(a.id, 0, a.name);
      r.name->color = a.unlocked ? kUnlocked : kit::kInk;
      r.state->text = a.unlocked ? Label(D::Label::UNLOCKED) : Label(D::Label::LOCKED);
      r.state->color = a.unlocked ? kUnlocked : kit::kInk;
      r.text->text = AchievementText(a.id, 1, a.description);
      // A locked medal is greyed, its cup faint.
      r.medal->color = a.unlocked ? Color::white() : Color::Hex(0x8a949e, 0.7f);
      r.cup->color.a = a.unlocked ? 1.f : 0.55f;
      const bool counted = a.totalSteps > 1;
      r.bar->SetActive(counted);
      r.count->text = counted ? std::to_string(a.currentSteps) + "/" + std::to_string(a.totalSteps) : "";
      if (counted)
        r.fill->fillAmount = std::clamp(static_cast<float>(a.currentSteps) / static_cast<float>(a.totalSteps), 0.f, 1.f);
    }
  });
}

// ---- saved games -----------------------------------------------------------------

// The rows come with the client's list, a frame or more after the panel.
void ShowPicker(const std::string& title, int maxShown, bool allowDelete, GamesServices::SavedGameDone done) {
  Panel p = MakePanel("SavedGamesScreen", "saved_games", title);
  auto answer = std::make_shared<GamesServices::SavedGameDone>(std::move(done));
  Ref<ServicesPanel> panel(p.panel);
  // Closed without a choice: the caller hears it, a frame later like any reply.
  p.panel->onClose = [answer] {
    if (auto d = std::exchange(*answer, nullptr)) d(RequestStatus::InternalError, SavedGameMeta{});
  };
  GamesServices* client = Client();
  if (!client) return;
  client->LoadSavedGames([panel, answer, title, maxShown, allowDelete](RequestStatus status,
                                                                       const std::vector<SavedGameMeta>& games) {
    ServicesPanel* shown = panel.get();
    if (!shown || status != RequestStatus::Success) return;  // closed meanwhile, or nothing to list
    Transform* t = &shown->transform();
    for (int i = 0; i < maxShown && static_cast<size_t>(i) < games.size(); ++i) {
      const SavedGameMeta& meta = games[static_cast<size_t>(i)];
      const float y = 3.4f - 1.2f * static_cast<float>(i);
      Button& row = MenuButton(t, "BtnSavedGame" + std::to_string(i), y, "", [shown, answer, meta] {
        Click();
        if (auto d = std::exchange(*answer, nullptr)) d(RequestStatus::Success, meta);
        shown->Close();
      });
      row.transform().SetLocalScale({0.95f, 0.95f, 1.f});
      TextLabel& text = Line(t, "SavedGame" + std::to_string(i), {-0.3f, y, 0.f}, TextAlign::Center, 0.26f);
      text.text = meta.name + "\n" + meta.description + "  " + PlayTimeLabel(meta.totalTimePlayedMs / 60000);
      if (!allowDelete) continue;
      Button& del = kit::MakeButton(SceneManager::GetActiveScene(), "BtnDelete" + std::to_string(i), "button_orange",
                                    {2.2f, y, 0.f}, kOrder + 4,
                                    [shown, meta, title, maxShown, allowDelete, answer] {
                                      Click();
                                      if (GamesServices* c = Client()) c->DeleteSavedGame(meta);
                                      // Drawn again without it, the same answer still owed.
                                      auto d = std::exchange(*answer, nullptr);
                                      shown->onClose = nullptr;
                                      shown->Close();
                                      ShowPicker(title, maxShown, allowDelete, std::move(d));
                                    },
                                    t, Label(D::Label::BTN_DELETE), 0.3f);
      del.transform().SetLocalScale({0.35f, 0.6f, 1.f});
    }
  });
}

void ShowLoadScreen() {
  Panel p = MakePanel("GoogleSavedGameLoad", "cloud_load", Label(D::Label::SAVED_GAMES));
  Transform* t = &p.root->transform();
  auto& load = p.root->AddComponent<GoogleSavedGameLoad>();
  // The title shows the level, the crabs and the next board: all follow the loaded record.
  load.onLoaded = [] {
    if (auto* title = SceneManager::GetActiveScene().FindObjectOfType<UIManager>()) title->ShowProgress();
  };
  load.txtRecordServer = &Ink(Line(t, "TxtRecordServer", {-1.25f, 2.2f, 0.f}, TextAlign::Center, 0.3f));
  load.txtRecordLocal = &Ink(Line(t, "TxtRecordLocal", {1.25f, 2.2f, 0.f}, TextAlign::Center, 0.3f));
  load.SetTextLocal();
  Button& bl = MenuButton(t, "ButtonLoad", -0.9f, Label(D::Label::BTN_LOAD), [&load] { load.ButtonLoad(); });
  Button& bs = MenuButton(t, "ButtonSave", -2.0f, Label(D::Label::BTN_SAVE), [&load] { load.ButtonSave(); });
  (void)bl;
  (void)bs;
  MyGoogle::Instance().OpenSavedGame(&load, "SetTextServer");
}

// ---- the ranking over a level -----------------------------------------------------

void ShowRanking() {
  Panel p = MakePanel("RankingScreen", "ranking", Label(D::Label::RANKING_TITLE));
  RankManager& rank = MakeRankingRows(SceneManager::GetActiveScene(), &p.root->transform(), kOrder + 3);
  ServicesPanel* panel = p.panel;
  rank.leave = [panel] { panel->Close(); };
}

// ---- linking another machine ---------------------------------------------------------

// This player's code on demand, and a keypad of the code's characters for a
// code made on another machine.
// Sized after it woke, so its press feedback takes the new size too.
Button& Sized(Button& b, Vector3 scale) {
  b.transform().SetLocalScale(scale);
  if (auto* touch = b.gameObject().GetComponent<BtnTouch>()) {
    touch->scaleOrigin = scale;
    touch->scaleZoom = {scale.x * 0.9f, scale.y * 0.9f, scale.z};
  }
  return b;
}

void ShowLink() {
  Panel p = MakePanel("LinkScreen", "link", Label(D::Label::LINK_TITLE));
  Transform* t = &p.root->transform();
  Scene& scene = SceneManager::GetActiveScene();
  auto& link = p.root->AddComponent<LinkScreen>();
  Sized(MenuButton(t, "BtnShowCode", 3.45f, Label(D::Label::BTN_SHOW_CODE), [&link] { link.BtnShowCode(); }),
        {0.9f, 0.75f, 1.f});
  TextLabel& code = Ink(Line(t, "TxtLinkCode", {0.f, 2.45f, 0.f}, TextAlign::Center, 0.3f));
  code.maxWidth = 4.6f;
  link.txtLinkCode = &code;
  TextLabel& entry = Ink(Line(t, "TxtLinkEntry", {0.f, 1.45f, 0.f}, TextAlign::Center, 0.36f));
  entry.maxWidth = 4.6f;
  link.txtLinkEntry = &entry;
  constexpr int kKeysPerRow = 8;
  for (size_t i = 0; i < LinkScreen::kAlphabet.size(); ++i) {
    const char c = LinkScreen::kAlphabet[i];
    const float x = -2.17f + 0.62f * static_cast<float>(i % kKeysPerRow);
    const float y = 0.65f - 0.62f * static_cast<float>(i / kKeysPerRow);
    // The label is drawn at the key's scale: its size here is before that.
    Sized(kit::MakeButton(scene, std::string("Type:") + c, "button_round", {x, y, 0.f}, kOrder + 2,
                          [&link, c] { link.Type(c); }, t, std::string(1, c), 0.75f),
          {0.42f, 0.42f, 1.f});
  }
  Sized(kit::MakeButton(scene, "BtnErase", "button_orange", {-1.2f, -2.05f, 0.f}, kOrder + 2,
                        [&link] { link.BtnErase(); }, t, Label(D::Label::BTN_ERASE), 0.5f),
        {0.5f, 0.6f, 1.f});
  Sized(kit::MakeButton(scene, "BtnUseCode", "button_blue", {1.2f, -2.05f, 0.f}, kOrder + 2,
                        [&link] { link.BtnUseCode(); }, t, Label(D::Label::BTN_USE_CODE), 0.5f),
        {0.5f, 0.6f, 1.f});
  TextLabel& status = Ink(Line(t, "TxtLinkStatus", {0.f, -3.1f, 0.f}, TextAlign::Center, 0.28f));
  status.maxWidth = 4.6f;
  link.txtLinkStatus = &status;
}

// ---- all boards --------------------------------------------------------------------

void ShowLeaderboards() {
  Panel p = MakePanel("LeaderboardsScreen", "leaderboards", Label(D::Label::LEADERBOARDS));
  Transform* t = &p.root->transform();
  ServicesPanel* panel = p.panel;
  float y = 3.3f;
  if (GamesServices* client = Client())
    for (const BoardInfo& b : client->Boards()) {
      MenuButton(t, "BtnBoard", y, BoardTitle(b.id, b.title), [panel, id = b.id] {
        Click();
        panel->Close();
        GamesServices::Current().ShowLeaderboard(id);
      }).operation = "ShowLeaderboard:" + b.id;
      y -= 1.1f;
    }
  MenuButton(t, "BtnRanking", y, Label(D::Label::BTN_RANKING), [panel] {
    Click();
    panel->Close();
    // Over a level the ranking is a panel that gives the level back as it
    // was; elsewhere nothing is left behind by its own scene.
    if (SceneManager::GetActiveScene().name() == kSceneGame) ShowRanking();
    else SceneManager::LoadScene(kSceneCommon);
  });
  y -= 1.1f;
  MenuButton(t, "BtnAchievements", y, Label(D::Label::BTN_ACHIEVEMENTS), [panel] {
    Click();
    panel->Close();
    GamesServices::Current().ShowAchievements();
  });
  y -= 1.1f;
  MenuButton(t, "BtnSavedGames", y, Label(D::Label::BTN_SAVED_GAMES), [panel] {
    Click();
    panel->Close();
    ShowLoadScreen();
  });
  // Only a server's player can be linked to another machine.
  if (GamesServices* client = Client(); client && client->HasLinkCodes()) {
    y -= 1.1f;
    MenuButton(t, "BtnLink", y, Label(D::Label::BTN_LINK), [panel] {
      Click();
      panel->Close();
      ShowLink();
    });
  }
}

// The saved games' toasts by their fixed Korean text.
constexpr std::pair<std::string_view, int> kToasts[] = {
    {"저장된 데이터를 확인 중입니다.\n잠시만 기다려 주세요.", D::Label::TOAST_CHECKING},
    {"로그인 후에 다시 시도해 주세요", D::Label::TOAST_SIGN_IN},
    {"데이터 로드에 실패하였습니다.\n잠시 뒤에 다시 시도해 주세요.", D::Label::TOAST_LOAD_FAILED},
    {"저장된 데이터를 불러오지 못했습니다.", D::Label::TOAST_READ_FAILED},
    {"저장된 데이타가 없습니다.", D::Label::TOAST_NO_DATA},
    {"저장된 게임을 성공적으로 로드하였습니다.", D::Label::TOAST_LOADED},
    {"성공적으로 저장되었습니다.\n기록이 반영되는데 약간의 시간이 걸립니다.", D::Label::TOAST_SAVED},
    {"저장에 실패하였습니다.\n다시 시도해 주세요.", D::Label::TOAST_SAVE_FAILED},
    {"서버에 안전하게 저장되었습니다.", D::Label::TOAST_SAVED_SAFELY},
    {"저장에 실패하였습니다. 잠시 뒤에 다시 시도해 주세요.", D::Label::TOAST_SAVE_FAILED_LATER},
    {"구글에 저장된 데이터를 초기화 하였습니다.", D::Label::TOAST_RESET},
    {"초기화에 실패하였습니다. 잠시 뒤에 다시 시도해 주세요.", D::Label::TOAST_RESET_FAILED},
};

// In the player's language, and over the top while a services screen (its
// buttons at the bottom, where toasts go) is open.
ToastLook LookOf(const std::string& text) {
  ToastLook look{text, SceneManager::GetActiveScene().FindObjectOfType<ServicesPanel>() != nullptr};
  for (const auto& [korean, label] : kToasts)
    if (text == korean) look.text = TransLoader::Lines(Label(label));
  return look;
}

}  // namespace

void InstallServicesScreens() {
  SetToastLook(LookOf);
  GamesServices::SetScreens({
      .leaderboards = ShowLeaderboards,
      .leaderboard = ShowBoard,
      .achievements = ShowAchievements,
      .savedGames = ShowPicker,
  });
}
