#include "game/sound/sound_manager.h"

#include <algorithm>
#include <cmath>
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

// Effects the game never plays, so none is rendered.
bool Unused(int index) {
  const auto s = static_cast<enumSound>(index);
  return s == enumSound::PUZZLE_FREEZE || s == enumSound::READYGO || s == enumSound::RESCUE;
}

// BUBBLE_POP5's detunings (about a third of a semitone either way) and the
// steps of the rising run above it: E6, then G6 A6 C7 D7 E7 of its
// pentatonic scale, in semitones.
constexpr double kPopDetune[] = {1.0, 1.02, 0.985, 1.012, 0.992};
constexpr int kRunSteps[] = {0, 3, 5, 8, 10, 12};

double Semitones(int n) { return std::pow(2.0, n / 12.0); }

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
  if (sound == enumSound::BUBBLE_POP5 && !popVariants.empty()) {
    MakeSound(popVariants[popTurn_++ % popVariants.size()].get());
    return;
  }
  MakeSound(ClipAt(sndEffect, static_cast<int32_t>(sound)));
}

void SoundManager::PlayPop(int index) {
  static const enumSound kPops[] = {enumSound::BUBBLE_POP1, enumSound::BUBBLE_POP2, enumSound::BUBBLE_POP3,
                                    enumSound::BUBBLE_POP4};
  if (index < 4) {
    PlayEffect(kPops[std::max(index, 0)]);
    return;
  }
  if (!DataManager::mbEffect) return;
  if (popRun.empty()) return;  // made from BUBBLE_POP5: without that clip there is nothing to play
  MakeSound(popRun[std::min<size_t>(static_cast<size_t>(index - 4), popRun.size() - 1)].get());
}

void SoundManager::PlayBGM(enumBGM bgm) {
  const auto index = static_cast<int32_t>(bgm);
  if (index >= 0 && index < BGM_COUNT && kBgmLoops[index]) sceneTrack_ = index;
  if (!DataManager::mbMusic || !audioBGM) return;
  // Stopped before the clip changes hands, so the channel halts the track it
  // was playing; the same track is restarted from its beginning.
  if (audioBGM->isPlaying()) audioBGM->Stop();
  audioBGM->clip = ClipAt(sndBGM, index);
  if (index >= 0 && static_cast<size_t>(index) < loopBGM.size()) audioBGM->loop = loopBGM[static_cast<size_t>(index)];
  // A missing track means silence rather than the previous music.
  if (audioBGM->clip) audioBGM->Play();
}

void SoundManager::MusicSwitched() {
  if (!DataManager::mbMusic) {
    if (audioBGM && audioBGM->isPlaying()) audioBGM->Stop();
    return;
  }
  if (sceneTrack_ >= 0) PlayBGM(static_cast<enumBGM>(sceneTrack_));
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
  for (int i = 0; i < SOUND_COUNT; ++i)
    if (!Unused(i)) paths.push_back(std::string("Sounds/") + kSoundNames[i]);
  for (const char* name : kBgmNames) paths.push_back(std::string("Music/") + name);
  return paths;
}

SoundManager& SoundManager::Create(engine::Scene& scene) {
  // Fields first, then the object wakes as a whole.
  scene.BeginBuild();
  engine::GameObject& go = scene.CreateObject("SoundManager");
  engine::AudioSource& music = go.CreateChild("BGM").AddComponent<engine::AudioSource>();
  music.loop = true;
  music.volume = SoundManager::kMusicVolume;
  engine::AudioSource& effects = go.CreateChild("Effect").AddComponent<engine::AudioSource>();
  effects.volume = SoundManager::kEffectVolume;

  SoundManager& sm = go.AddComponent<SoundManager>();
  sm.audioBGM = &music;
  sm.audioEffect = &effects;
  for (int i = 0; i < SOUND_COUNT; ++i)
    sm.sndEffect.push_back(Unused(i) ? nullptr : LoadNamedClip(std::string("Sounds/") + kSoundNames[i]));
  if (const engine::AudioClip* pop = sm.sndEffect[static_cast<size_t>(enumSound::BUBBLE_POP5)]) {
    for (double ratio : kPopDetune) sm.popVariants.push_back(engine::PitchedClip(*pop, ratio));
    for (int step : kRunSteps) sm.popRun.push_back(engine::PitchedClip(*pop, Semitones(step)));
  }
  for (const char* name : kBgmNames) sm.sndBGM.push_back(LoadNamedClip(std::string("Music/") + name));
  sm.loopBGM.assign(std::begin(kBgmLoops), std::end(kBgmLoops));
  scene.EndBuild();
  return sm;
}
