// Renders every clip the game ships and holds each to the rules a player
// would hear broken: clipping, clicks at the ends, DC, a loop that jumps at
// its seam, a pop run that does not climb, a render that changes by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tools/sfx/clips.h"
#include "tools/sfx/dsp.h"
#include "tools/sfx/music.h"

namespace {

using sfx::ClipKind;

struct Expected {
  const char* name;
  ClipKind kind;
  double minSeconds;
  double maxSeconds;
  bool loops;
};

// The game indexes its clip lists by these positions, so order matters
// (PUZZLE_FREEZE, READYGO and RESCUE are never played and never rendered).
const Expected kClips[] = {
    {"BUBBLE_INTRO", ClipKind::Effect, 0.8, 1.6, false},
    {"BUBBLE_POP1", ClipKind::Effect, 0.08, 0.3, false},
    {"BUBBLE_POP2", ClipKind::Effect, 0.08, 0.3, false},
    {"BUBBLE_POP3", ClipKind::Effect, 0.08, 0.3, false},
    {"BUBBLE_POP4", ClipKind::Effect, 0.08, 0.3, false},
    {"BUBBLE_POP5", ClipKind::Effect, 0.08, 0.3, false},
    {"BUBBLE_SHOOT", ClipKind::Effect, 0.1, 0.35, false},
    {"BUBBLE_STICK", ClipKind::Effect, 0.05, 0.2, false},
    {"BUTTON", ClipKind::Effect, 0.03, 0.12, false},
    {"FINGER", ClipKind::Effect, 0.25, 0.6, false},
    {"HELPME", ClipKind::Effect, 0.4, 1.2, false},
    {"HURRY", ClipKind::Effect, 1.2, 1.8, false},
    {"POPUP", ClipKind::Effect, 0.3, 0.7, false},
    {"PUZZLE_FALL", ClipKind::Effect, 0.3, 0.8, false},
    {"SCREAM", ClipKind::Effect, 0.5, 1.2, false},
    {"WOW1", ClipKind::Effect, 0.3, 1.2, false},
    {"WOW2", ClipKind::Effect, 0.3, 1.2, false},
    {"WOW3", ClipKind::Effect, 0.3, 1.2, false},
    {"YEAH", ClipKind::Effect, 0.3, 1.2, false},
    {"GAME", ClipKind::Music, 80.0, 100.0, true},
    {"INTRO", ClipKind::Music, 20.0, 30.0, true},
    {"LOSE", ClipKind::Music, 3.0, 4.0, false},
    {"WIN", ClipKind::Music, 3.0, 5.0, false},
};

void PrintTo(const Expected& e, std::ostream* os) { *os << e.name; }

std::vector<Expected> Where(bool (*keep)(const Expected&)) {
  std::vector<Expected> v;
  for (const Expected& e : kClips) {
    if (keep(e)) v.push_back(e);
  }
  return v;
}

// Each test process renders only the clips it looks at, each at most once
// (plus once more for the determinism check).
const sfx::Clip& Render(const std::string& name) {
  static std::map<std::string, sfx::Clip> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  sfx::Clip clip;
  std::string error;
  for (const sfx::ClipInfo& info : sfx::Catalogue()) {
    if (info.name == name) {
      EXPECT_TRUE(sfx::RenderClip(info, clip, error)) << error;
    }
  }
  return cache.emplace(name, std::move(clip)).first->second;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// Mean frequency from upward zero crossings inside [from, to) seconds.
double ZeroCrossingHz(const std::vector<int16_t>& pcm, double from, double to) {
  const size_t a = static_cast<size_t>(sfx::Samples(from));
  const size_t b = std::min(pcm.size(), static_cast<size_t>(sfx::Samples(to)));
  size_t first = 0, last = 0;
  int count = 0;
  for (size_t i = a + 1; i < b; ++i) {
    if (pcm[i - 1] < 0 && pcm[i] >= 0) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  if (count < 2) return 0.0;
  return (count - 1) / sfx::Seconds(static_cast<int64_t>(last - first));
}

// Highest pitch found by autocorrelation in 30 ms windows across the clip.
double HighestPitchHz(const std::vector<int16_t>& pcm) {
  const int window = static_cast<int>(sfx::Samples(0.03));
  const int minLag = sfx::kSampleRate / 1500, maxLag = sfx::kSampleRate / 200;
  int peak = 0;
  for (int16_t s : pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
  double best = 0.0;
  for (size_t start = 0; start + window + maxLag < pcm.size(); start += window / 2) {
    double energy = 0.0;
    for (int i = 0; i < window; ++i) energy += std::abs(static_cast<double>(pcm[start + i]));
    if (energy / window < 0.1 * peak) continue;  // only where the voice is really sounding
    double bestCorr = -1.0;
    int bestLag = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) {
      double c = 0.0, e1 = 0.0, e2 = 0.0;
      for (int i = 0; i < window; ++i) {
        const double x = pcm[start + i], y = pcm[start + i + lag];
        c += x * y;
        e1 += x * x;
        e2 += y * y;
      }
      const double r = c / std::sqrt(e1 * e2 + 1e-9);
      if (r > bestCorr + 1e-3) {  // ties go to the shorter lag: one period, not two
        bestCorr = r;
        bestLag = lag;
      }
    }
    if (bestCorr > 0.8 && bestLag > 0) best = std::max(best, static_cast<double>(sfx::kSampleRate) / bestLag);
  }
  return best;
}

TEST(SfxCatalogue, ListsTheGamesClipsInTheirOrder) {
  const auto& catalogue = sfx::Catalogue();
  ASSERT_EQ(catalogue.size(), std::size(kClips));
  for (size_t i = 0; i < catalogue.size(); ++i) {
    EXPECT_EQ(catalogue[i].name, kClips[i].name) << "index " << i;
    EXPECT_EQ(catalogue[i].kind, kClips[i].kind) << kClips[i].name;
  }
  sfx::Clip pop, game;
  pop.name = "BUBBLE_POP1";
  pop.kind = ClipKind::Effect;
  game.name = "GAME";
  game.kind = ClipKind::Music;
  EXPECT_EQ(pop.RelativePath(), "Sounds/BUBBLE_POP1.wav");
  EXPECT_EQ(game.RelativePath(), "Music/GAME.wav");
}

TEST(SfxCatalogue, EveryClipRendersWithoutError) {
  for (const sfx::ClipInfo& info : sfx::Catalogue()) {
    sfx::Clip clip;
    std::string error;
    EXPECT_TRUE(sfx::RenderClip(info, clip, error)) << error;
    EXPECT_FALSE(clip.pcm.empty()) << info.name;
  }
}

TEST(SfxCatalogue, UnknownClipIsAnErrorNotACrash) {
  sfx::Clip clip;
  std::string error;
  EXPECT_FALSE(sfx::RenderClip({"NO_SUCH_EFFECT", ClipKind::Effect}, clip, error));
  EXPECT_NE(error.find("NO_SUCH_EFFECT"), std::string::npos);
  error.clear();
  EXPECT_FALSE(sfx::RenderClip({"NO_SUCH_TRACK", ClipKind::Music}, clip, error));
  EXPECT_NE(error.find("NO_SUCH_TRACK"), std::string::npos);
}

class SfxClip : public ::testing::TestWithParam<Expected> {
 protected:
  const sfx::Clip& clip() const { return Render(GetParam().name); }
};
using SfxOneShot = SfxClip;
using SfxLoop = SfxClip;

TEST_P(SfxClip, LengthAndLevelsAreWithinLimits) {
  const Expected& e = GetParam();
  const sfx::Clip& c = clip();
  ASSERT_FALSE(c.pcm.empty());
  const sfx::ClipStats s = sfx::Analyse(c.pcm);
  EXPECT_GE(s.seconds, e.minSeconds);
  EXPECT_LE(s.seconds, e.maxSeconds);
  EXPECT_LE(s.peak, sfx::kMaxSample) << "peak " << s.peakDb << " dBFS";
  EXPECT_LE(std::abs(s.mean), 8.0) << "DC offset in samples";
  EXPECT_EQ(c.loops, e.loops);
  // Mastered by loudness: a clip that its peak holds under its target
  // would be the quiet one of the mix.
  if (e.kind == ClipKind::Effect) {
    EXPECT_NEAR(s.loudness, c.targetLufs, 0.6) << "LUFS of the loudest 100 ms";
    EXPECT_LE(s.peakDb, sfx::kEffectPeakDb + 0.05);
  } else {
    EXPECT_NEAR(s.wholeLufs, c.targetLufs, 0.6) << "LUFS of the whole";
  }
}

TEST_P(SfxOneShot, StartsAndEndsOnSilence) {
  const Expected& e = GetParam();
  const std::vector<int16_t>& pcm = clip().pcm;
  ASSERT_GT(pcm.size(), 100u);
  EXPECT_LE(std::abs(pcm.front()), 2);
  EXPECT_LE(std::abs(pcm.back()), 2);
  // No step at the very start or end: the first and last half millisecond ramp.
  const size_t edge = static_cast<size_t>(sfx::Samples(0.0005));
  const int peak = sfx::Analyse(pcm).peak;
  for (size_t i = 0; i < edge; ++i) {
    EXPECT_LE(std::abs(pcm[i]), peak / 2) << "sample " << i;
    EXPECT_LE(std::abs(pcm[pcm.size() - 1 - i]), peak / 4) << "sample " << i << " from the end";
  }
  if (e.kind == ClipKind::Music) {
    // A jingle rings out completely: its last 50 ms are all but silent.
    const size_t tail = static_cast<size_t>(sfx::Samples(0.05));
    int loudest = 0;
    for (size_t i = pcm.size() - tail; i < pcm.size(); ++i) loudest = std::max(loudest, std::abs(static_cast<int>(pcm[i])));
    EXPECT_LE(loudest, 330) << "-40 dBFS";
  }
}

TEST_P(SfxLoop, IsWholeBarsAndItsSeamIsSmooth) {
  const sfx::Clip& c = clip();
  const std::vector<int16_t>& x = c.pcm;
  ASSERT_GT(c.barSamples, 0);
  EXPECT_EQ(static_cast<int64_t>(x.size()) % c.barSamples, 0);
  const size_t n = x.size();
  // The step from the last sample into the first, and the curvature across
  // it, must look like any other moment of the track.
  std::vector<double> steps, bends;
  for (size_t i = 2; i < n; ++i) {
    steps.push_back(std::abs(static_cast<double>(x[i]) - x[i - 1]));
    bends.push_back(std::abs(static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
  }
  const double seamStep = std::abs(static_cast<double>(x[0]) - x[n - 1]);
  const double seamBend1 = std::abs(static_cast<double>(x[0]) - 2.0 * x[n - 1] + x[n - 2]);
  const double seamBend2 = std::abs(static_cast<double>(x[1]) - 2.0 * x[0] + x[n - 1]);
  EXPECT_LE(seamStep, Percentile(steps, 0.99));
  EXPECT_LE(seamBend1, Percentile(bends, 0.99));
  EXPECT_LE(seamBend2, Percentile(bends, 0.99));
}

TEST_P(SfxClip, RendersTheSameEveryTime) {
  sfx::Clip again;
  std::string error;
  ASSERT_TRUE(sfx::RenderClip({GetParam().name, GetParam().kind}, again, error)) << error;
  EXPECT_TRUE(clip().pcm == again.pcm);
}

std::string ClipName(const ::testing::TestParamInfo<Expected>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(All, SfxClip, ::testing::ValuesIn(kClips), ClipName);
INSTANTIATE_TEST_SUITE_P(All, SfxOneShot,
                         ::testing::ValuesIn(Where([](const Expected& e) { return !e.loops; })), ClipName);
INSTANTIATE_TEST_SUITE_P(All, SfxLoop,
                         ::testing::ValuesIn(Where([](const Expected& e) { return e.loops; })), ClipName);

// Share of the energy between lowHz and highHz in [from, to) seconds, from a
// DFT in 50 Hz steps up to 10 kHz (no window: an attack is at the start).
double BandShare(const std::vector<int16_t>& pcm, double from, double to, double lowHz, double highHz) {
  const size_t a = static_cast<size_t>(sfx::Samples(from));
  const size_t b = std::min(pcm.size(), static_cast<size_t>(sfx::Samples(to)));
  double band = 0.0, all = 0.0;
  for (double hz = 50.0; hz <= 10000.0; hz += 50.0) {
    double re = 0.0, im = 0.0;
    for (size_t i = a; i < b; ++i) {
      const double ph = sfx::kTwoPi * hz * sfx::Seconds(static_cast<int64_t>(i));
      re += pcm[i] * std::cos(ph);
      im += pcm[i] * std::sin(ph);
    }
    const double p = re * re + im * im;
    all += p;
    if (hz >= lowHz && hz <= highHz) band += p;
  }
  return all > 0.0 ? band / all : 0.0;
}

// The shot and the stick start with a knock where the ear is keenest and
// the music is thin, so they are heard over the tune.
TEST(SfxEffects, ShotAndStickAttackInThePresenceBand) {
  for (const char* name : {"BUBBLE_SHOOT", "BUBBLE_STICK"}) {
    EXPECT_GT(BandShare(Render(name).pcm, 0.0, 0.02, 2000.0, 5000.0), 0.15) << name;
  }
}

TEST(SfxEffects, PopsClimbInPitchFromOneToFive) {
  double previous = 0.0;
  for (const char* name : {"BUBBLE_POP1", "BUBBLE_POP2", "BUBBLE_POP3", "BUBBLE_POP4", "BUBBLE_POP5"}) {
    // After the quick drop the pop settles on its note.
    const double hz = ZeroCrossingHz(Render(name).pcm, 0.04, 0.12);
    EXPECT_GT(hz, 400.0) << name;
    EXPECT_GT(hz, previous * 1.05) << name << " is not higher than the pop before it";
    previous = hz;
  }
}

// The alarm alternates its two tones, eight beeps 0.1875 s apart; each beep
// must sound at its note, not at a multiple of it.
TEST(SfxEffects, HurryBeepsSoundAtTheirTwoNotes) {
  const std::vector<int16_t>& pcm = Render("HURRY").pcm;
  for (int k = 0; k < 8; ++k) {
    const double start = 0.1875 * k;
    const double want = k % 2 == 0 ? 1320.0 : 990.0;
    EXPECT_NEAR(ZeroCrossingHz(pcm, start + 0.01, start + 0.1), want, 0.02 * want) << "beep " << k;
  }
}

TEST(SfxEffects, WowsGrowMoreExcitedFromOneToThree) {
  double previousPitch = 0.0, previousLength = 0.0;
  for (const char* name : {"WOW1", "WOW2", "WOW3"}) {
    const std::vector<int16_t>& pcm = Render(name).pcm;
    const double pitch = HighestPitchHz(pcm);
    const double length = sfx::Seconds(static_cast<int64_t>(pcm.size()));
    EXPECT_GT(pitch, previousPitch * 1.05) << name;
    EXPECT_GT(length, previousLength) << name;
    previousPitch = pitch;
    previousLength = length;
  }
}

// The level's track is heard for a whole evening: it runs well over a
// minute before it comes round, and keeps some of its energy above 1 kHz
// (hats, bells, the high verse) rather than all of it under the effects.
TEST(SfxMusic, TheLevelTrackIsLongAndReachesAbove1kHz) {
  const std::vector<int16_t>& pcm = Render("GAME").pcm;
  EXPECT_GE(sfx::Seconds(static_cast<int64_t>(pcm.size())), 80.0);
  sfx::Svf split;
  split.Set(1000.0, 0.707);
  double high = 0.0, all = 0.0;
  for (int16_t v : pcm) {
    const double h = split.Process(static_cast<float>(v)).high;
    high += h * h;
    all += static_cast<double>(v) * v;
  }
  EXPECT_GT(high / all, 0.19) << "a fifth of it above 1 kHz";
}

// The wrap is only right if a track played over and over sounds exactly like
// its wrapped single pass. Checked with the reverb, the longest-ringing part
// of the music, driven by a pattern of clicks.
TEST(SfxLoopFolding, WrappedPassEqualsTheSteadyStateOfEndlessRepeats) {
  const int64_t loop = sfx::Samples(0.5);
  sfx::Buffer pattern(static_cast<size_t>(loop), 0.0f);
  for (int64_t at : {int64_t{0}, loop / 3, loop - 40}) pattern[static_cast<size_t>(at)] = 0.8f;

  auto play = [](const sfx::Buffer& in) {
    sfx::Reverb room(1.0, 0.78, 0.35);
    sfx::Buffer out(in.size());
    for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] + room.Process(in[i]);
    return out;
  };
  sfx::Buffer once = pattern;
  once.resize(static_cast<size_t>(loop + sfx::Samples(2.5)), 0.0f);  // the tail the tracks use
  sfx::Buffer wrapped = play(once);
  sfx::FoldLoop(wrapped, loop);
  ASSERT_EQ(wrapped.size(), static_cast<size_t>(loop));

  sfx::Buffer repeated;
  for (int r = 0; r < 12; ++r) repeated.insert(repeated.end(), pattern.begin(), pattern.end());
  const sfx::Buffer endless = play(repeated);
  double worst = 0.0;
  for (int64_t i = 0; i < loop; ++i) {
    worst = std::max(worst, std::abs(static_cast<double>(endless[static_cast<size_t>(11 * loop + i)]) -
                                     wrapped[static_cast<size_t>(i)]));
  }
  EXPECT_LT(worst, 1e-4);
}

}  // namespace
