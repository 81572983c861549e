#include "game/game/state_dump.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "engine/scene.h"
#include "game/bubble/tile.h"
#include "game/game/game.h"
#include "game/progress/data_manager.h"

using namespace engine;

namespace {

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Num(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", f);
  return buf;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

bool Shown(const GameObject* popup) { return popup && popup->activeSelf(); }

std::string PopupName(const Game& game) {
  // The topmost first: settings open over the pause popup, the review
  // question over the clear popup.
  Scene& scene = SceneManager::GetActiveScene();
  if (scene.Find("PopSetting")) return "setting";
  if (game.popClear && game.popClear->activeSelf()) {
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
  std::ostringstream j;
  j << "{\"scene\":" << Quote(SceneManager::GetActiveScene().name());
  if (Game* game = Game::instance.get()) {
    j << ",\"state\":" << Quote(ToString(game->state)) << ",\"miTurnCount\":" << game->miTurnCount
      << ",\"miTurnCountMax\":" << game->miTurnCountMax << ",\"miFishCount\":" << game->miFishCount
      << ",\"miFreeFishCount\":" << game->miFreeFishCount << ",\"mbGameOver\":" << Bool(game->mbGameOver)
      << ",\"popup\":" << Quote(PopupName(*game));
    j << ",\"roofY\":" << (game->objRoof ? Num(game->objRoof->transform().position().y) : "null");
    j << ",\"bubbles\":[";
    bool first = true;
    for (auto& ref : game->listBubbles) {
      Tile* t = game->TileOf(ref);
      if (!t) continue;
      Vector3 p = t->transform().position();
      j << (first ? "" : ",") << "{\"row\":" << t->row << ",\"col\":" << t->col
        << ",\"type\":" << static_cast<int>(t->type) << ",\"mbFish\":" << Bool(t->mbFish) << ",\"x\":" << Num(p.x)
        << ",\"y\":" << Num(p.y) << "}";
      first = false;
    }
    j << "]";
  } else {
    j << ",\"state\":null,\"popup\":\"none\",\"bubbles\":[]";
  }
  j << ",\"prefs\":{"
    << "\"mbCreate\":" << Bool(DataManager::mbCreate) << ",\"mbEffect\":" << Bool(DataManager::mbEffect)
    << ",\"mbMusic\":" << Bool(DataManager::mbMusic) << ",\"mbAiming\":" << Bool(DataManager::mbAiming)
    << ",\"mbReviewed\":" << Bool(DataManager::mbReviewed) << ",\"mbLogined\":" << Bool(DataManager::mbLogined)
    << ",\"mbTutorial\":" << Bool(DataManager::mbTutorial) << ",\"miBest\":" << DataManager::miBest
    << ",\"miUserLevel\":" << DataManager::miUserLevel << ",\"miFish\":" << DataManager::miFish
    << ",\"miCurrentMap\":" << DataManager::miCurrentMap
    << ",\"mbExistSavedScene\":" << Bool(DataManager::mbExistSavedScene)
    << ",\"miPlayCount\":" << DataManager::miPlayCount
    << ",\"isEnglish\":" << Bool(DataManager::Instance().GetIsEnglish()) << ",\"used\":[";
  const auto& used = DataManager::Instance().listUsed;
  for (size_t i = 0; i < used.size(); ++i) j << (i ? "," : "") << used[i].second;
  j << "]}}";
  return j.str();
}

bool WriteStateDump(const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    Debug::LogError("--dump-state: cannot write " + path);
    return false;
  }
  out << DumpStateJson() << '\n';
  return static_cast<bool>(out);
}
