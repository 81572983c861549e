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
// Clips are mastered by loudness, not by peak: each kind of sound has its
// target (LUFS over its loudest 100 ms), and no effect peaks above
// kEffectPeakDb. The action sounds lead, the voices and the alarm sit under
// them; the looping music sits under everything (LUFS over the whole track).
inline constexpr double kEffectPeakDb = -1.5;
inline constexpr double kActionLufs = -12.0;
inline constexpr double kInterfaceLufs = -13.0;
inline constexpr double kVoiceLufs = -14.5;
inline constexpr double kJingleLufs = -13.0;
inline constexpr double kMusicLufs = -18.0;
inline constexpr double kJingleMusicLufs = -16.0;

struct Clip {
  std::string name;
  ClipKind kind = ClipKind::Effect;
  bool loops = false;
  int64_t barSamples = 0;  // music only
  // The loudness it is mastered to: of the loudest 100 ms for an effect, of
  // the whole clip for music (ClipStats::loudness, ClipStats::wholeLufs).
  double targetLufs = 0.0;
  std::vector<int16_t> pcm;

  // "Sounds/BUBBLE_POP1.wav", "Music/GAME.wav": where the game looks for it.
  std::string RelativePath() const;
};

// False (with `error`) when the clip cannot be made; nothing throws.
bool RenderClip(const ClipInfo& info, Clip& out, std::string& error);

// Zero mean, short fades so it starts and ends on silence, loudness (of the
// loudest 100 ms) at `targetLufs` unless that would lift the peak above
// kEffectPeakDb.
std::vector<int16_t> MasterEffect(Buffer b, double targetLufs);
// Zero mean, loudness of the whole at `targetLufs` under a soft limiter. A
// loop keeps its ends as they are (they already join); a jingle gets fades
// in and out.
std::vector<int16_t> MasterMusic(Buffer b, bool loops, double targetLufs);

struct ClipStats {
  double seconds = 0.0;
  int peak = 0;          // largest |sample|
  double peakDb = -200;  // dBFS (full scale 32768)
  double rmsDb = -200;
  double mean = 0.0;     // in samples
  // K-weighted loudness (the ear's weighting of EBU R128), in LUFS: of the
  // loudest 100 ms for a short sound, of the whole clip for `wholeLufs`.
  double loudness = -200;
  double wholeLufs = -200;
};
ClipStats Analyse(std::span<const int16_t> pcm);

// The same two loudness figures of float audio (full scale 1).
double LoudestWindowLufs(const Buffer& b);
double IntegratedLufs(const Buffer& b);

}  // namespace sfx
