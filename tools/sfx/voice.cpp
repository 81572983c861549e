/*
 * Turns timed voice keys into audio samples. For each sample the keys are blended into one
 * momentary setting, which drives a buzz and a noise; their mix feeds three filters side by side,
 * and the weighted outputs are summed. Keys must be in ascending time order, and the oscillators
 * and filters carry their state from one sample to the next.
 */
#include "tools/sfx/voice.h"

#include <algorithm>
#include <cmath>

namespace sfx {

namespace {

struct Frame {
  double pitch, f1, f2, f3, amp, breath;
};

// Needs at least one key, because front() and back() are read unchecked; RenderVoice returns early
// on an empty list.
Frame Interpolate(const std::vector<VoiceKey>& keys, double t) {
  auto at = [](const VoiceKey& k) {
    return Frame{k.pitch, k.vowel.f1, k.vowel.f2, k.vowel.f3, k.amp, k.breath};
  };
  if (t <= keys.front().time) return at(keys.front());
  if (t >= keys.back().time) return at(keys.back());
  // The returns above keep t strictly inside the range, so both neighbours exist. Where two keys
  // share a time, the later one becomes `a`, which gives a jump instead of a glide.
  auto next = std::upper_bound(keys.begin(), keys.end(), t,
                               [](double v, const VoiceKey& k) { return v < k.time; });
  const VoiceKey& b = *next;
  const VoiceKey& a = *(next - 1);
  const double span = b.time - a.time;
  const double u = span > 0.0 ? (t - a.time) / span : 1.0;
  auto lerp = [u](double x, double y) { return x + (y - x) * u; };
  // Pitch moves by ratio: halfway from 200 to 800 Hz is 200 * 4^0.5 = 400, not 500. Both pitches
  // must be above zero, even for a key that is breath alone.
  return Frame{a.pitch * std::pow(b.pitch / a.pitch, u),
               lerp(a.vowel.f1, b.vowel.f1),
               lerp(a.vowel.f2, b.vowel.f2),
               lerp(a.vowel.f3, b.vowel.f3),
               lerp(a.amp, b.amp),
               lerp(a.breath, b.breath)};
}

}  // namespace

Buffer RenderVoice(const std::vector<VoiceKey>& keys, const VoiceStyle& style, Rng& rng) {
  if (keys.empty()) return {};
  const int64_t n = Samples(keys.back().time);
  Buffer out(static_cast<size_t>(std::max<int64_t>(n, 0)), 0.0f);

  Osc buzz, vibrato, wobble;
  OnePoleLowPass tilt;
  tilt.SetCutoff(style.brightness);
  OnePoleHighPass breathHp;
  breathHp.SetCutoff(900.0);
  Svf f1, f2, f3;
  // Cartoon voices have wide formants: softer, less "synthetic" than narrow ones.
  constexpr double kQ1 = 6.0, kQ2 = 10.0, kQ3 = 12.0;
  constexpr int kControlEvery = 16;
  const double jitterPhase = rng.Uniform(0.0, 1.0);
  Osc jitter(jitterPhase);

  for (int64_t i = 0; i < n; ++i) {
    const double t = Seconds(i);
    const Frame fr = Interpolate(keys, t);
    // Filters are retuned every 16th sample, while pitch and loudness follow each one. Sample 0
    // qualifies, so they are set before first use.
    if (i % kControlEvery == 0) {
      f1.Set(fr.f1 * style.formantScale, kQ1);
      f2.Set(fr.f2 * style.formantScale, kQ2);
      f3.Set(fr.f3 * style.formantScale, kQ3);
    }
    const double semis = style.vibratoSemitones * vibrato.Sine(style.vibratoHz) +
                         style.wobbleSemitones * wobble.Sine(style.wobbleHz) +
                         0.04 * jitter.Sine(13.7);  // a hint of unsteadiness sounds alive
    const double hz = fr.pitch * std::pow(2.0, semis / 12.0);
    const float source = tilt.Process(buzz.Saw(hz)) * static_cast<float>(fr.amp) +
                         breathHp.Process(rng.Bipolar()) * static_cast<float>(fr.breath);
    const float v = 1.0f * f1.Process(source).band + 0.7f * f2.Process(source).band +
                    0.3f * f3.Process(source).band;
    out[static_cast<size_t>(i)] = v;
  }
  return out;
}

}  // namespace sfx
