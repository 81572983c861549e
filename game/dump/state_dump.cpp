/*
 * Builds a single JSON object out of the live scenes and the stored progress, and writes it to a
 * file on request. DumpStateJson first chooses where the state, popup and bubbles come from: a
 * running level, else the title, else neither. It then adds the parts that do not depend on that
 * choice, such as texts, buttons and prefs. The helpers above it each return one finished piece of
 * JSON and change nothing in the game. Objects are looked up afresh at each call, so the scenes
 * must still be loaded when the dump is made.
 */
#include "game/dump/state_dump.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/scene_loader.h"
#include "engine/file_out.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/log.h"
#include "engine/popup.h"
#include "engine/scene.h"
#include "game/bubble/tile.h"
#include "game/editor/editor.h"
#include "game/title/ui_manager.h"
#include "game/popup/pop_practice.h"
#include "game/game/game.h"
#include "game/popup/popups.h"
#include "game/progress/data_manager.h"
#include "base/my_google.h"
#include "game/ranking/link_screen.h"
#include "game/ranking/rank_manager.h"
#include "game/ranking/services_screens.h"

using namespace engine;

namespace {

// Positions with four decimals, as the dump has always shown them.
double Round4(float f) { return std::round(static_cast<double>(f) * 10000.0) / 10000.0; }

// One label with the two halves of its possible key. The label is borrowed from its scene, so a
// list of these must not outlive the call that fills it.
struct NamedLabel {
  std::string owner, member;
  const TextLabel* label;
};

// Asks for the whole chain of parents, so a label that is switched on inside a closed panel does
// not count as showing.
bool Showing(const Component& c) { return c.gameObject().activeInHierarchy(); }

// The labels the scene's behaviours hold by member, of the behaviours found.
template <class T>
void Collect(std::vector<NamedLabel>& out, const char* owner,
             std::initializer_list<std::pair<const char*, TextLabel* T::*>> members) {
  // Whether a label is shown is not tested here; Texts does that once for the whole list. A member
  // the scene left null is skipped, so each collected label can be dereferenced.
  for (Scene* scene : Runtime::Get().loadedScenes())
    for (T* b : scene->FindObjectsOfType<T>(true))
      for (auto& [name, member] : members)
        if (const TextLabel* l = b->*member) out.push_back({owner, name, l});
}

// Every named label that is shown, by member name; a name that two shown
// labels share (the titles of the pause and the settings popups) is given
// with its owner, "PopSetting.txtTitle".
nlohmann::ordered_json Texts() {
  // The order of the Collect calls below is the order of the keys in the dump, since ordered_json
  // keeps insertion order.
  std::vector<NamedLabel> all;
  // The key is the literal beside the member pointer. Renaming a member does not rename its key,
  // and readers of the dump depend on the literal.
  Collect<Game>(all, "Game", {{"txtLevel", &Game::txtLevel}, {"txtFish", &Game::txtFish},
                              {"txtTotalCrab", &Game::txtTotalCrab}});
  Collect<SceneLoader>(all, "SceneLoader", {{"txtLoading", &SceneLoader::txtLoading}});
  Collect<UIManager>(all, "UIManager", {{"txtLevelTop", &UIManager::txtLevelTop}, {"txtTotalCrab", &UIManager::txtTotalCrab},
                                        {"txtTitle", &UIManager::txtTitle}, {"txtLevel", &UIManager::txtLevel},
                                        {"txtPlease", &UIManager::txtPlease}, {"txtCountCrab", &UIManager::txtCountCrab},
                                        {"txtPlease2", &UIManager::txtPlease2}});
  Collect<PopClear>(all, "PopClear", {{"txtReview", &PopClear::txtReview}, {"txtResultUp", &PopClear::txtResultUp},
                                      {"txtCount", &PopClear::txtCount}, {"txtResultDown", &PopClear::txtResultDown}});
  Collect<PopFail>(all, "PopFail", {{"txtResultUp", &PopFail::txtResultUp}, {"txtCount", &PopFail::txtCount},
                                    {"txtResultDown", &PopFail::txtResultDown}});
  Collect<PopPause>(all, "PopPause", {{"txtTitle", &PopPause::txtTitle}, {"txtButton1", &PopPause::txtButton1},
                                      {"txtButton2", &PopPause::txtButton2}, {"txtButton3", &PopPause::txtButton3},
                                      {"txtButton4", &PopPause::txtButton4}, {"txtButton5", &PopPause::txtButton5}});
  Collect<PopExit>(all, "PopExit", {{"txtTitle", &PopExit::txtTitle}, {"txtPopTitle", &PopExit::txtPopTitle}});
  Collect<PopSetting>(all, "PopSetting", {{"txtTitle", &PopSetting::txtTitle}, {"txtMusic", &PopSetting::txtMusic},
                                          {"txtEffect", &PopSetting::txtEffect}, {"txtAiming", &PopSetting::txtAiming},
                                          {"txtClose", &PopSetting::txtClose}});
  Collect<PopPractice>(all, "PopPractice", {{"txtTitle", &PopPractice::txtTitle}});
  Collect<Editor>(all, "Editor", {{"txtTitle", &Editor::txtTitle}, {"txtName", &Editor::txtName},
                                  {"txtCheck", &Editor::txtCheck}});
  Collect<GoogleSavedGameLoad>(all, "GoogleSavedGameLoad", {{"txtRecordServer", &GoogleSavedGameLoad::txtRecordServer},
                                                          {"txtRecordLocal", &GoogleSavedGameLoad::txtRecordLocal}});
  Collect<LinkScreen>(all, "LinkScreen", {{"txtLinkCode", &LinkScreen::txtLinkCode},
                                          {"txtLinkEntry", &LinkScreen::txtLinkEntry},
                                          {"txtLinkStatus", &LinkScreen::txtLinkStatus}});
  Collect<GoogleSavedGameSave>(all, "GoogleSavedGameSave", {{"txtPlayTime", &GoogleSavedGameSave::txtPlayTime},
                                                          {"txtPlayTimeLocal", &GoogleSavedGameSave::txtPlayTimeLocal}});
  // RankManager is walked by hand because some of its labels sit in vectors, which the pointers to
  // a single TextLabel member taken by Collect cannot describe.
  for (Scene* scene : Runtime::Get().loadedScenes())
    for (RankManager* r : scene->FindObjectsOfType<RankManager>(true)) {
      for (auto [name, label] : {std::pair{"txtUserRank", r->txtUserRank}, std::pair{"txtUserName", r->txtUserName},
                                 std::pair{"txtUserScore", r->txtUserScore}, std::pair{"txtOffline", r->txtOffline}})
        if (label) all.push_back({"RankManager", name, label});
      // The index in the key is the place in the vector, not a running count. With entry 1 null,
      // the keys are name[0] and name[2], so a rank row keeps its number.
      auto rows = [&](const char* name, const std::vector<TextLabel*>& labels) {
        for (size_t i = 0; i < labels.size(); ++i)
          if (labels[i]) all.push_back({"RankManager", std::string(name) + "[" + std::to_string(i) + "]", labels[i]});
      };
      rows("txtRankerRank", r->txtRankerRank);
      rows("txtRankerName", r->txtRankerName);
      rows("txtRankerScore", r->txtRankerScore);
    }
  // This has to come before the names are compared below. A hidden label left in the list would
  // make a shown one look shared and change its key.
  std::erase_if(all, [](const NamedLabel& n) { return !n.label->visible || !Showing(*n.label); });
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const NamedLabel& n : all) {
    // The count includes the label itself, hence more than 1. With txtTotalCrab shown by both Game
    // and UIManager, the keys become Game.txtTotalCrab and UIManager.txtTotalCrab; shown by one
    // alone, it is plain txtTotalCrab.
    const bool shared = std::count_if(all.begin(), all.end(), [&](const NamedLabel& o) { return o.member == n.member; }) > 1;
    out[shared ? n.owner + "." + n.member : n.member] = n.label->text;
  }
  return out;
}

// Every named button a player can reach (the top popup's, or the scene's
// with none open), with its box in world units.
nlohmann::ordered_json Buttons() {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const Button* b : Popups::ReachableButtons()) {
    // The operation serves as the name in the dump, so a button without one could not be told
    // apart by a reader.
    if (b->operation.empty()) continue;
    const Vector2 centre = b->transform().position().xy();
    const Vector2 area = b->Area();
    // Area is in the button's own units, and the accumulated scale of its parents turns it into
    // world units. A mirrored button has a negative scale, hence the fabs below: an area 2 wide at
    // scale -0.5 gives w = 1.
    const Vector3 scale = b->transform().lossyScale();
    out.push_back({{"name", b->operation},
                   {"x", Round4(centre.x)},
                   {"y", Round4(centre.y)},
                   {"w", Round4(std::fabs(area.x * scale.x))},
                   {"h", Round4(std::fabs(area.y * scale.y))}});
  }
  return out;
}

// The bubbles of a board: cell, kind and where they are drawn.
nlohmann::ordered_json Bubbles(const std::vector<Ref<GameObject>>& board) {
  nlohmann::ordered_json bubbles = nlohmann::ordered_json::array();
  for (auto& ref : board) {
    // A reference whose object is gone gives null, and an object without a Tile is no bubble. Both
    // are skipped, so the array can be shorter than the board list.
    const GameObject* o = ref.get();
    const Tile* t = o ? o->GetComponent<Tile>() : nullptr;
    if (!t) continue;
    // Row and col come from the tile and x and y from the transform, so the dump shows both the
    // cell a bubble claims and the place where it stands.
    Vector3 p = t->transform().position();
    bubbles.push_back({{"row", t->row},
                       {"col", t->col},
                       {"type", static_cast<int>(t->type)},
                       {"mbFish", t->mbFish},
                       {"x", Round4(p.x)},
                       {"y", Round4(p.y)}});
  }
  return bubbles;
}

}  // namespace

std::string DumpStateJson() {
  // Keys stay in the order written: readers (and people) find them where they were.
  nlohmann::ordered_json j;
  j["scene"] = SceneManager::GetActiveScene().name();
  // The level is asked for first, and the title only when there is none. All three branches write
  // state, popup and bubbles, so readers find these keys in whatever scene the game is.
  if (Game* game = Game::instance.get()) {
    j["state"] = ToString(game->state);
    j["miTurnCount"] = game->miTurnCount;
    j["miTurnCountMax"] = game->miTurnCountMax;
    j["miFishCount"] = game->miFishCount;
    j["miFreeFishCount"] = game->miFreeFishCount;
    j["mbGameOver"] = game->mbGameOver;
    j["popup"] = Popups::TopName();
    // A level without a roof object gets an explicit null, which keeps the key present.
    j["roofY"] = game->objRoof ? nlohmann::ordered_json(Round4(game->objRoof->transform().position().y)) : nullptr;
    j["bubbles"] = Bubbles(game->listBubbles);
  } else if (const UIManager* ui = SceneManager::GetActiveScene().FindObjectOfType<UIManager>()) {
    // The title: its intro step, and the preview of the next board.
    j["state"] = ToString(ui->state);
    j["popup"] = Popups::TopName();
    j["bubbles"] = Bubbles(ui->BoardBubbles());
  } else {
    // Null and an empty array stand for no state and no board, so a reader need not test for
    // missing keys.
    j["state"] = nullptr;
    j["popup"] = Popups::TopName();
    j["bubbles"] = nlohmann::ordered_json::array();
  }
  // The map editor: the codes of the map it has open, as they would be saved.
  if (SceneManager::GetActiveScene().FindObjectOfType<Editor>()) j["editor"] = Editor::Current().doc.Codes();
  j["texts"] = Texts();
  j["buttons"] = Buttons();
  // The ranking screen's own part, while one is open (the scene "Common" or its panel).
  for (Scene* scene : Runtime::Get().loadedScenes())
    if (!scene->FindObjectsOfType<RankManager>(false).empty()) {
      // The flag belongs to MyGoogle and not to the RankManager found, so the first scene with one
      // settles it and the loop can stop. HasInstance is asked first; without an instance, offline
      // is false.
      j["ranking"] = {{"offline", MyGoogle::HasInstance() && MyGoogle::Instance().rankOffline}};
      break;
    }
  // Only the values of listUsed are written, in the order of the container; its keys are left out.
  nlohmann::ordered_json used = nlohmann::ordered_json::array();
  for (const auto& entry : DataManager::Instance().listUsed) used.push_back(entry.second);
  // These are the values in memory at this moment. The used array is moved in at the end and must
  // not be read afterwards.
  j["prefs"] = {{"mbCreate", DataManager::mbCreate},
                {"mbEffect", DataManager::mbEffect},
                {"mbMusic", DataManager::mbMusic},
                {"mbAiming", DataManager::mbAiming},
                {"mbAimHelp", DataManager::mbAimHelp},
                {"mbHighContrast", DataManager::mbHighContrast},
                {"mbReviewed", DataManager::mbReviewed},
                {"mbLogined", DataManager::mbLogined},
                {"mbTutorial", DataManager::mbTutorial},
                {"miBest", DataManager::miBest},
                {"miUserLevel", DataManager::miUserLevel},
                {"miFish", DataManager::miFish},
                {"miCurrentMap", DataManager::miCurrentMap},
                {"mbExistSavedScene", DataManager::mbExistSavedScene},
                {"miPlayCount", DataManager::miPlayCount},
                {"isEnglish", DataManager::Instance().GetIsEnglish()},
                {"used", std::move(used)}};
  // Invalid UTF-8 in a name is replaced rather than fatal: the dump is a report.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool WriteStateDump(const std::string& path) {
  // WriteFileWhole returns a reason only when it fails, so a value here means failure. The dump
  // has no line breaks of its own, and the added one ends its single line.
  if (auto bad = WriteFileWhole(path, DumpStateJson() + "\n")) {
    Debug::LogError("--dump-state: cannot write " + path + ": " + *bad);
    return false;
  }
  return true;
}
