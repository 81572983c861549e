// The games-services screens of the desktop, drawn over whatever scene is
// showing: all leaderboards, one board, the achievements, the saved-game
// picker and the cloud load screen. Each is a panel that its close button or
// the back key removes; replies that come after it closed are dropped.
#include "scenes/services_screens.h"

#include "base/my_google.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "game/base/d.h"
#include "game/data/trans_loader.h"
#include "game/define/scene_names.h"
#include "game/game/state_dump.h"
#include "game/ranking/rank_manager.h"
#include "game/ranking/services_screens.h"
#include "game/sound/sound_manager.h"
#include "platform/desktop_games_services.h"
#include "scenes/scene_kit.h"

using namespace engine;

namespace {

constexpr int kOrder = kit::kPopup + 60;  // over every popup of the game
constexpr int kBoardRows = 10;

std::string Label(int index) { return TransLoader::Instance().GetLabel(index); }

// Null when no client is installed and also when the installed one is of another type. The screens
// still draw their panel then, just without the client's data.
DesktopGamesServices* Desktop() {
  return GamesServices::Installed() ? dynamic_cast<DesktopGamesServices*>(&GamesServices::Current()) : nullptr;
}

void Click() { SoundManager::Instance().PlayButton(); }

struct Panel {
  GameObject* root;
  ServicesPanel* panel;
};

// The dim, the panel, its title and its close button.
Panel MakePanel(const std::string& name, const std::string& title) {
  // Everything is parented to the root, so removing that one object takes the whole screen with
  // it. The close button can hold a plain reference to the panel component because both belong to
  // the same root.
  Scene& scene = SceneManager::GetActiveScene();
  GameObject& root = scene.CreateObject(name);
  Transform* t = &root.transform();
  kit::MakeDim(scene, t, kOrder);
  GameObject& back = kit::MakeSprite(scene, "Panel", "popup_panel", {0.f, 0.3f, 0.f}, kOrder + 1, t);
  back.transform().SetLocalScale({1.05f, 1.4f, 1.f});
  kit::MakeLabel(scene, "Title", title, {0.f, 4.6f, 0.f}, 0.56f, kOrder + 2, t);
  auto& panel = root.AddComponent<ServicesPanel>();
  Button& close = kit::MakeButton(scene, "BtnClose", "button_green", {0.f, -4.55f, 0.f}, kOrder + 2,
                                  [&panel] {
                                    Click();
                                    panel.Close();
                                  },
                                  t, Label(D::Label::BTN_CLOSE));
  close.transform().SetLocalScale({0.75f, 0.75f, 1.f});
  return {&root, &panel};
}

// Makes a text line that starts empty, so a reply that never comes leaves a blank rather than a
// placeholder.
TextLabel& Line(Transform* t, const std::string& name, Vector3 at, TextAlign align, float size = 0.32f) {
  TextLabel& l = kit::MakeLabel(SceneManager::GetActiveScene(), name, "", at, size, kOrder + 3, t);
  l.alignment = align;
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

struct BoardRows {
  // These references turn false once their label is destroyed, which is how a late reply notices
  // that the screen has closed. The three lists are filled together, so one index addresses a
  // whole row.
  std::vector<Ref<TextLabel>> rank, name, score;
  Ref<TextLabel> mine;
};

void ShowBoard(const std::string& boardId) {
  DesktopGamesServices* client = Desktop();
  // The id stands in as the title when there is no client or its catalogue doesn't list the board.
  std::string title = boardId;
  if (client)
    for (const auto& b : client->catalogue().boards)
      if (b.id == boardId) title = b.title;
  Panel p = MakePanel("LeaderboardScreen", title);
  Transform* t = &p.root->transform();
  auto rows = std::make_shared<BoardRows>();
  for (int i = 0; i < kBoardRows; ++i) {
    // Ten rows run from 3.75 down to 3.75 - 0.7 * 9 = -2.55, which leaves the player's own line at
    // -3.55 separate below them.
    const float y = 3.75f - 0.7f * static_cast<float>(i);
    const std::string n = std::to_string(i);
    rows->rank.emplace_back(&Line(t, "Rank" + n, {-2.1f, y, 0.f}, TextAlign::Right));
    rows->name.emplace_back(&Line(t, "Name" + n, {-1.75f, y, 0.f}, TextAlign::Left));
    rows->score.emplace_back(&Line(t, "Score" + n, {2.5f, y, 0.f}, TextAlign::Right));
  }
  rows->mine = Ref<TextLabel>(&Line(t, "Mine", {0.f, -3.55f, 0.f}, TextAlign::Center, 0.34f));
  if (!client) return;
  // Two requests follow one another: the page gives scores with player ids only, then the profiles
  // turn those ids into names. The rows are shared by both callbacks, because this function has
  // returned by the time they run.
  client->LoadScores(boardId, ScoreStart::Top, kBoardRows, [rows](const ScorePage& page) {
    if (!rows->mine || !page.Valid()) return;  // closed, or nothing to show
    std::vector<std::string> ids;
    for (const auto& s : page.scores) ids.push_back(s.playerId);
    // Needs no profile, so it is filled before the second request; a player without a score on
    // this board leaves the line blank.
    if (page.playerScore)
      rows->mine->text = RankManager::RankText(static_cast<int>(page.playerScore->rank)) + "  " +
                         GamesServices::Current().LocalPlayerName() + "  " +
                         RankManager::ScoreText(page.playerScore->formatted);
    // The page is copied into the callback, since the reference received here may not last until
    // the profiles arrive.
    GamesServices::Current().LoadProfiles(ids, [rows, page](const std::vector<PlayerProfile>& profiles) {
      for (size_t i = 0; i < page.scores.size() && i < rows->rank.size(); ++i) {
        // Checked again because the screen can close between the two replies.
        if (!rows->rank[i]) return;
        const auto& s = page.scores[i];
        const PlayerProfile* who = MyGoogle::FindUser(profiles, s.playerId);
        rows->rank[i]->text = RankManager::RankText(static_cast<int>(s.rank));
        // Matched by player id and not by position, so profiles may come in any order or be
        // missing; a missing one shows "?".
        rows->name[i]->text = who ? who->name : "?";
        rows->score[i]->text = RankManager::ScoreText(s.formatted);
      }
    });
  });
}

// ---- achievements --------------------------------------------------------------

void ShowAchievements() {
  Panel p = MakePanel("AchievementScreen", Label(D::Label::ACHIEVEMENTS));
  Transform* t = &p.root->transform();
  std::vector<Ref<TextLabel>> names, states;
  for (int i = 0; i < 5; ++i) {
    // Each entry is a pair of lines around y. The second has y = 2.15, so its name sits at 2.35
    // and its state at 1.9.
    const float y = 3.5f - 1.35f * static_cast<float>(i);
    names.emplace_back(&Line(t, "Achievement" + std::to_string(i), {-2.3f, y + 0.2f, 0.f}, TextAlign::Left, 0.34f));
    states.emplace_back(&Line(t, "AchievementState" + std::to_string(i), {-2.3f, y - 0.25f, 0.f}, TextAlign::Left, 0.28f));
  }
  if (!Desktop()) return;
  GamesServices::Current().LoadAchievements([names, states](bool ok, const std::vector<AchievementState>& list) {
    if (!ok) return;
    // Stops at the shorter of the two: entries beyond the five rows are not shown, and spare rows
    // stay blank.
    for (size_t i = 0; i < list.size() && i < names.size(); ++i) {
      if (!names[i]) return;
      const auto& a = list[i];
      names[i]->text = a.name;
      names[i]->color = a.unlocked ? Color::Hex(0xffd54a) : Color::white();
      std::string state = a.unlocked ? Label(D::Label::UNLOCKED) : Label(D::Label::LOCKED);
      // Progress is added only while a multi-step achievement is locked; 3 steps of 10 appends
      // "3/10" to the locked label.
      if (!a.unlocked && a.totalSteps > 1)
        state += " " + std::to_string(a.currentSteps) + "/" + std::to_string(a.totalSteps);
      states[i]->text = a.description + " - " + state;
    }
  });
}

// ---- saved games -----------------------------------------------------------------

void ShowPicker(const std::string& title, int maxShown, bool allowDelete, GamesServices::SavedGameDone done) {
  DesktopGamesServices* client = Desktop();
  Panel p = MakePanel("SavedGamesScreen", title);
  Transform* t = &p.root->transform();
  // One shared slot holds the caller's callback for the row, delete and close handlers alike.
  // Whoever answers swaps it for null before calling it, so the caller is answered at most once,
  // and an empty callback is simply skipped.
  auto answer = std::make_shared<GamesServices::SavedGameDone>(std::move(done));
  ServicesPanel* panel = p.panel;
  // Closed without a choice: the caller hears it, a frame later like any reply.
  panel->onClose = [answer] {
    if (auto d = std::exchange(*answer, nullptr)) d(RequestStatus::InternalError, SavedGameMeta{});
  };
  // The close handler is already in place, so closing the empty panel still gives the caller its
  // answer.
  if (!client) return;
  const auto games = client->ListSavedGames();
  for (int i = 0; i < maxShown && static_cast<size_t>(i) < games.size(); ++i) {
    const SavedGameFile& g = games[static_cast<size_t>(i)];
    const float y = 3.4f - 1.2f * static_cast<float>(i);
    // Copied out of the list, which is gone when this function returns, long before a row can be
    // pressed.
    const SavedGameMeta meta{g.name, g.description, g.playedMs, g.modifiedMs, true};
    Button& row = MenuButton(t, "BtnSavedGame" + std::to_string(i), y, "", [panel, answer, meta] {
      Click();
      // Answered before the panel closes: the slot is then empty, and the close handler can't
      // report a failure after this success.
      if (auto d = std::exchange(*answer, nullptr)) d(RequestStatus::Success, meta);
      panel->Close();
    });
    row.transform().SetLocalScale({0.95f, 0.95f, 1.f});
    TextLabel& text = Line(t, "SavedGame" + std::to_string(i), {-0.3f, y, 0.f}, TextAlign::Center, 0.26f);
    // Played time is passed on in minutes, so 120000 ms becomes 2.
    text.text = g.name + "\n" + g.description + "  " + MyGoogle::PlayTimeText(g.playedMs / 60000);
    if (allowDelete) {
      Button& del = kit::MakeButton(SceneManager::GetActiveScene(), "BtnDelete" + std::to_string(i), "button_orange",
                                    {2.2f, y, 0.f}, kOrder + 4,
                                    [panel, name = g.name, title, maxShown, allowDelete, answer] {
                                      Click();
                                      if (DesktopGamesServices* c = Desktop()) c->DeleteSavedGameNamed(name);
                                      // Drawn again without it, the same answer still owed.
                                      auto d = std::exchange(*answer, nullptr);
                                      panel->onClose = nullptr;
                                      panel->Close();
                                      ShowPicker(title, maxShown, allowDelete, std::move(d));
                                    },
                                    t, Label(D::Label::BTN_DELETE), 0.3f);
      del.transform().SetLocalScale({0.35f, 0.6f, 1.f});
    }
  }
}

void ShowLoadScreen() {
  Panel p = MakePanel("GoogleSavedGameLoad", Label(D::Label::SAVED_GAMES));
  Transform* t = &p.root->transform();
  auto& load = p.root->AddComponent<GoogleSavedGameLoad>();
  // Both labels are handed over before either text is requested. The local side is filled at once,
  // the server side when the saved game has been opened.
  load.txtRecordServer = &Line(t, "TxtRecordServer", {-1.25f, 2.2f, 0.f}, TextAlign::Center, 0.3f);
  load.txtRecordLocal = &Line(t, "TxtRecordLocal", {1.25f, 2.2f, 0.f}, TextAlign::Center, 0.3f);
  load.SetTextLocal();
  Button& bl = MenuButton(t, "ButtonLoad", -0.9f, Label(D::Label::BTN_LOAD), [&load] { load.ButtonLoad(); });
  Button& bs = MenuButton(t, "ButtonSave", -2.0f, Label(D::Label::BTN_SAVE), [&load] { load.ButtonSave(); });
  (void)bl;
  (void)bs;
  // The reply is directed to a method by its name in a string, so renaming SetTextServer means
  // changing this text as well.
  MyGoogle::Instance().OpenSavedGame(&load, "SetTextServer");
}

// ---- all boards --------------------------------------------------------------------

void ShowLeaderboards() {
  Panel p = MakePanel("LeaderboardsScreen", Label(D::Label::LEADERBOARDS));
  Transform* t = &p.root->transform();
  ServicesPanel* panel = p.panel;
  // A running position: each button moves the next one down by 1.1. With two boards they sit at
  // 3.3 and 2.2, and the fixed buttons follow at 1.1, 0 and -1.1; without a desktop client the
  // fixed buttons start at 3.3.
  float y = 3.3f;
  if (DesktopGamesServices* client = Desktop())
    for (const auto& b : client->catalogue().boards) {
      // The board buttons all share one object name, so the operation name with the board id is
      // what tells them apart in the state dump. The id is copied into the handler, which then
      // doesn't depend on the catalogue entry.
      MenuButton(t, "BtnBoard", y, b.title, [panel, id = b.id] {
        Click();
        // This menu is closed before the next screen opens, so the two are not stacked.
        panel->Close();
        GamesServices::Current().ShowLeaderboard(id);
      }).gameObject().GetComponent<ButtonOperation>()->name = "ShowLeaderboard:" + b.id;
      y -= 1.1f;
    }
  MenuButton(t, "BtnRanking", y, Label(D::Label::BTN_RANKING), [panel] {
    Click();
    panel->Close();
    SceneManager::LoadScene(kSceneCommon);
  });
  y -= 1.1f;
  MenuButton(t, "BtnAchievements", y, Label(D::Label::ACHIEVEMENTS), [panel] {
    Click();
    panel->Close();
    GamesServices::Current().ShowAchievements();
  });
  y -= 1.1f;
  MenuButton(t, "BtnSavedGames", y, Label(D::Label::SAVED_GAMES), [panel] {
    Click();
    panel->Close();
    // Called directly, because the load screen is not among the screens handed to the client
    // below.
    ShowLoadScreen();
  });
}

}  // namespace

void InstallServicesScreens() {
  // Hands over plain functions that find the active scene when called, so one installation serves
  // whichever scene is showing.
  DesktopGamesServices::SetScreens({
      .leaderboards = ShowLeaderboards,
      .leaderboard = ShowBoard,
      .achievements = ShowAchievements,
      .savedGames = ShowPicker,
  });
}
