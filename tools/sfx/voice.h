// A tiny cartoon voice: a band-limited glottal buzz plus breath noise, shaped
// by three parallel band-pass formants. A cry is a list of keyframes (pitch,
// vowel, loudness) that the renderer glides between.
#pragma once

#include <vector>

#include "tools/sfx/dsp.h"

namespace sfx {

struct Vowel {
  double f1, f2, f3;  // formant centres, Hz
};

// Adult-ish formant centres; VoiceStyle::formantScale lifts them for the
// small-creature voices.
namespace vowel {
inline constexpr Vowel kA{800, 1200, 2500};   // "ah"
inline constexpr Vowel kE{530, 1850, 2500};   // "eh"
inline constexpr Vowel kI{300, 2300, 3000};   // "ee"
inline constexpr Vowel kO{500, 850, 2400};    // "oh"
inline constexpr Vowel kU{320, 750, 2300};    // "oo" and "w"
inline constexpr Vowel kAe{700, 1650, 2500};  // "a" of "yeah"
inline constexpr Vowel kM{260, 1200, 2400};   // closed-mouth hum of "m"
}  // namespace vowel

struct VoiceKey {
  double time;    // seconds
  double pitch;   // Hz of the buzz
  Vowel vowel;
  double amp;     // 0..1 loudness of the buzz
  double breath;  // 0..1 loudness of the noise (an "h", a burst)
};

struct VoiceStyle {
  double formantScale = 1.25;
  double vibratoHz = 6.0;
  double vibratoSemitones = 0.2;
  double wobbleHz = 0.0;        // a slower, wider comic wobble on top
  double wobbleSemitones = 0.0;
  double brightness = 3500.0;   // low-pass on the buzz, tames the top end
};

// Renders from 0 to the last key's time. Between keys everything glides
// (pitch in octaves, the rest linearly).
Buffer RenderVoice(const std::vector<VoiceKey>& keys, const VoiceStyle& style, Rng& rng);

}  // namespace sfx
