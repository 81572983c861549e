/*
 * Collects the running level, its board and the stored progress into one JSON object and writes it
 * to a path as a single line of text. WriteStateDump calls DumpStateJson, which asks PopupName
 * which popup is on top. Everything is read live from the Game instance and the DataManager and
 * nothing is changed. Without a Game instance the level part shrinks to fixed placeholders, while
 * the scene name and the prefs are still written.
 */
#include "game/game/state_dump.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/file_out.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "game/bubble/tile.h"
#include "game/game/game.h"
#include "game/progress/data_manager.h"

using namespace engine;

namespace {

// Positions with four decimals, as the dump has always shown them.
double Round4(float f) { return std::round(static_cast<double>(f) * 10000.0) / 10000.0; }

bool Shown(const GameObject* popup) { return popup && popup->activeSelf(); }

// Returns the first match, so the order of the tests is the priority: with settings open over the
// pause popup the answer is "setting", not "pause".
std::string PopupName(const Game& game) {
  // The topmost first: settings open over the pause popup, the review
  // question over the clear popup.
  Scene& scene = SceneManager::GetActiveScene();
  if (scene.Find("PopSetting")) return "setting";
  if (game.popClear && game.popClear->activeSelf()) {
    // The review question is a child of the clear popup, so it is looked up there and counts only
    // when it and its parents are active.
    Transform* review = game.popClear->transform().Find("Review");
    return review && review->gameObject().activeInHierarchy() ? "review" : "clear";
  }
  if (Shown(game.popFail.get())) return "fail";
  if (Shown(game.popPause.get())) return "pause";
  if (Shown(game.popTutorial.get())) return "tutorial";
  if (scene.Find("PopExit")) return "exit";
  if (scene.Find("PopReview")) return "review";
  return "none";
}

}  // namespace

std::string DumpStateJson() {
  // Keys stay in the order written: readers (and people) find them where they were.
  nlohmann::ordered_json j;
  j["scene"] = SceneManager::GetActiveScene().name();
  if (Game* game = Game::instance.get()) {
    j["state"] = ToString(game->state);
    j["miTurnCount"] = game->miTurnCount;
    j["miTurnCountMax"] = game->miTurnCountMax;
    j["miFishCount"] = game->miFishCount;
    j["miFreeFishCount"] = game->miFreeFishCount;
    j["mbGameOver"] = game->mbGameOver;
    j["popup"] = PopupName(*game);
    // A level without a roof object gives null here, so the key is present either way.
    j["roofY"] = game->objRoof ? nlohmann::ordered_json(Round4(game->objRoof->transform().position().y)) : nullptr;
    nlohmann::ordered_json bubbles = nlohmann::ordered_json::array();
    for (auto& ref : game->listBubbles) {
      Tile* t = game->TileOf(ref);
      // Entries that no longer yield a Tile are skipped, so the array can be shorter than
      // listBubbles.
      if (!t) continue;
      Vector3 p = t->transform().position();
      bubbles.push_back({{"row", t->row},
                         {"col", t->col},
                         {"type", static_cast<int>(t->type)},
                         {"mbFish", t->mbFish},
                         {"x", Round4(p.x)},
                         {"y", Round4(p.y)}});
    }
    j["bubbles"] = std::move(bubbles);
  } else {
    // Outside a level the turn, fish and roof keys are left out altogether; a reader must not
    // expect them when state is null.
    j["state"] = nullptr;
    j["popup"] = "none";
    j["bubbles"] = nlohmann::ordered_json::array();
  }
  nlohmann::ordered_json used = nlohmann::ordered_json::array();
  // Only the flag of each pair is kept, in list order; the map index is dropped.
  for (const auto& entry : DataManager::Instance().listUsed) used.push_back(entry.second);
  j["prefs"] = {{"mbCreate", DataManager::mbCreate},
                {"mbEffect", DataManager::mbEffect},
                {"mbMusic", DataManager::mbMusic},
                {"mbAiming", DataManager::mbAiming},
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
  // A value coming back means failure and holds the reason, so the branch is the error path.
  if (auto bad = WriteFileWhole(path, DumpStateJson() + "\n")) {
    Debug::LogError("--dump-state: cannot write " + path + ": " + *bad);
    return false;
  }
  return true;
}
