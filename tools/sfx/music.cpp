/*
 * Turns short text scores into float music tracks. RenderMusic picks a track by name; that track's
 * function feeds chord, melody, pattern and drum lines to an Arranger, which checks their lengths
 * and collects Events placed in samples. Chords has to come first, because Pattern and PadChords
 * take their pitches from what it stored. Mixdown then renders the events into a dry and a reverb
 * bus, and FoldLoop wraps the tail of a looping track onto its start, while the jingles keep
 * theirs. Random variation is seeded from the track name, so a score gives the same events on each
 * run.
 */
#include "tools/sfx/music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tools/sfx/instruments.h"
#include "tools/sfx/score.h"

namespace sfx {

namespace {

// One note ready to render: steps, chords and transposition are already resolved to samples and
// hertz, so Mixdown needs no knowledge of the score.
struct Event {
  int64_t start = 0;  // samples
  Instrument instrument = Instrument::Mallet;
  double hz = 440.0;
  double seconds = 0.0;
  float velocity = 1.0f;
  float mod = 0.0f;
  float gain = 1.0f;
  float send = 0.0f;  // share sent to the reverb
};

// How a line is played. Add copies these settings into each note of the line, so a different
// vibrato or level within a phrase takes a second voice and a second line, as in Lose.
struct Voice {
  Instrument instrument;
  float gain;
  float send;
  // In semitones, added after the pitch is found, so it can move a note out of the octave that
  // starts at `lowMidi`.
  int transpose = 0;
  float mod = 0.0f;
  bool humanTiming = true;
};

// Each copy ends with a bar line, so results can be joined with +: 7 copies of one bar and 1 of
// another make an eight-bar drum line with a fill at the end.
std::string Repeat(std::string_view bar, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) {
    s += bar;
    s += " | ";
  }
  return s;
}

// Turns score lines into timed, humanised note events for one track.
class Arranger {
 public:
  Arranger(std::string_view track, int stepSamples, int stepsPerBar, int bars)
      : track_(track), stepSamples_(stepSamples), stepsPerBar_(stepsPerBar), bars_(bars),
        rng_(SeedFromName(track) ^ 0x5EEDull) {}

  // The written score only, without the ringing after it: GAME has 5906 * 16 * 40 = 3779840
  // samples, about 85.7 s. Callers add the tail themselves.
  int64_t LengthSamples() const { return static_cast<int64_t>(stepSamples_) * stepsPerBar_ * bars_; }
  int64_t BarSamples() const { return static_cast<int64_t>(stepSamples_) * stepsPerBar_; }
  const std::string& Error() const { return error_; }
  const std::vector<Event>& Events() const { return events_; }

  // Has to span the whole track. Call it before Pattern and PadChords: where no chord is found,
  // Pattern drops the note without an error.
  bool Chords(std::string_view text) {
    int steps = 0;
    const ScoreError e = ParseChords(text, stepsPerBar_, 0, chords_, steps);
    return Check("chords", e, steps, bars_);
  }

  // A line of absolute notes starting at `fromBar`.
  bool Melody(const char* what, const Voice& v, std::string_view text, int fromBar, int bars) {
    std::vector<ScoreNote> notes;
    int steps = 0;
    // Parsed with the line's first step as the offset, so `n.step` already counts from the start
    // of the track. Pattern and Drums parse from 0 and add the offset for each repeat.
    const ScoreError e = ParseMelody(text, stepsPerBar_, fromBar * stepsPerBar_, notes, steps);
    if (!Check(what, e, steps, bars)) return false;
    for (const ScoreNote& n : notes) Add(v, n.step, n.length, n.midi + v.transpose, n.velocity);
    return true;
  }

  // A chord-relative line, repeated to fill `bars` bars from `fromBar`; each
  // chord's root is taken in [lowMidi, lowMidi + 11].
  bool Pattern(const char* what, const Voice& v, std::string_view text, int fromBar, int bars, int lowMidi) {
    std::vector<ScoreNote> notes;
    int steps = 0;
    const ScoreError e = ParsePattern(text, stepsPerBar_, 0, notes, steps);
    if (!Check(what, e, steps, -1)) return false;
    // `steps` is the pattern's own length; Check has ruled out 0, which would keep this loop from
    // ending. A one-bar pattern of 16 steps goes round 8 times to fill 8 bars.
    for (int at = 0; at < bars * stepsPerBar_; at += steps) {
      for (const ScoreNote& n : notes) {
        const int step = fromBar * stepsPerBar_ + at + n.step;
        // Cuts the last repeat at the end of the range, which relies on the notes being in step
        // order. Only the onset is tested: a note that starts in time keeps its full length.
        if (step >= (fromBar + bars) * stepsPerBar_) break;
        const ScoreChord* chord = ChordAt(chords_, step);
        if (chord == nullptr) continue;
        // The second modulo makes a negative remainder positive. With `lowMidi` 40 and a root of 7
        // (G), -33 % 12 is -9, then 3, giving 43; the octave in which the root was stored does not
        // matter.
        const int root = lowMidi + ((chord->root - lowMidi) % 12 + 12) % 12;
        Add(v, step, n.length, root + DegreeOffset(n.midi, *chord) + v.transpose, n.velocity);
      }
    }
    return true;
  }

  // Every chord as a close voicing inside [lowMidi, lowMidi + 11]: each tone
  // moves as little as possible from chord to chord.
  void PadChords(const Voice& v, int fromBar, int bars, int lowMidi) {
    for (const ScoreChord& c : chords_) {
      // A chord belongs to the range by its onset and is not shortened at the end.
      if (c.step < fromBar * stepsPerBar_ || c.step >= (fromBar + bars) * stepsPerBar_) continue;
      for (int iv : c.intervals) {
        const int pc = (c.root + iv) % 12;
        // Folds each tone into the octave from `lowMidi`. From 55, C major becomes 55, 60, 64 and
        // A minor 57, 60, 64, so only one tone moves between them.
        const int midi = lowMidi + ((pc - lowMidi) % 12 + 12) % 12;
        Add(v, c.step, c.length, midi + v.transpose, 0.8f);
      }
    }
  }

  // A drum line, repeated to fill `bars` bars from `fromBar`.
  bool Drums(const char* what, const Voice& v, std::string_view text, int fromBar, int bars) {
    std::vector<ScoreNote> hits;
    int steps = 0;
    const ScoreError e = ParseDrums(text, stepsPerBar_, 0, hits, steps);
    if (!Check(what, e, steps, -1)) return false;
    for (int at = 0; at < bars * stepsPerBar_; at += steps) {
      for (const ScoreNote& h : hits) {
        const int step = fromBar * stepsPerBar_ + at + h.step;
        if (step >= (fromBar + bars) * stepsPerBar_) break;
        // Each hit gets the same pitch and a length of one step; the score decides only its place
        // and velocity.
        Add(v, step, 1, 60, h.velocity);
      }
    }
    return true;
  }

 private:
  // Catches a line that would drift against the others. With `bars` given the length must match
  // exactly: an eight-bar melody of 126 steps is refused, as 128 are expected. With -1, for
  // repeated lines, a length above zero will do.
  bool Check(const char* what, const ScoreError& e, int steps, int bars) {
    if (e) {
      error_ = track_ + " " + what + ": " + e.message;
      return false;
    }
    if (steps <= 0 || (bars >= 0 && steps != bars * stepsPerBar_)) {
      error_ = track_ + " " + what + ": spans " + std::to_string(steps) + " steps, expected " +
               std::to_string(std::max(bars, 1) * stepsPerBar_);
      return false;
    }
    return true;
  }

  // Draws from `rng_` in call order, so inserting or moving a line also changes the small
  // variations of the lines added after it.
  void Add(const Voice& v, int step, int length, int midi, float velocity) {
    // Downbeats a little stronger, and no two notes quite alike.
    const float accent = step % 4 == 0 ? 1.0f : (step % 2 == 0 ? 0.88f : 0.8f);
    const float human = static_cast<float>(rng_.Uniform(0.93, 1.07));
    // Only ever late, never early, so nothing starts before the loop does.
    const int64_t late = v.humanTiming ? Samples(rng_.Uniform(0.0, 0.0025)) : 0;
    Event e;
    e.start = static_cast<int64_t>(step) * stepSamples_ + late;
    e.instrument = v.instrument;
    e.hz = MidiToHz(midi);
    e.seconds = Seconds(static_cast<int64_t>(length) * stepSamples_);
    // The cap matters on strong beats: full velocity on a downbeat with a factor of 1.07 would
    // exceed the 0..1 that instruments accept.
    e.velocity = std::min(1.0f, velocity * accent * human);
    e.mod = v.mod;
    e.gain = v.gain;
    e.send = v.send;
    events_.push_back(e);
  }

  std::string track_;
  int stepSamples_;
  int stepsPerBar_;
  int bars_;
  Rng rng_;
  std::vector<ScoreChord> chords_;
  std::vector<Event> events_;
  std::string error_;
};

// Plays every event into a dry and a reverb bus. All of it is linear and
// time-invariant, which is what lets a loop be wrapped afterwards.
Buffer Mixdown(const std::vector<Event>& events, int64_t length, uint64_t seed) {
  // `length` includes the tail. Both buses have this size from the start and must keep it, since
  // the last loop reads them with one index.
  Buffer dry(static_cast<size_t>(length), 0.0f);
  Buffer send(static_cast<size_t>(length), 0.0f);
  Rng rng(seed);
  for (const Event& e : events) {
    // One generator is handed through the notes in turn, so the order of events can affect the
    // sound of those that draw from it.
    Buffer note = RenderNote(e.instrument, e.hz, e.seconds, e.velocity, e.mod, rng);
    // MixInto would grow a bus for a note running past the end, so the note is cut first; one
    // starting beyond the end becomes empty.
    if (e.start + static_cast<int64_t>(note.size()) > length) {
      note.resize(static_cast<size_t>(std::max<int64_t>(0, length - e.start)));
    }
    MixInto(dry, note, e.start, e.gain);
    // The send is taken after the gain: a bell at 0.22 with a send of 0.45 reaches the reverb at
    // 0.099.
    if (e.send > 0.0f) MixInto(send, note, e.start, e.gain * e.send);
  }
  Reverb room(1.0, 0.78, 0.35);
  OnePoleHighPass rumbleCut;
  rumbleCut.SetCutoff(30.0);
  for (size_t i = 0; i < dry.size(); ++i) {
    // The room runs on through the tail, where its echoes die away, and the high-pass comes after
    // the sum so that it also cleans the reverb's low end.
    dry[i] = rumbleCut.Process(dry[i] + 0.6f * room.Process(send[i]));
  }
  return dry;
}

// Instruments and their levels, shared by the tracks.
const Voice kMallet{Instrument::Mallet, 0.55f, 0.3f};
const Voice kBell{Instrument::Bell, 0.22f, 0.45f};
const Voice kPad{Instrument::Pad, 0.14f, 0.35f};
const Voice kBass{Instrument::Pluck, 0.5f, 0.0f};
// The final false on the drum voices turns off the random delay, so hits land exactly on the grid:
// step 4 of GAME is sample 23624.
const Voice kKick{Instrument::Kick, 0.6f, 0.0f, 0, 0.0f, false};
const Voice kSnare{Instrument::Snare, 0.28f, 0.15f, 0, 0.0f, false};
const Voice kHat{Instrument::Hat, 0.12f, 0.0f, 0, 0.0f, false};
const Voice kCrash{Instrument::Crash, 0.2f, 0.1f, 0, 0.0f, false};

// Must outlast the release of the last notes and the reverb. Whatever still sounds after these
// 110250 samples is cut, and would be missing from the loop's start.
constexpr double kLoopTail = 2.5;  // seconds rendered past a loop's end, then wrapped

// Cheerful underwater loop, C major, pentatonic melody, 40 bars (about
// 86 s) in five sections so a long evening does not hear the same bars over
// and over: verse, chorus, a bridge in half time, the verse again an octave
// up over a busier beat, and a sparse breather before the loop comes round.
bool Game(MusicTrack& out, std::string& error) {
  // 5906 samples a step: 112 BPM, and a bar is a whole number of samples.
  constexpr int kBars = 40;
  Arranger a("GAME", 5906, 16, kBars);
  const char* melody =
      "E5:2 G5:2 A5:2 G5:2 E5:4 C5:4 | r:2 A4:2 C5:2 E5:2 D5:4 C5:2 A4:2 |"
      "C5:2 D5:2 E5:2 G5:2 A5:4 G5:2 E5:2 | D5:4 G4:2 A4:2 D5:6 r:2 |"
      "E5:2 G5:2 A5:2 G5:2 E5:2 G5:2 C6:4 | A5:2 G5:2 E5:2 C5:2 E5:4 A4:4 |"
      "A4:2 C5:2 D5:2 C5:2 A4:4 C5:2 D5:2 | D5:4 E5:2 D5:2 G4:8 |";
  const char* chorus =
      "A5:4 G5:2 A5:2 C6:4 A5:4 | G5:4 D5:2 E5:2 G5:8 |"
      "E5:2 G5:2 E5:2 D5:2 E5:4 G5:4 | A5:6 G5:2 E5:4 C5:4 |"
      "C5:2 D5:2 E5:2 G5:2 A5:2 G5:2 A5:2 C6:2 | D6:4 C6:2 A5:2 G5:4 D5:4 |"
      "E5:2 D5:2 C5:2 D5:2 E5:4 G5:4 | D5:4 r:2 G4:2 A4:2 C5:2 D5:4 |";
  const char* bridge =
      "A5:6 G5:2 E5:8 | G5:6 E5:2 D5:8 | C5:4 D5:4 E5:4 G5:4 | A5:12 r:4 |"
      "C6:6 A5:2 G5:8 | A5:6 G5:2 E5:8 | D5:4 E5:4 G5:4 A5:4 | G5:8 r:8 |";
  // Four bars only; the "bubbles breather" pattern takes over for the last four.
  const char* breather = "r:16 | E6:4 D6:4 C6:8 | r:16 | A5:4 G5:4 D5:8 |";
  // Doubles the chorus mallet an octave lower and carries the bridge alone.
  Voice lead{Instrument::Lead, 0.2f, 0.3f, -12, 0.12f};
  Voice highMallet = kMallet;
  highMallet.transpose = 12;
  highMallet.gain = 0.35f;
  // The chain stops at the first line that fails, so the error names that line. Sections are eight
  // bars each, starting at bars 0, 8, 16, 24 and 32; the two numbers ending a melody or drum call
  // are first bar and bar count, and patterns add the lowest root.
  const bool ok =
      a.Chords("C | Am | F | G | C | Am | F | G | F | G | Em | Am | F | G | C | G |"
               "Am | Em | F | C | Am | Em | F | G |"
               "C | Am | F | G | C | Am | F | G | F | G | Em | Am | F | G | C | G |") &&
      // Verse, chorus.
      a.Melody("melody", kMallet, melody, 0, 8) && a.Melody("chorus", kMallet, chorus, 8, 8) &&
      a.Melody("chorus lead", lead, chorus, 8, 8) &&
      // The bridge: the lead alone, the mallet an octave up answering it.
      a.Melody("bridge lead", lead, bridge, 16, 8) &&
      a.Pattern("bridge mallet", kMallet, "r:4 5:2 r:2 8:2 r:6 |", 16, 8, 72) &&
      // The verse again, an octave up, doubled by the bells.
      a.Melody("melody high", highMallet, melody, 24, 8) && a.Melody("melody bells", kBell, melody, 24, 8) &&
      a.Melody("breather", kBell, breather, 32, 4) &&
      a.Pattern("bass", kBass, "R:4 r:2 R:2 5:4 8:2 5:2 |", 0, 8, 40) &&
      a.Pattern("bass chorus", kBass, "R:3 R:3 5:2 R:2 5:2 3:2 5:2 |", 8, 8, 40) &&
      a.Pattern("bass bridge", kBass, "R:8 5:8 |", 16, 8, 40) &&
      a.Pattern("bass verse 2", kBass, "R:2 r:2 R:2 5:2 8:2 r:2 5:2 3:2 |", 24, 8, 40) &&
      a.Pattern("bass breather", kBass, "R:8 r:8 |", 32, 8, 40) &&
      a.Pattern("bubbles", kBell, "r:6 5:2 r:6 8:2 |", 4, 4, 72) &&
      a.Pattern("bubbles chorus", kBell, "r:2 R:2 r:2 5:2 r:2 8:2 r:2 5:2 |", 8, 8, 72) &&
      a.Pattern("bubbles breather", kBell, "R:1 3:1 5:1 8:1 r:12 |", 36, 4, 84) &&
      a.Drums("kick", kKick, Repeat("x.......x.....o.", 7) + Repeat("x.......x.x.....", 1), 0, 8) &&
      a.Drums("kick chorus", kKick, Repeat("x.......x.....o.", 3) + Repeat("x.....x.x.x.....", 1), 8, 8) &&
      a.Drums("kick bridge", kKick, Repeat("x...............", 3) + Repeat("x.......x.......", 1), 16, 8) &&
      a.Drums("kick verse 2", kKick, Repeat("x.....o.x...x...", 3) + Repeat("x.....o.x.x.x.x.", 1), 24, 8) &&
      a.Drums("kick breather", kKick, "x............... | ................ |", 32, 8) &&
      a.Drums("snare", kSnare, Repeat("....x.......x...", 7) + Repeat("....x.......x.oo", 1), 0, 8) &&
      a.Drums("snare chorus", kSnare, Repeat("....x.......x...", 3) + Repeat("....x.......xoxo", 1), 8, 8) &&
      a.Drums("snare bridge", kSnare, Repeat("........x.......", 7) + Repeat("........x...oooo", 1), 16, 8) &&
      a.Drums("snare verse 2", kSnare, Repeat("....x..o....x...", 3) + Repeat("....x..o....xxoo", 1), 24, 8) &&
      a.Drums("hat", kHat, "..x...x...x...x. |", 0, 8) &&
      a.Drums("hat chorus", kHat, "o.x.o.x.o.x.o.xo |", 8, 8) &&
      a.Drums("hat bridge", kHat, "x.o.x.o.x.o.x.o. |", 16, 8) &&
      a.Drums("hat verse 2", kHat, "oxoxoxoxoxoxoxox |", 24, 8) &&
      a.Drums("hat breather", kHat, "..o...o...o...o. |", 32, 8) &&
      a.Drums("crash", kCrash, "x............... |", 8, 1) && a.Drums("crash 2", kCrash, "x............... |", 24, 1);
  if (!ok) {
    error = a.Error();
    return false;
  }
  // Comes last, so its random draws leave those of the other lines untouched.
  a.PadChords(kPad, 0, kBars, 55);
  out.samples = Mixdown(a.Events(), a.LengthSamples() + Samples(kLoopTail), SeedFromName("GAME"));
  // Has to get the same length that the tail was added to: 3890090 samples shrink back to 3779840,
  // exactly 40 bars.
  FoldLoop(out.samples, a.LengthSamples());
  out.loops = true;
  out.barSamples = a.BarSamples();
  out.bars = kBars;
  return true;
}

// Title music: playful and bouncy, F major, 12 bars.
bool Intro(MusicTrack& out, std::string& error) {
  // A bar is 81408 samples and the loop 976896, about 22.2 s.
  Arranger a("INTRO", 5088, 16, 12);  // 130 BPM
  const char* melody =
      "C5:1 r:1 A4:1 r:1 C5:1 r:1 F5:2 A5:2 G5:2 F5:2 r:2 | D5:2 F5:2 A5:2 F5:2 D5:4 r:2 C5:2 |"
      "D5:2 F5:2 G5:2 F5:2 D5:2 C5:2 D5:4 | C5:2 G4:2 A4:2 C5:2 G5:6 r:2 |"
      "C5:1 r:1 A4:1 r:1 C5:1 r:1 F5:2 A5:2 C6:2 A5:2 r:2 | D6:2 C6:2 A5:2 F5:2 A5:4 r:2 F5:2 |"
      "G5:2 F5:2 D5:2 F5:2 G5:2 A5:2 G5:4 | G5:4 r:2 C5:2 D5:2 F5:2 G5:4 |"
      "G5:2 A5:2 G5:2 D5:2 G5:4 F5:4 | G5:2 A5:2 C6:2 A5:2 G5:4 C5:4 |"
      "A5:2 G5:2 F5:2 D5:2 C5:4 F5:4 | G4:2 A4:2 C5:2 r:2 G4:2 A4:2 C5:2 r:2 |";
  const Voice pad{Instrument::Pad, 0.1f, 0.35f};
  const bool ok =
      a.Chords("F | Dm | Bb | C | F | Dm | Bb | C | Gm | C | F | C |") &&
      a.Melody("melody", kMallet, melody, 0, 12) &&
      a.Pattern("bass", kBass, "R:2 r:2 5:2 r:2 R:2 r:2 5:2 8:2 |", 0, 12, 40) &&
      a.Pattern("bubbles", kBell, "R:1 r:1 3:1 r:1 5:1 r:3 8:1 r:1 5:1 r:5 |", 4, 8, 72) &&
      a.Drums("kick", kKick, Repeat("x.......x.......", 11) + Repeat("x.......x...x.x.", 1), 0, 12) &&
      a.Drums("snare", kSnare, "....o.......o... |", 4, 8) &&
      a.Drums("hat", kHat, "..x...x...x...x. |", 0, 12);
  if (!ok) {
    error = a.Error();
    return false;
  }
  a.PadChords(pad, 0, 12, 55);
  out.samples = Mixdown(a.Events(), a.LengthSamples() + Samples(kLoopTail), SeedFromName("INTRO"));
  FoldLoop(out.samples, a.LengthSamples());
  out.loops = true;
  out.barSamples = a.BarSamples();
  out.bars = 12;
  return true;
}

// "Wah, wah, wah, waaah": a sagging chromatic line over a falling bass that
// lands on A minor, the last note wobbling.
bool Lose(MusicTrack& out, std::string& error) {
  Arranger a("LOSE", 6014, 22, 1);  // about 110 BPM; the jingle is one 22-step phrase
  const Voice wah{Instrument::Lead, 0.55f, 0.3f, 0, 0.12f};
  // Vibrato is set per voice, so the last note has its own, with five times the depth of `wah`.
  const Voice waah{Instrument::Lead, 0.55f, 0.3f, 0, 0.6f};
  const Voice mallet{Instrument::Mallet, 0.22f, 0.3f, 12};
  // Rests pad each line to the full 22 steps that Check demands. The bass uses absolute notes
  // because the first 12 steps have no chord, and Pattern would stay silent there.
  const bool ok = a.Chords("r:12 Am:10") && a.Melody("wah", wah, "G4:4 F#4:4 F4:4 r:10", 0, 1) &&
                  a.Melody("waah", waah, "r:12 E4:10", 0, 1) &&
                  a.Melody("mallet", mallet, "G4:4 F#4:4 F4:4 E4:10", 0, 1) &&
                  a.Melody("bass", kBass, "C3:4 B2:4 Bb2:4 A2:10", 0, 1);
  if (!ok) {
    error = a.Error();
    return false;
  }
  a.PadChords(kPad, 0, 1, 55);
  // A jingle is not folded: the 0.6 s of ringing stays after the 132308 written samples, about 3.6
  // s in all.
  out.samples = Mixdown(a.Events(), a.LengthSamples() + Samples(0.6), SeedFromName("LOSE"));
  out.loops = false;
  out.barSamples = a.BarSamples();
  out.bars = 1;
  return true;
}

// A short fanfare up to a high C, a drum roll and a sparkle on the last chord.
bool Win(MusicTrack& out, std::string& error) {
  Arranger a("WIN", 5512, 26, 1);  // 120 BPM
  const Voice brass{Instrument::Brass, 0.45f, 0.3f};
  const Voice mallet{Instrument::Mallet, 0.3f, 0.3f};
  const Voice sparkle{Instrument::Bell, 0.25f, 0.5f};
  const char* fanfare = "C5:2 E5:2 G5:2 C6:4 A5:2 B5:2 C6:12";
  // The parts meet at step 14: the last C chord, the fanfare's long C6, the crash and the sparkle
  // start there, right after the snare roll on steps 10 to 13.
  const bool ok = a.Chords("C:6 F:4 G:4 C:12") && a.Melody("fanfare", brass, fanfare, 0, 1) &&
                  a.Melody("fanfare mallet", mallet, fanfare, 0, 1) &&
                  a.Melody("sparkle", sparkle, "r:14 C6:1 E6:1 G6:1 C7:1 E7:1 G7:1 C8:6", 0, 1) &&
                  a.Melody("bass", kBass, "C3:6 F2:4 G2:4 C3:12", 0, 1) &&
                  a.Drums("kick", kKick, "x.....x...x...x...........", 0, 1) &&
                  a.Drums("snare", kSnare, "..........xoxo............", 0, 1) &&
                  a.Drums("crash", kCrash, "..............x...........", 0, 1);
  if (!ok) {
    error = a.Error();
    return false;
  }
  a.PadChords(kPad, 0, 1, 55);
  out.samples = Mixdown(a.Events(), a.LengthSamples() + Samples(0.9), SeedFromName("WIN"));
  out.loops = false;
  out.barSamples = a.BarSamples();
  out.bars = 1;
  return true;
}

// Each name needs its branch in RenderMusic, which otherwise reports it as unknown.
constexpr std::array<std::string_view, 4> kNames = {"GAME", "INTRO", "LOSE", "WIN"};

}  // namespace

std::span<const std::string_view> MusicNames() { return kNames; }

// Adds whatever sounds after the loop's end onto its beginning, as if the previous round were
// still ringing, so the seam is not heard. The result is exactly `loopSamples` long; a shorter
// buffer is padded with silence.
void FoldLoop(Buffer& b, int64_t loopSamples) {
  const size_t loop = static_cast<size_t>(std::max<int64_t>(loopSamples, 0));
  if (b.size() < loop) b.resize(loop, 0.0f);
  // The modulo lets a tail longer than the loop wrap several times: with a loop of 4, samples 4
  // and 8 both land on 0. The minimum of 1 avoids dividing by zero for an empty loop.
  for (size_t i = loop; i < b.size(); ++i) b[(i - loop) % std::max<size_t>(loop, 1)] += b[i];
  b.resize(loop);
}

// Clears `out` first, so after a failure it holds an empty track and not an earlier one.
bool RenderMusic(std::string_view name, MusicTrack& out, std::string& error) {
  out = MusicTrack{};
  if (name == "GAME") return Game(out, error);
  if (name == "INTRO") return Intro(out, error);
  if (name == "LOSE") return Lose(out, error);
  if (name == "WIN") return Win(out, error);
  error = "no music named '" + std::string(name) + "'";
  return false;
}

}  // namespace sfx
