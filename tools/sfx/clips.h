// The game's clips as files: the catalogue (effects in the order of the
// game's effect list, then the music in the order of its music list), the
// mastering that turns raw float audio into 16-bit samples, and measurements.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sfx/dsp.h"

namespace sfx {

enum class ClipKind { Effect, Music };

struct ClipInfo {
  std::string_view name;
  ClipKind kind;
};

const std::vector<ClipInfo>& Catalogue();

// Headroom: no sample beyond -1 dBFS, so resampling and mixing in the player
// never clip.
inline constexpr int kMaxSample = 29200;
// Effects are peak-normalised, but a long, dense one (an alarm, a scream) is
// held down to kEffectRmsCapDb so it does not drown everything else. Music
// sits at kMusicRmsDb, a little under the effects.
inline constexpr double kEffectPeakDb = -1.5;
inline constexpr double kEffectRmsCapDb = -11.0;
inline constexpr double kMusicRmsDb = -16.0;

struct Clip {
  std::string name;
  ClipKind kind = ClipKind::Effect;
  bool loops = false;
  int64_t barSamples = 0;  // music only
  std::vector<int16_t> pcm;

  // "Sounds/BUBBLE_POP1.wav", "Music/GAME.wav": where the game looks for it.
  std::string RelativePath() const;
};

// False (with `error`) when the clip cannot be made; nothing throws.
bool RenderClip(const ClipInfo& info, Clip& out, std::string& error);

// Zero mean, short fades so it starts and ends on silence, peak at
// kEffectPeakDb unless that would lift the RMS above kEffectRmsCapDb.
std::vector<int16_t> MasterEffect(Buffer b);
// Zero mean, RMS at kMusicRmsDb under a soft limiter. A loop keeps its ends
// as they are (they already join); a jingle gets fades in and out.
std::vector<int16_t> MasterMusic(Buffer b, bool loops);

struct ClipStats {
  double seconds = 0.0;
  int peak = 0;          // largest |sample|
  double peakDb = -200;  // dBFS (full scale 32768)
  double rmsDb = -200;
  double mean = 0.0;     // in samples
};
ClipStats Analyse(std::span<const int16_t> pcm);

}  // namespace sfx
