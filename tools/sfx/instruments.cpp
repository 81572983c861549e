/*
 * Synthesizes single notes, each built sample by sample from oscillators, noise, filters and decay
 * curves. RenderNote picks the instrument, passes on the arguments that instrument uses, and
 * finishes the buffer with a short closing ramp. Buffers include the ring or release, so they are
 * usually longer than the held time. Filters and envelopes live inside one call. The only state
 * carried from note to note is the caller's Rng, so the order in which notes are rendered changes
 * their noise.
 */
#include "tools/sfx/instruments.h"

#include <algorithm>
#include <cmath>

namespace sfx {

namespace {

// Gives silence of at least one sample, even for a zero or negative duration.
Buffer Alloc(double seconds) { return Buffer(static_cast<size_t>(std::max<int64_t>(Samples(seconds), 1)), 0.0f); }

// Every note ends on a short ramp, so cutting it at its length never clicks.
void EndRamp(Buffer& b) {
  // A buffer shorter than 220 samples is ramped over its whole length.
  const size_t n = std::min<size_t>(b.size(), 220);
  for (size_t i = 0; i < n; ++i) {
    b[b.size() - 1 - i] *= static_cast<float>(Ease(static_cast<double>(i) / n));
  }
}

// Linear from 0 to 1. An attack of 0 never divides, because t is not below it.
double AttackRamp(double t, double attack) { return t < attack ? t / attack : 1.0; }

Buffer Mallet(double hz, double seconds, float vel, Rng& rng) {
  // Low bars ring longer, as on a real marimba.
  const double tau = std::clamp(0.45 * std::pow(440.0 / hz, 0.35), 0.12, 0.9);
  // A short note is cut long before it has decayed. At 440 Hz tau is 0.45, so a note held 0.27 s
  // gets min(2.7, 0.62) = 0.62 s, and the end ramp has to hide the cut.
  const double ring = std::min(6.0 * tau, std::max(seconds, 0.12) + 0.35);
  Buffer b = Alloc(ring);
  Osc fundamental, fourth, tenth;
  OnePoleLowPass strike;
  strike.SetCutoff(3000.0);
  // The tenth partial is only heard for notes below 1200 Hz.
  const bool hasTenth = hz * 10.0 < 12000.0;
  Decay d1(tau), d4(tau * 0.15), d10(0.008), dStrike(0.002);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = Seconds(static_cast<int64_t>(i));
    double y = fundamental.Sine(hz) * d1.Next();
    y += 0.3 * vel * fourth.Sine(hz * 4.0) * d4.Next();
    const double e10 = d10.Next();
    if (hasTenth) y += 0.06 * vel * tenth.Sine(hz * 10.0) * e10;
    const double eStrike = dStrike.Next();
    // The strike decays with a 2 ms constant, so it is long gone by sample 1000. The limit also
    // fixes how many random numbers a mallet note draws; changing it alters the noise of every
    // later note that shares the Rng.
    if (i < 1000) y += 0.08 * strike.Process(rng.Bipolar()) * eStrike;
    b[i] = static_cast<float>(vel * AttackRamp(t, 0.001) * y);
  }
  return b;
}

Buffer Pluck(double hz, double seconds, float vel) {
  const double release = 0.07;
  Buffer b = Alloc(seconds + release);
  Osc saw, sub;
  Svf filter;
  Decay body(0.5);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = Seconds(static_cast<int64_t>(i));
    // The cutoff is refreshed every 16 samples to save work, and the refresh at i = 0 sets the
    // filter before its first use. For a 100 Hz note it falls from about 2650 Hz towards 350 Hz,
    // which makes the pluck.
    if (i % 16 == 0) filter.Set(200.0 + 1.5 * hz + (8.0 * hz + 1500.0) * ExpDecay(t, 0.07), 1.1);
    double amp = AttackRamp(t, 0.003) * body.Next();
    if (t > seconds) amp *= 1.0 - Ease((t - seconds) / release);
    // The sine runs at the note's own pitch and bypasses the filter, so the fundamental stays full
    // while the saw darkens.
    const double y = 0.6 * filter.Process(saw.Saw(hz)).low + 0.6 * sub.Sine(hz);
    b[i] = static_cast<float>(vel * amp * y);
  }
  return b;
}

Buffer Pad(double hz, double seconds, float vel) {
  const Adsr env{0.25, 0.5, 0.75, 0.7};
  Buffer b = Alloc(env.Length(seconds));
  Osc a, c, d;
  // Two one-pole filters in series roll off at 12 dB per octave instead of 6.
  OnePoleLowPass lp1, lp2;
  lp1.SetCutoff(1600.0);
  lp2.SetCutoff(1600.0);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = Seconds(static_cast<int64_t>(i));
    // Three slightly detuned voices beat slowly: the soft chorus of a pad.
    const double y = (a.Triangle(hz) + c.Triangle(hz * 1.0035) + 0.35 * d.Saw(hz * 0.9965)) / 2.35;
    b[i] = static_cast<float>(vel * env.Level(t, seconds) * lp2.Process(lp1.Process(static_cast<float>(y))));
  }
  return b;
}

Buffer Lead(double hz, double seconds, float vel, float vibratoDepth) {
  const Adsr env{0.03, 0.12, 0.85, 0.15};
  Buffer b = Alloc(env.Length(seconds));
  Osc tone, octave, vibrato;
  Svf filter;
  // Zero or less selects 0.15 semitones, so a voice that leaves its depth unset still has vibrato.
  const double depth = vibratoDepth > 0.0f ? vibratoDepth : 0.15;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = Seconds(static_cast<int64_t>(i));
    const double level = env.Level(t, seconds);
    // Vibrato fades in after the attack, as a singer or a horn player does it.
    const double semis = depth * Ease((t - 0.12) / 0.25) * vibrato.Sine(5.5);
    // Converts semitones to a frequency ratio: a depth of 0.6 peaks at 2^0.05, about 1.035, which
    // takes 440 Hz to roughly 455 Hz.
    const double f = hz * std::pow(2.0, semis / 12.0);
    // The cutoff follows the loudness between 700 and 2500 Hz, so the tone dulls as it fades.
    if (i % 16 == 0) filter.Set(700.0 + 1800.0 * level, 0.8);
    const double y = 0.8 * tone.Triangle(f) + 0.25 * octave.Sine(2.0 * f);
    b[i] = static_cast<float>(vel * level * filter.Process(static_cast<float>(y)).low);
  }
  return b;
}

Buffer Brass(double hz, double seconds, float vel) {
  const Adsr env{0.025, 0.2, 0.75, 0.15};
  // Slower to rise than the loudness envelope and lower in its sustain, so the brightness swells
  // just after the onset and then settles. Both releases are equal.
  const Adsr filterEnv{0.04, 0.3, 0.45, 0.15};
  Buffer b = Alloc(env.Length(seconds));
  Osc s1, s2;
  Svf filter;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = Seconds(static_cast<int64_t>(i));
    if (i % 16 == 0) filter.Set(1.5 * hz + 2200.0 * filterEnv.Level(t, seconds), 0.8);
    // The two saws lie 0.6% apart, which at 440 Hz beats about 2.6 times a second.
    const double y = 0.5 * (s1.Saw(hz * 1.003) + s2.Saw(hz * 0.997));
    b[i] = static_cast<float>(vel * env.Level(t, seconds) * filter.Process(static_cast<float>(y)).low);
  }
  return b;
}

Buffer Kick(float vel, Rng& rng) {
  Buffer b = Alloc(0.35);
  Osc body;
  OnePoleLowPass click;
  click.SetCutoff(2500.0);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = Seconds(static_cast<int64_t>(i));
    // The pitch drops from 150 towards 48 Hz for the thump, and a 2 ms burst of filtered noise
    // adds the click.
    const double y = body.Sine(Sweep(150.0, 48.0, t, 0.08)) * ExpDecay(t, 0.12) * AttackRamp(t, 0.001) +
                     0.25 * click.Process(rng.Bipolar()) * ExpDecay(t, 0.002);
    b[i] = static_cast<float>(vel * y);
  }
  return b;
}

Buffer Snare(float vel, Rng& rng) {
  Buffer b = Alloc(0.25);
  Osc tone;
  Svf band;
  band.Set(1800.0, 0.7);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = Seconds(static_cast<int64_t>(i));
    const double noise = band.Process(rng.Bipolar()).band * ExpDecay(t, 0.06);
    const double body = tone.Sine(Sweep(240.0, 180.0, t, 0.03)) * ExpDecay(t, 0.04);
    b[i] = static_cast<float>(vel * AttackRamp(t, 0.0008) * (1.1 * noise + 0.5 * body));
  }
  return b;
}

Buffer Hat(float vel, Rng& rng) {
  Buffer b = Alloc(0.08);
  Svf high;
  high.Set(7500.0, 0.7);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = Seconds(static_cast<int64_t>(i));
    b[i] = static_cast<float>(vel * 0.8 * high.Process(rng.Bipolar()).high * ExpDecay(t, 0.015) *
                              AttackRamp(t, 0.0005));
  }
  return b;
}

Buffer Crash(float vel, Rng& rng) {
  Buffer b = Alloc(2.2);  // long enough to die away before the end ramp
  Svf high, band;
  high.Set(4000.0, 0.7);
  band.Set(6500.0, 1.2);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = Seconds(static_cast<int64_t>(i));
    // One random draw feeds both filters. The band-pass works on the already high-passed noise,
    // which lifts the region near 6500 Hz.
    const float n = high.Process(rng.Bipolar()).high;
    const double y = 0.5 * n + 0.5 * band.Process(n).band;
    b[i] = static_cast<float>(vel * 0.7 * y * ExpDecay(t, 0.35) * AttackRamp(t, 0.002));
  }
  return b;
}

}  // namespace

Buffer RenderBell(double hz, double tau, float velocity) {
  static constexpr double kRatio[] = {1.0, 2.0, 3.01, 4.2, 5.43};
  static constexpr double kAmp[] = {1.0, 0.45, 0.22, 0.12, 0.07};
  static constexpr double kTau[] = {1.0, 0.6, 0.4, 0.3, 0.2};
  // The fundamental has the longest decay, so five of its time constants cover every partial.
  Buffer b = Alloc(5.0 * tau);
  Osc osc[5];
  std::vector<Decay> decay;
  // Partials are added in rising order until one passes 16 kHz, and each decay lands at the same
  // index as its ratio and amplitude. At 4186 Hz the fourth would be 17581 Hz, so three remain. A
  // note above 16 kHz comes out silent.
  int partials = 0;
  // Keep the top partials out of the hiss range.
  while (partials < 5 && hz * kRatio[partials] <= 16000.0) decay.emplace_back(tau * kTau[partials++]);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = Seconds(static_cast<int64_t>(i));
    double y = 0.0;
    for (int p = 0; p < partials; ++p) y += kAmp[p] * osc[p].Sine(hz * kRatio[p]) * decay[p].Next();
    b[i] = static_cast<float>(velocity * AttackRamp(t, 0.0015) * y / 1.5);
  }
  // Needed here as well as in RenderNote, since RenderBell can be called on its own.
  EndRamp(b);
  return b;
}

Buffer RenderNote(Instrument instrument, double hz, double seconds, float velocity, float mod,
                  Rng& rng) {
  Buffer b;
  switch (instrument) {
    case Instrument::Mallet: b = Mallet(hz, seconds, velocity, rng); break;
    // A bell ignores the held length and rings for five tau, set by pitch: 880 Hz gives tau 0.35
    // and a 1.75 s buffer.
    case Instrument::Bell: b = RenderBell(hz, std::clamp(0.35 * std::pow(880.0 / hz, 0.3), 0.1, 0.6), velocity); break;
    case Instrument::Pluck: b = Pluck(hz, seconds, velocity); break;
    case Instrument::Pad: b = Pad(hz, seconds, velocity); break;
    case Instrument::Lead: b = Lead(hz, seconds, velocity, mod); break;
    case Instrument::Brass: b = Brass(hz, seconds, velocity); break;
    // Drums have a fixed length and tuning, so the pitch and held time are not passed on.
    case Instrument::Kick: b = Kick(velocity, rng); break;
    case Instrument::Snare: b = Snare(velocity, rng); break;
    case Instrument::Hat: b = Hat(velocity, rng); break;
    case Instrument::Crash: b = Crash(velocity, rng); break;
  }
  EndRamp(b);
  return b;
}

}  // namespace sfx
