// The synthesiser's parts: the score notation, the WAV files, the mastering
// and the few DSP blocks whose failure would not show as a plain error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/sfx/clips.h"
#include "tools/sfx/dsp.h"
#include "tools/sfx/score.h"
#include "tools/sfx/wav.h"

namespace {

// --- score notation ----------------------------------------------------------

TEST(SfxScore, NoteNames) {
  // The midi field is read only when ok is true, so the 0 in the rejected rows is a filler and not
  // an expected note.
  struct Case {
    const char* name;
    bool ok;
    int midi;
  };
  // The octave belongs to the letter and the accidental is applied after it, so Cb4 is 60 - 1 = 59
  // and B#3 is 59 + 1 = 60. G9 is the top of the MIDI range: 12 * (9 + 1) + 7 = 127.
  const Case cases[] = {
      {"C4", true, 60},  {"A4", true, 69},   {"C#5", true, 73}, {"Bb3", true, 58},
      {"Cb4", true, 59}, {"B#3", true, 60},  {"G9", true, 127}, {"C", false, 0},
      {"H4", false, 0},  {"C10", false, 0},  {"E-1", false, 0}, {"", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -1, so a parser that returns true without storing a note still fails.
    int midi = -1;
    EXPECT_EQ(sfx::ParseNoteName(c.name, midi), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(midi, c.midi) << c.name;
    }
  }
}

TEST(SfxScore, ChordSymbolsAndDegrees) {
  struct Case {
    const char* symbol;
    int root;
    std::vector<int> intervals;
  };
  // Roots are semitones above C and intervals are semitones above the root. Bbmaj7 guards against
  // taking the "m" of "maj" for minor: its third must stay 4, while F#m7 has 3.
  const Case cases[] = {
      {"C", 0, {0, 4, 7}},         {"Am", 9, {0, 3, 7}},   {"G7", 7, {0, 4, 7, 10}},
      {"Bbmaj7", 10, {0, 4, 7, 11}}, {"F#m7", 6, {0, 3, 7, 10}}, {"Bdim", 11, {0, 3, 6}},
  };
  for (const Case& c : cases) {
    int root = -1;
    std::vector<int> intervals;
    ASSERT_TRUE(sfx::ParseChordSymbol(c.symbol, root, intervals)) << c.symbol;
    EXPECT_EQ(root, c.root) << c.symbol;
    EXPECT_EQ(intervals, c.intervals) << c.symbol;
  }
  int root = 0;
  std::vector<int> intervals;
  // One symbol fails on its root letter, the other on its ending: "Cmaj9" must be refused whole
  // and not cut down to a known start.
  EXPECT_FALSE(sfx::ParseChordSymbol("Xm", root, intervals));
  EXPECT_FALSE(sfx::ParseChordSymbol("Cmaj9", root, intervals));

  // A pattern's "3" follows the chord: minor over Am, major over C.
  sfx::ScoreChord am{0, 16, 9, {0, 3, 7}}, g7{0, 16, 7, {0, 4, 7, 10}};
  // Offsets are semitones above the chord's root, not MIDI notes. Degree 7 needs a chord with a
  // fourth interval, hence g7; degree 8 is the octave, 12, although am lists only three intervals.
  EXPECT_EQ(sfx::DegreeOffset(3, am), 3);
  EXPECT_EQ(sfx::DegreeOffset(5, am), 7);
  EXPECT_EQ(sfx::DegreeOffset(7, g7), 10);
  EXPECT_EQ(sfx::DegreeOffset(8, am), 12);
  EXPECT_EQ(sfx::DegreeOffset(1, am), 0);
}

TEST(SfxScore, MelodyLinePlacesNotesOnSteps) {
  std::vector<sfx::ScoreNote> notes;
  int steps = 0;
  // The 16 is the bar length and the 32 is the step where the line begins. That start is added to
  // each note's step but not to the returned count, which is 32 here because two bars were read.
  const sfx::ScoreError e = sfx::ParseMelody("E5:2 r:2 G5:4 C6:8 | A4 A4:4 r:4 |", 16, 32, notes, steps);
  ASSERT_FALSE(e) << e.message;
  EXPECT_EQ(steps, 32);
  // Seven tokens give five notes: a rest stores nothing but still moves the position on. E5 at 32
  // lasts 2 and the rest 2, so G5 lands on 36.
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_EQ(notes[0].step, 32);
  EXPECT_EQ(notes[0].midi, 76);
  EXPECT_EQ(notes[1].step, 36);
  EXPECT_EQ(notes[2].length, 8);
  EXPECT_EQ(notes[3].step, 48);
  EXPECT_EQ(notes[3].length, 8) << "a note without a length takes the previous one";
  EXPECT_EQ(notes[4].step, 56);
}

TEST(SfxScore, DrumsAndChordsOnSteps) {
  std::vector<sfx::ScoreNote> hits;
  int steps = 0;
  // Each character is one step and the space between groups takes none, so the hits fall on 0, 4,
  // 8, 10, 12 and 14.
  ASSERT_FALSE(sfx::ParseDrums("x...o... x.x.o.o. |", 16, 0, hits, steps));
  EXPECT_EQ(steps, 16);
  ASSERT_EQ(hits.size(), 6u);
  EXPECT_EQ(hits[1].step, 4);
  EXPECT_FLOAT_EQ(hits[0].velocity, 1.0f);
  EXPECT_LT(hits[1].velocity, 1.0f);

  std::vector<sfx::ScoreChord> chords;
  // A chord without a length fills its bar here, so C covers steps 0 to 15. Am then starts at 16,
  // G7 at 24, the rest at 32 and F at 36.
  ASSERT_FALSE(sfx::ParseChords("C | Am:8 G7:8 | r:4 F:12 |", 16, 0, chords, steps));
  // The variable still holds 16 from the drums, so the parser must overwrite it; adding to it
  // would give 64.
  EXPECT_EQ(steps, 48);
  ASSERT_EQ(chords.size(), 4u);
  EXPECT_EQ(chords[2].step, 24);
  EXPECT_EQ(chords[3].step, 36);
  EXPECT_EQ(sfx::ChordAt(chords, 30)->root, 7);
  // Step 33 lies in the rest from 32 to 35. The lookup must respect G7's length, which ends at 32,
  // and not hold the chord until F begins.
  EXPECT_EQ(sfx::ChordAt(chords, 33), nullptr) << "a rest has no chord";
}

TEST(SfxScore, MistakesAreReportedWithTheirBar) {
  struct Case {
    const char* text;
    int kind;  // 0 melody, 1 drums, 2 chords, 3 pattern
    const char* message;
  };
  // Bars are counted from 1, and 4 + 4 + 4 + 2 gives the 14 steps of the first row. Several later
  // rows are also too short for a bar, yet the message must name the bad token.
  const Case cases[] = {
      {"C5:4 D5:4 E5:4 F5:2 |", 0, "bar 1 has 14 steps, expected 16"},
      {"C5:16 | C5:8 H5:8 |", 0, "unknown note 'H5' in bar 2"},
      {"C5:x", 0, "bad length in 'C5:x'"},
      {"C5:0", 0, "bad length in 'C5:0'"},
      {"x...y...", 1, "unknown drum step 'y'"},
      {"C | Qm |", 2, "unknown chord 'Qm' in bar 2"},
      {"R:4 9:4", 3, "unknown degree '9'"},
  };
  for (const Case& c : cases) {
    std::vector<sfx::ScoreNote> notes;
    std::vector<sfx::ScoreChord> chords;
    int steps = 0;
    sfx::ScoreError e;
    switch (c.kind) {
      case 0: e = sfx::ParseMelody(c.text, 16, 0, notes, steps); break;
      case 1: e = sfx::ParseDrums(c.text, 16, 0, notes, steps); break;
      case 2: e = sfx::ParseChords(c.text, 16, 0, chords, steps); break;
      default: e = sfx::ParsePattern(c.text, 16, 0, notes, steps); break;
    }
    ASSERT_TRUE(e) << c.text;
    // Only a part of the message is compared, so the parser may put more text around it.
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << " -> " << e.message;
  }
}

// --- WAV files -----------------------------------------------------------------

TEST(SfxWav, HeaderIsPlainPcmMono) {
  const std::vector<int16_t> pcm = {0, 1, -1, 32767, -32768};
  const std::vector<uint8_t> b = sfx::EncodeWav(pcm, 44100);
  // The header takes 44 bytes and the five samples two bytes each. The RIFF size leaves out its
  // own first 8 bytes, so it is 54 - 8 = 46, or 36 + 10.
  ASSERT_EQ(b.size(), 44u + 10u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(b[4] | (b[5] << 8), 36 + 10);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(b[20], 1);  // PCM
  EXPECT_EQ(b[22], 1);  // mono
  EXPECT_EQ(b[24] | (b[25] << 8) | (b[26] << 16), 44100);
  // Bytes per second are 44100 * 2 = 88200, which no longer fits in 16 bits, so the third byte has
  // to be compared too.
  EXPECT_EQ(b[28] | (b[29] << 8) | (b[30] << 16), 88200);
  EXPECT_EQ(b[32], 2);
  EXPECT_EQ(b[34], 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(b[40], 10);
  EXPECT_EQ(b[44 + 6], 0xFF);  // 32767 little-endian
  EXPECT_EQ(b[44 + 7], 0x7F);

  std::vector<int16_t> back;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(sfx::DecodeWav(b, back, rate, error)) << error;
  EXPECT_EQ(back, pcm);
  EXPECT_EQ(rate, 44100);
}

TEST(SfxWav, DecoderSkipsUnknownChunksAndRejectsOtherFormats) {
  const std::vector<int16_t> pcm = {5, -5, 7};
  const std::vector<uint8_t> good = sfx::EncodeWav(pcm, 44100);

  // A LIST chunk (odd length, so padded) between format and data is skipped.
  std::vector<uint8_t> withList(good.begin(), good.begin() + 36);
  // The size field says 3 and does not count the padding byte. A decoder that moved on by 3
  // instead of 4 would look for the next chunk one byte too early.
  const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 36 is where the format chunk ends: 12 bytes of RIFF header plus 8 + 16 of "fmt ". The
  // RIFF size is left unchanged, so this also needs a decoder that does not insist on it.
  withList.insert(withList.end(), std::begin(list), std::end(list));
  withList.insert(withList.end(), good.begin() + 36, good.end());
  std::vector<int16_t> back;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(sfx::DecodeWav(withList, back, rate, error)) << error;
  EXPECT_EQ(back, pcm);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> stereo = good;
  stereo[22] = 2;
  std::vector<uint8_t> eightBit = good;
  eightBit[34] = 8;
  // The data chunk still claims 6 bytes but only 2 remain.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 4);
  std::vector<uint8_t> notRiff = good;
  notRiff[0] = 'X';
  const Case cases[] = {
      {"stereo", stereo, "not 16-bit PCM mono"},
      {"8-bit", eightBit, "not 16-bit PCM mono"},
      {"truncated", truncated, "past the end"},
      {"not RIFF", notRiff, "not a RIFF/WAVE file"},
      {"empty", {}, "not a RIFF/WAVE file"},
  };
  for (const Case& c : cases) {
    // Cleared for each row, or the message of the row before could satisfy the search.
    error.clear();
    EXPECT_FALSE(sfx::DecodeWav(c.bytes, back, rate, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << " -> " << error;
  }
}

TEST(SfxWav, WritesAtomicallyAndReportsAnUnwritablePlace) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "reefpop_sfx_wav_test";
  // The directory name is fixed and a failed ASSERT leaves before the cleanup at the end, so files
  // from an earlier run may still be here.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "a.wav").string();
  const std::vector<int16_t> pcm = {1, 2, 3};
  std::string error;
  ASSERT_TRUE(sfx::WriteWav(path, pcm, 44100, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  std::vector<int16_t> back;
  int rate = 0;
  ASSERT_TRUE(sfx::ReadWav(path, back, rate, error)) << error;
  EXPECT_EQ(back, pcm);

  error.clear();
  // The parent directory does not exist, and the writer must report that instead of creating it.
  EXPECT_FALSE(sfx::WriteWav((dir / "missing" / "b.wav").string(), pcm, 44100, error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(sfx::ReadWav((dir / "missing.wav").string(), back, rate, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

// --- mastering and DSP -----------------------------------------------------------

TEST(SfxMastering, EffectLosesItsDcAndStartsAndEndsOnZero) {
  // A plink riding on a large offset, starting hard at its peak.
  sfx::Buffer raw(static_cast<size_t>(sfx::Samples(0.2)));
  // A phase of 0.25 is a quarter cycle, where the sine is at 1, so the buffer opens near 0.4 + 0.3
  // = 0.7.
  sfx::Osc osc(0.25);
  sfx::Decay decay(0.02);
  for (float& x : raw) x = static_cast<float>(0.4 + 0.3 * osc.Sine(440.0) * decay.Next());
  const std::vector<int16_t> pcm = sfx::MasterEffect(raw, -20.0);
  const sfx::ClipStats s = sfx::Analyse(pcm);
  EXPECT_EQ(pcm.front(), 0);
  EXPECT_EQ(pcm.back(), 0);
  EXPECT_LE(std::abs(s.mean), 1.0);
  EXPECT_NEAR(s.loudness, -20.0, 0.1);
  // A target the peak cannot allow stops at the peak ceiling.
  EXPECT_NEAR(sfx::Analyse(sfx::MasterEffect(raw, 0.0)).peakDb, sfx::kEffectPeakDb, 0.05);
}

// The loudness meter against tones whose loudness is known: a full-scale
// 1 kHz sine reads -3.01 LUFS; the ear's weighting lifts 4 kHz by 3.3 dB
// more than 1 kHz and cuts 50 Hz; a tone shorter than the window reads quieter.
TEST(SfxMastering, LoudnessFollowsTheEarsWeighting) {
  auto tone = [](double hz, double seconds) {
    sfx::Buffer b(static_cast<size_t>(sfx::Samples(seconds)));
    sfx::Osc osc;
    for (float& x : b) x = osc.Sine(hz);
    return b;
  };
  // A full-scale sine has a mean square of one half, and 10 * log10(0.5) is -3.01.
  EXPECT_NEAR(sfx::IntegratedLufs(tone(1000.0, 1.0)), -3.01, 0.1);
  EXPECT_NEAR(sfx::LoudestWindowLufs(tone(1000.0, 1.0)), -3.01, 0.15);
  EXPECT_NEAR(sfx::IntegratedLufs(tone(4000.0, 1.0)) - sfx::IntegratedLufs(tone(1000.0, 1.0)), 3.27, 0.15);
  EXPECT_LT(sfx::IntegratedLufs(tone(50.0, 1.0)), -4.0);
  // The tone fills 50 ms of the 100 ms window. Half the energy costs another 3.01 dB, so about
  // -6.02 is expected; averaging over the tone alone would read -3.01.
  EXPECT_NEAR(sfx::LoudestWindowLufs(tone(1000.0, 0.05)), -3.01 - 3.01, 0.2) << "half the window";
}

TEST(SfxMastering, MusicIsLimitedBelowTheCeiling) {
  // Mostly quiet with a few huge spikes: levelling the RMS alone would clip.
  sfx::Buffer raw(static_cast<size_t>(sfx::Samples(1.0)));
  sfx::Osc osc;
  // A spike comes every 9000 samples, starting at sample 100, and stands 100 times (40 dB) above
  // the sine.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = 0.01f * osc.Sine(220.0) + (i % 9000 == 100 ? 1.0f : 0.0f);
  const sfx::ClipStats s = sfx::Analyse(sfx::MasterMusic(raw, true, -16.0));
  EXPECT_LE(s.peak, sfx::kMaxSample);
  EXPECT_LT(s.peakDb, -1.0);
}

TEST(SfxDsp, SoftLimitIsTransparentBelowItsKneeAndNeverReachesTheCeiling) {
  const float threshold = 0.5f, ceiling = 0.9f;
  float previous = -1.0f;
  // The values must stay in rising order, because each result is compared with the one before it.
  // 0.5 is the knee itself and still has to pass unchanged.
  for (float x : {0.0f, 0.25f, 0.5f, 0.6f, 0.9f, 1.5f, 4.0f, 100.0f}) {
    const float y = sfx::SoftLimit(x, threshold, ceiling);
    if (x <= threshold) {
      EXPECT_FLOAT_EQ(y, x);
    }
    EXPECT_LE(y, ceiling);
    EXPECT_GE(y, previous) << "not monotonic at " << x;
    EXPECT_FLOAT_EQ(sfx::SoftLimit(-x, threshold, ceiling), -y);
    previous = y;
  }
}

TEST(SfxDsp, OscillatorsKeepPitchAndStayBounded) {
  // Each oscillator keeps its own phase and moves on with each call, so the four shapes cannot
  // share one.
  sfx::Osc sine, saw, square, triangle;
  int crossings = 0;
  float last = 0.0f, most = 0.0f;
  for (int i = 0; i < sfx::kSampleRate; ++i) {
    const float s = sine.Sine(1000.0);
    if (last < 0.0f && s >= 0.0f) ++crossings;
    last = s;
    most = std::max({most, std::abs(saw.Saw(3000.0)), std::abs(square.Square(3000.0)), std::abs(triangle.Triangle(3000.0))});
  }
  // The loop covers one second, so the crossings equal the frequency. One either way is allowed
  // because a crossing at the very start or end may not be counted.
  EXPECT_NEAR(crossings, 1000, 1);
  EXPECT_LE(most, 1.2f);
  EXPECT_NEAR(sfx::SineOfPhase(0.25), 1.0f, 1e-6);
  // Phase is counted in cycles, not radians: 0.1 of a cycle is 0.2 pi.
  EXPECT_NEAR(sfx::SineOfPhase(0.1), std::sin(0.2 * sfx::kPi), 1e-6);
}

TEST(SfxDsp, BandPassHasUnityGainAtItsCentre) {
  auto amplitude = [](double hz) {
    sfx::Svf f;
    f.Set(1000.0, 8.0);
    sfx::Osc osc;
    float most = 0.0f;
    for (int i = 0; i < sfx::kSampleRate / 2; ++i) {
      const float y = f.Process(osc.Sine(hz)).band;
      // The first quarter second is left out, since a filter this narrow needs time to ring up to
      // its steady level.
      if (i > sfx::kSampleRate / 4) most = std::max(most, std::abs(y));
    }
    return most;
  };
  EXPECT_NEAR(amplitude(1000.0), 1.0f, 0.02f);
  // With a Q of 8, the gain at three times the centre is about 1 / (8 * (3 - 1/3)) = 0.047, well
  // under the limit.
  EXPECT_LT(amplitude(3000.0), 0.1f);
}

TEST(SfxDsp, EnvelopeRisesHoldsAndReleasesToZeroWithoutJumps) {
  const sfx::Adsr env{0.01, 0.05, 0.6, 0.1};
  EXPECT_DOUBLE_EQ(env.Level(0.0, 0.3), 0.0);
  EXPECT_DOUBLE_EQ(env.Level(0.01, 0.3), 1.0);
  EXPECT_DOUBLE_EQ(env.Level(0.2, 0.3), 0.6);
  // The gate closes at 0.3 s and the release takes 0.1 s, so the level must be exactly zero at 0.4
  // s.
  EXPECT_DOUBLE_EQ(env.Level(0.4, 0.3), 0.0);
  // Released during the attack: it falls from where it was, not from 1.
  EXPECT_NEAR(env.Level(0.005 + 1e-9, 0.005), 0.5, 1e-3);
  double previous = 0.0, jump = 0.0;
  for (int i = 0; i < sfx::Samples(0.5); ++i) {
    const double v = env.Level(sfx::Seconds(i), 0.3);
    jump = std::max(jump, std::abs(v - previous));
    previous = v;
  }
  // The attack is the steepest part: rising to 1 in 0.01 s is about 0.0023 a sample at 44100 Hz.
  // Dropping from the sustain level straight to zero would show as 0.6.
  EXPECT_LT(jump, 0.01);
}

TEST(SfxDsp, RandomSourceIsSeededAndInRange) {
  sfx::Rng a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    // Drawn once and kept, because another call would move a ahead of b and break the exact
    // comparison.
    const double u = a.Uniform();
    EXPECT_EQ(u, b.Uniform());
    differs = differs || u != c.Uniform();
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  EXPECT_TRUE(differs);
}

}  // namespace
