/*
 * Lists the cleared maps as pressable buttons and starts a practice run on the chosen one. OnOpen
 * and BtnMap both ask Cleared, so the look and the press follow the same rule.
 */
#include "game/popup/pop_practice.h"

#include <vector>

#include "engine/scene.h"
#include "game/define/scene_names.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"

using namespace engine;

// The first entry with this index decides; a map not in the list counts as not cleared.
bool PopPractice::Cleared(int map) {
  for (const auto& [index, used] : DataManager::Instance().listUsed)
    if (index == map) return used == 1;
  return false;
}

void PopPractice::OnOpen() {
  SoundManager::Instance().PlayEffect(enumSound::POPUP);
  // Cleared maps are bright and take a press; the others wait, dimmed.
  bool any = false;
  for (int map = 0; map < kMaps; ++map) {
    Button* b = btnMaps[static_cast<size_t>(map)];
    if (!b) continue;
    const bool open = Cleared(map);
    any = any || open;
    b->interactable = open;
    std::vector<Graphic*> pictures;
    b->gameObject().GetComponentsInChildren<Graphic>(pictures);
    // Every graphic under the button is dimmed, not just its own picture.
    for (Graphic* g : pictures) g->SetAlpha(open ? 1.f : 0.3f);
  }
  if (objEmpty) objEmpty->SetActive(!any);
}

void PopPractice::BtnMap(int map) {
  if (map < 0 || map >= kMaps || !Cleared(map)) return;
  SoundManager::Instance().PlayButton();
  // Set before the load, so the new scene finds the choice.
  DataManager::miPracticeMap = map;
  SceneManager::LoadScene(kSceneGame);
}

void PopPractice::BtnClose() {
  SoundManager::Instance().PlayButton();
  if (popup) popup->Close();
}

void PopPractice::BtnEditor() {
  SoundManager::Instance().PlayButton();
  SceneManager::LoadScene(kSceneEditor);
}
