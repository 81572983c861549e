// The sound player: short effects overlap on one channel, the music is the
// single current clip of another. Both obey the player's switches
// (DataManager::mbEffect, DataManager::mbMusic).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/mono_singleton.h"
#include "engine/audio.h"
#include "engine/scene.h"

// Indices into SoundManager::sndEffect; the clip resources are named after them.
enum class enumSound : int32_t {
  BUBBLE_INTRO = 0,
  BUBBLE_POP1 = 1,
  BUBBLE_POP2 = 2,
  BUBBLE_POP3 = 3,
  BUBBLE_POP4 = 4,
  BUBBLE_POP5 = 5,
  BUBBLE_SHOOT = 6,
  BUBBLE_STICK = 7,
  BUTTON = 8,
  FINGER = 9,
  HELPME = 10,
  HURRY = 11,
  POPUP = 12,
  PUZZLE_FALL = 13,
  PUZZLE_FREEZE = 14,
  READYGO = 15,
  RESCUE = 16,
  SCREAM = 17,
  WOW1 = 18,
  WOW2 = 19,
  WOW3 = 20,
  YEAH = 21,
};
inline constexpr int SOUND_COUNT = 22;

// Indices into SoundManager::sndBGM.
enum class enumBGM : int32_t {
  GAME = 0,
  INTRO = 1,
  LOSE = 2,
  WIN = 3,
};
inline constexpr int BGM_COUNT = 4;

// "BUBBLE_POP1", "GAME", ...: the member names, which are also the clip names.
const char* ToString(enumSound sound);
const char* ToString(enumBGM bgm);

class SoundManager : public MonoSingleton<SoundManager> {
 public:
  // The real player with its channels and clips (MakeSoundManager below).
  static SoundManager& Create(engine::Scene& scene);
  // Every clip the manager plays ("Sounds/BUTTON", "Music/INTRO", ...), for a
  // scene's preload list.
  static std::vector<std::string> ClipPaths();

  // Set in the scene. The channels are components of this object's children,
  // so they live exactly as long as it does.
  engine::AudioSource* audioEffect = nullptr;
  engine::AudioSource* audioBGM = nullptr;
  std::vector<const engine::AudioClip*> sndEffect;  // by enumSound; a missing clip is null
  std::vector<const engine::AudioClip*> sndBGM;     // by enumBGM
  // Whether each track loops (by enumBGM); a track without an entry keeps the
  // channel's own setting.
  std::vector<bool> loopBGM;
  // BUBBLE_POP5 slightly detuned (popVariants) and raised up the scale
  // (popRun), made from its clip; empty when it is missing.
  std::vector<std::shared_ptr<engine::AudioClip>> popVariants;
  std::vector<std::shared_ptr<engine::AudioClip>> popRun;

  // The two channels' volumes: both under full scale, so a burst of effects
  // over the music leaves the mix's limiter little to do.
  static constexpr float kEffectVolume = 0.5f;
  static constexpr float kMusicVolume = 0.4f;

  // Plays effect `sound` once over whatever is playing, if effects are on.
  // BUBBLE_POP5 comes a little higher or lower each time, so a cascade of
  // them does not sound like one pop repeated.
  void PlayEffect(enumSound sound);
  // The pop of the `index`-th bubble (from 0) of a popping group: BUBBLE_POP1
  // to BUBBLE_POP5, and from the sixth on BUBBLE_POP5 raised step by step up
  // the same scale, so the run keeps rising.
  void PlayPop(int index);
  void PlayButton() { PlayEffect(enumSound::BUTTON); }
  // Starts `bgm` from its beginning (even when it is the track playing), if
  // music is on. With music off the current track plays on. A track that
  // runs on (GAME, INTRO) is remembered as the scene's, music on or off.
  void PlayBGM(enumBGM bgm);
  // The music switch was just flipped: off stops the music at once, on
  // starts the scene's track (none before a scene asked for one).
  void MusicSwitched();
  // Plays `clip` once on the effect channel whatever the switches say.
  void MakeSound(const engine::AudioClip* clip);

 private:
  unsigned popTurn_ = 0;  // walks popVariants; not the game's random source
  int32_t sceneTrack_ = -1;  // the enumBGM of the scene's own track, -1 for none yet
};

// Scene content: the "SoundManager" object with its two channels ("BGM",
// looping, and "Effect") and the clips "Sounds/<enumSound name>" and
// "Music/<enumBGM name>". A missing clip is logged once and stays silent.
// PUZZLE_FREEZE, READYGO and RESCUE have no clip (nothing plays them).
// When the process already has its SoundManager, that one is returned and
// nothing is made.
engine::GameObject& MakeSoundManager(engine::Scene& scene);
