#include "game/sound/sound_manager.h"

#include <string>

#include "engine/log.h"
#include "engine/resources.h"
#include "game/progress/data_manager.h"

namespace {

constexpr const char* kSoundNames[SOUND_COUNT] = {
    "BUBBLE_INTRO", "BUBBLE_POP1", "BUBBLE_POP2", "BUBBLE_POP3", "BUBBLE_POP4", "BUBBLE_POP5",
    "BUBBLE_SHOOT", "BUBBLE_STICK", "BUTTON",      "FINGER",      "HELPME",      "HURRY",
    "POPUP",        "PUZZLE_FALL", "PUZZLE_FREEZE", "READYGO",    "RESCUE",      "SCREAM",
    "WOW1",         "WOW2",        "WOW3",        "YEAH"};
constexpr const char* kBgmNames[BGM_COUNT] = {"GAME", "INTRO", "LOSE", "WIN"};
// The win and lose jingles play once; the game and intro tracks run on.
constexpr bool kBgmLoops[BGM_COUNT] = {true, true, false, false};

template <class Vec>
const engine::AudioClip* ClipAt(const Vec& clips, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= clips.size()) return nullptr;
  return clips[static_cast<size_t>(index)];
}

// A missing clip is one warning from here; a clip that exists but does not
// load is reported by the engine with its file.
const engine::AudioClip* LoadNamedClip(const std::string& path) {
  if (!engine::Resources::Locate(path)) {
    engine::Debug::LogWarning("SoundManager : clip " + path + " is missing, it stays silent");
    return nullptr;
  }
  return engine::Resources::LoadClip(path);
}

}  // namespace

const char* ToString(enumSound sound) {
  auto i = static_cast<int32_t>(sound);
  return i >= 0 && i < SOUND_COUNT ? kSoundNames[i] : "?";
}

const char* ToString(enumBGM bgm) {
  auto i = static_cast<int32_t>(bgm);
  return i >= 0 && i < BGM_COUNT ? kBgmNames[i] : "?";
}

void SoundManager::PlayEffect(enumSound sound) {
  if (!DataManager::mbEffect) return;
  MakeSound(ClipAt(sndEffect, static_cast<int32_t>(sound)));
}

void SoundManager::PlayBGM(enumBGM bgm) {
  if (!DataManager::mbMusic || !audioBGM) return;
  const auto index = static_cast<int32_t>(bgm);
  // Stopped before the clip changes hands, so the channel halts the track it
  // was playing; the same track is restarted from its beginning.
  if (audioBGM->isPlaying()) audioBGM->Stop();
  audioBGM->clip = ClipAt(sndBGM, index);
  if (index >= 0 && static_cast<size_t>(index) < loopBGM.size()) audioBGM->loop = loopBGM[static_cast<size_t>(index)];
  // A missing track means silence rather than the previous music.
  if (audioBGM->clip) audioBGM->Play();
}

void SoundManager::MakeSound(const engine::AudioClip* clip) {
  if (!audioEffect || !clip) return;
  audioEffect->PlayOneShot(clip);
}

engine::GameObject& MakeSoundManager(engine::Scene& scene) {
  if (SoundManager::HasInstance()) return SoundManager::Instance().gameObject();
  return SoundManager::Create(scene).gameObject();
}

std::vector<std::string> SoundManager::ClipPaths() {
  std::vector<std::string> paths;
  for (const char* name : kSoundNames) paths.push_back(std::string("Sounds/") + name);
  for (const char* name : kBgmNames) paths.push_back(std::string("Music/") + name);
  return paths;
}

SoundManager& SoundManager::Create(engine::Scene& scene) {
  // Fields first, then the object wakes as a whole.
  scene.BeginBuild();
  engine::GameObject& go = scene.CreateObject("SoundManager");
  engine::AudioSource& music = go.CreateChild("BGM").AddComponent<engine::AudioSource>();
  music.loop = true;
  engine::AudioSource& effects = go.CreateChild("Effect").AddComponent<engine::AudioSource>();

  SoundManager& sm = go.AddComponent<SoundManager>();
  sm.audioBGM = &music;
  sm.audioEffect = &effects;
  for (const char* name : kSoundNames) sm.sndEffect.push_back(LoadNamedClip(std::string("Sounds/") + name));
  for (const char* name : kBgmNames) sm.sndBGM.push_back(LoadNamedClip(std::string("Music/") + name));
  sm.loopBGM.assign(std::begin(kBgmLoops), std::end(kBgmLoops));
  scene.EndBuild();
  return sm;
}
