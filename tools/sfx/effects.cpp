#include "tools/sfx/effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tools/sfx/instruments.h"
#include "tools/sfx/voice.h"

namespace sfx {

namespace {

// A fixed-length sheet that layers are added onto; nothing spills past its end.
class Canvas {
 public:
  explicit Canvas(double seconds) : buf_(static_cast<size_t>(Samples(seconds)), 0.0f) {}

  // Adds f(t) (t in seconds from `start`) for `length` seconds.
  template <class F>
  void Add(double start, double length, F&& f) {
    const int64_t s = Samples(start);
    const int64_t n = Samples(length);
    for (int64_t i = 0; i < n; ++i) {
      const int64_t at = s + i;
      if (at < 0) continue;
      if (at >= static_cast<int64_t>(buf_.size())) break;
      buf_[static_cast<size_t>(at)] += static_cast<float>(f(Seconds(i)));
    }
  }

  void Mix(const Buffer& b, double start, double gain) {
    const int64_t s = Samples(start);
    for (size_t i = 0; i < b.size(); ++i) {
      const int64_t at = s + static_cast<int64_t>(i);
      if (at >= static_cast<int64_t>(buf_.size())) break;
      buf_[static_cast<size_t>(at)] += static_cast<float>(gain * b[i]);
    }
  }

  void AddReverb(double size, double feedback, double damping, double wet) {
    Reverb room(size, feedback, damping);
    for (float& x : buf_) x += static_cast<float>(wet) * room.Process(x);
  }

  Buffer Take() { return std::move(buf_); }

 private:
  Buffer buf_;
};

double Attack(double t, double a) { return t < a ? t / a : 1.0; }

// --- bubbles ---------------------------------------------------------------

// A clean "plip": a sine that drops quickly onto its pitch, and a tiny click.
Buffer Pop(double hz, Rng& rng) {
  Canvas c(0.17);
  Osc body, overtone;
  c.Add(0.0, 0.17, [&](double t) {
    const double f = Sweep(hz * 1.8, hz, t, 0.035);
    const double env = Attack(t, 0.0008) * ExpDecay(t, 0.042);
    return env * (body.Sine(f) + 0.22 * overtone.Sine(2.0 * f) * ExpDecay(t, 0.012));
  });
  OnePoleHighPass hp;
  hp.SetCutoff(2500.0);
  c.Add(0.0, 0.01, [&](double t) { return 0.35 * hp.Process(rng.Bipolar()) * ExpDecay(t, 0.0015); });
  return c.Take();
}

// Pentatonic steps, so a cluster popping one by one plays a little run.
Buffer Pop1(Rng& r) { return Pop(MidiToHz(79), r); }  // G5
Buffer Pop2(Rng& r) { return Pop(MidiToHz(81), r); }  // A5
Buffer Pop3(Rng& r) { return Pop(MidiToHz(84), r); }  // C6
Buffer Pop4(Rng& r) { return Pop(MidiToHz(86), r); }  // D6
Buffer Pop5(Rng& r) { return Pop(MidiToHz(88), r); }  // E6

// A rising underwater "bloop", the way a bubble wobbles up.
void AddBloop(Canvas& c, double start, double hz, double rise, double tau, double amp) {
  Osc o;
  c.Add(start, 6.0 * tau + 0.02, [=](double t) mutable {
    const double f = Sweep(hz, hz * rise, t, 2.0 * tau);
    return amp * Attack(t, 0.004) * ExpDecay(t, tau) * o.Sine(f);
  });
}

Buffer BubbleIntro(Rng& rng) {
  Canvas c(1.35);
  // Bubbles come thicker and higher as the cascade rises.
  constexpr int kBubbles = 20;
  for (int k = 0; k < kBubbles; ++k) {
    const double u = static_cast<double>(k) / (kBubbles - 1);
    const double start = 1.0 * std::pow(u, 0.85) + rng.Uniform(-0.02, 0.02);
    const double hz = 320.0 * std::pow(4.0, u) * rng.Uniform(0.88, 1.12);
    const double amp = rng.Uniform(0.45, 0.85) * (0.6 + 0.4 * u);
    AddBloop(c, std::max(0.0, start), hz, rng.Uniform(1.5, 2.0), rng.Uniform(0.025, 0.04), amp);
  }
  // A soft fizz under the bubbles.
  Svf fizz;
  fizz.Set(3000.0, 0.8);
  c.Add(0.0, 1.2, [&](double t) {
    return 0.06 * fizz.Process(rng.Bipolar()).band * std::sin(kPi * std::min(t / 1.2, 1.0));
  });
  c.AddReverb(0.6, 0.7, 0.4, 0.25);
  return c.Take();
}

// A short knock in the 2-5 kHz band, where the ear is keenest and the music
// leaves room: it lets a shot or a stick cut through the tune.
void AddPresence(Canvas& c, double hz, double tau, double amp, Rng& rng) {
  Svf band;
  band.Set(hz, 3.0);
  Osc tone;
  c.Add(0.0, 8.0 * tau, [&](double t) {
    const double env = Attack(t, 0.0005) * ExpDecay(t, tau);
    return amp * env * (band.Process(rng.Bipolar()).band + tone.Sine(hz));
  });
}

// A soft "thwup": a puff of air rising in pitch, with a round low body.
Buffer Shoot(Rng& rng) {
  Canvas c(0.26);
  Osc body;
  c.Add(0.0, 0.26, [&](double t) {
    const double f = Sweep(180.0, 560.0, t, 0.11);
    return 0.9 * Attack(t, 0.01) * ExpDecay(t, 0.055) * body.Sine(f);
  });
  Svf air;
  c.Add(0.0, 0.2, [&](double t) {
    air.Set(Sweep(600.0, 2200.0, t, 0.1), 1.8);
    return 0.6 * Attack(t, 0.015) * ExpDecay(t, 0.04) * air.Process(rng.Bipolar()).band;
  });
  AddPresence(c, 3200.0, 0.01, 0.7, rng);
  return c.Take();
}

// A soft wooden "tock": a short, slightly inharmonic knock.
Buffer Stick(Rng& rng) {
  Canvas c(0.16);
  Osc a, b;
  c.Add(0.0, 0.16, [&](double t) {
    const double f = Sweep(820.0, 740.0, t, 0.02);
    return Attack(t, 0.0006) * (ExpDecay(t, 0.07) * a.Sine(f) + 0.3 * ExpDecay(t, 0.012) * b.Sine(f * 2.45));
  });
  OnePoleLowPass lp;
  lp.SetCutoff(2500.0);
  c.Add(0.0, 0.01, [&](double t) { return 0.25 * lp.Process(rng.Bipolar()) * ExpDecay(t, 0.0015); });
  AddPresence(c, 2900.0, 0.02, 0.6, rng);
  return c.Take();
}

// --- interface ---------------------------------------------------------------

// A round, bright tick that rings for a moment, so a press is heard over
// the music.
Buffer Button(Rng& rng) {
  Canvas c(0.11);
  Osc hi, lo;
  c.Add(0.0, 0.11, [&](double t) {
    return Attack(t, 0.0004) * (0.7 * ExpDecay(t, 0.024) * hi.Sine(2400.0) + 0.5 * ExpDecay(t, 0.04) * lo.Sine(1200.0));
  });
  OnePoleHighPass hp;
  hp.SetCutoff(4000.0);
  c.Add(0.0, 0.008, [&](double t) { return 0.5 * hp.Process(rng.Bipolar()) * ExpDecay(t, 0.001); });
  return c.Take();
}

// "Bloop-bloop": two rising blips, the second a third higher.
Buffer Finger(Rng&) {
  Canvas c(0.42);
  for (int k = 0; k < 2; ++k) {
    const double start = 0.17 * k;
    const double base = 420.0 * (k == 0 ? 1.0 : 1.26);
    Osc o, o2;
    c.Add(start, 0.22, [=](double t) mutable {
      const double f = Sweep(base, base * 2.1, t, 0.08);
      const double env = Attack(t, 0.005) * ExpDecay(t, 0.045);
      return env * (o.Sine(f) + 0.15 * o2.Triangle(2.0 * f));
    });
  }
  return c.Take();
}

// Two-tone ticking alarm, high-low, eight beeps.
Buffer Hurry(Rng&) {
  Canvas c(1.5);
  constexpr double kPeriod = 0.1875;
  constexpr double kBeep = 0.11;
  for (int k = 0; k < 8; ++k) {
    const double hz = (k % 2 == 0) ? 1320.0 : 990.0;
    // The tick has its own oscillator: stepping the tone's twice a sample
    // would push the beep two octaves up.
    Osc sq, sine, third;
    OnePoleLowPass soften;
    soften.SetCutoff(3000.0);
    c.Add(k * kPeriod, kBeep + 0.03, [=](double t) mutable {
      const double gate = Attack(t, 0.003) * (t < kBeep ? 1.0 : 1.0 - Ease((t - kBeep) / 0.025));
      const double tick = t < 0.004 ? 0.4 * (1.0 - t / 0.004) : 0.0;  // the "tick" at each beep
      return gate * (0.25 * soften.Process(sq.Square(hz)) + 0.65 * sine.Sine(hz)) + tick * third.Sine(hz * 3.0);
    });
  }
  return c.Take();
}

// A bright swoosh up into a two-note chime.
Buffer Popup(Rng& rng) {
  Canvas c(0.55);
  Svf sweep;
  c.Add(0.0, 0.18, [&](double t) {
    sweep.Set(Sweep(800.0, 5000.0, t, 0.16), 2.0);
    return 0.5 * std::sin(kPi * std::min(t / 0.18, 1.0)) * sweep.Process(rng.Bipolar()).band;
  });
  c.Mix(RenderBell(MidiToHz(91), 0.09, 0.8f), 0.1, 1.0);   // G6
  c.Mix(RenderBell(MidiToHz(98), 0.08, 0.6f), 0.14, 1.0);  // D7
  c.AddReverb(0.5, 0.65, 0.4, 0.3);
  return c.Take();
}

// --- board -----------------------------------------------------------------

// The roof coming down: a thud, a short rumble and a falling tone.
Buffer PuzzleFall(Rng& rng) {
  Canvas c(0.55);
  Osc thud, tone, knock;
  c.Add(0.0, 0.55, [&](double t) {
    return Attack(t, 0.002) * ExpDecay(t, 0.11) * thud.Sine(Sweep(120.0, 45.0, t, 0.15));
  });
  c.Add(0.0, 0.06, [&](double t) {  // a knock in the range phone speakers can play
    return 0.35 * Attack(t, 0.001) * ExpDecay(t, 0.012) * knock.Sine(320.0);
  });
  Svf rumble;
  rumble.Set(180.0, 0.7);
  c.Add(0.0, 0.55, [&](double t) {
    return 1.2 * Attack(t, 0.02) * ExpDecay(t, 0.11) * rumble.Process(rng.Bipolar()).low;
  });
  c.Add(0.02, 0.5, [&](double t) {
    const double env = Attack(t, 0.01) * (1.0 - Ease(t / 0.5));
    return 0.3 * env * tone.Triangle(Sweep(440.0, 170.0, t, 0.45));
  });
  return c.Take();
}

// --- voices ----------------------------------------------------------------

using vowel::kA;
using vowel::kAe;
using vowel::kE;
using vowel::kI;
using vowel::kM;
using vowel::kO;
using vowel::kU;

constexpr Vowel kL{400, 1100, 2600};  // the tongue-up "l" of "help"

Buffer HelpMe(Rng& rng) {
  const VoiceStyle style{1.3, 6.5, 0.25, 0.0, 0.0, 3600.0};
  const std::vector<VoiceKey> keys = {
      {0.00, 520, kE, 0.0, 0.35},  // "h"
      {0.04, 560, kE, 0.25, 0.25},
      {0.07, 600, kE, 1.0, 0.05},
      {0.17, 650, kE, 0.95, 0.0},
      {0.21, 610, kL, 0.6, 0.0},
      {0.25, 590, kL, 0.0, 0.0},   // lips close for the "p"
      {0.285, 590, kL, 0.0, 0.0},
      {0.29, 590, kE, 0.0, 0.45},  // the "p" bursts
      {0.31, 620, kM, 0.0, 0.0},
      {0.34, 700, kM, 0.45, 0.0},  // "m"
      {0.39, 760, kI, 1.0, 0.0},   // "ee", up and pleading
      {0.56, 830, kI, 1.0, 0.0},
      {0.68, 660, kI, 0.6, 0.0},
      {0.78, 560, kI, 0.0, 0.0},
  };
  return RenderVoice(keys, style, rng);
}

// A comic octopus scream: a high "aaah" that sags and wobbles into "ooh".
Buffer Scream(Rng& rng) {
  const VoiceStyle style{1.2, 7.0, 0.4, 4.5, 1.2, 4000.0};
  const std::vector<VoiceKey> keys = {
      {0.00, 900, kA, 0.0, 0.2},
      {0.05, 1000, kA, 1.0, 0.15},
      {0.30, 880, kA, 1.0, 0.1},
      {0.70, 520, kO, 0.9, 0.05},
      {0.95, 380, kU, 0.5, 0.0},
      {1.05, 340, kU, 0.0, 0.0},
  };
  return RenderVoice(keys, style, rng);
}

// "W-ah-oo": lips round, open wide while the pitch climbs, then round again as
// it falls. The three cheers differ in height, length and vibrato.
Buffer Wow(double base, double peak, double length, double vibrato, double formant, Rng& rng) {
  const VoiceStyle style{formant, 6.0, vibrato, 0.0, 0.0, 3800.0};
  const double d = length;
  const std::vector<VoiceKey> keys = {
      {0.00 * d, base * 0.95, kU, 0.0, 0.05},
      {0.08 * d, base, kU, 0.7, 0.0},
      {0.35 * d, peak, kA, 1.0, 0.0},
      {0.60 * d, peak * 0.92, kO, 0.9, 0.0},
      {0.85 * d, base * 0.8, kU, 0.6, 0.0},
      {1.00 * d, base * 0.7, kU, 0.0, 0.0},
  };
  return RenderVoice(keys, style, rng);
}

Buffer Wow1(Rng& r) { return Wow(420.0, 540.0, 0.5, 0.15, 1.25, r); }
Buffer Wow2(Rng& r) { return Wow(470.0, 660.0, 0.65, 0.25, 1.3, r); }
Buffer Wow3(Rng& r) { return Wow(520.0, 820.0, 0.85, 0.45, 1.35, r); }

// "Y-eh-ah!": from "ee" through "eh" to an open "ah", up then down.
Buffer Yeah(Rng& rng) {
  const VoiceStyle style{1.3, 6.0, 0.3, 0.0, 0.0, 3800.0};
  const std::vector<VoiceKey> keys = {
      {0.00, 500, kI, 0.0, 0.0},
      {0.04, 520, kI, 0.7, 0.0},
      {0.12, 620, kE, 1.0, 0.0},
      {0.25, 720, kAe, 1.0, 0.0},
      {0.42, 650, kA, 0.9, 0.0},
      {0.55, 520, kA, 0.4, 0.0},
      {0.62, 480, kA, 0.0, 0.0},
  };
  return RenderVoice(keys, style, rng);
}

// PUZZLE_FREEZE, READYGO and RESCUE have no recipe: nothing in the game
// plays them, so the game's list keeps their places empty.
constexpr std::array<EffectRecipe, 19> kRecipes = {{
    {"BUBBLE_INTRO", BubbleIntro, SoundKind::Jingle},
    {"BUBBLE_POP1", Pop1, SoundKind::Action},
    {"BUBBLE_POP2", Pop2, SoundKind::Action},
    {"BUBBLE_POP3", Pop3, SoundKind::Action},
    {"BUBBLE_POP4", Pop4, SoundKind::Action},
    {"BUBBLE_POP5", Pop5, SoundKind::Action},
    {"BUBBLE_SHOOT", Shoot, SoundKind::Action},
    {"BUBBLE_STICK", Stick, SoundKind::Action, -1.5},  // its knock is all attack: the peak holds it here
    {"BUTTON", Button, SoundKind::Interface},
    {"FINGER", Finger, SoundKind::Interface},
    {"HELPME", HelpMe, SoundKind::Voice},
    {"HURRY", Hurry, SoundKind::Interface, -4.0},
    {"POPUP", Popup, SoundKind::Interface},
    {"PUZZLE_FALL", PuzzleFall, SoundKind::Action},
    {"SCREAM", Scream, SoundKind::Voice},
    {"WOW1", Wow1, SoundKind::Voice},
    {"WOW2", Wow2, SoundKind::Voice},
    {"WOW3", Wow3, SoundKind::Voice},
    {"YEAH", Yeah, SoundKind::Voice},
}};

}  // namespace

std::span<const EffectRecipe> EffectRecipes() { return kRecipes; }

}  // namespace sfx
