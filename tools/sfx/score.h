// The little text notation the music is written in. Time is counted in steps
// (sixteenth notes); a '|' marks a bar line and is checked, so a bar that is a
// step short is an error instead of a track that drifts out of time.
//
//   melody  "E5:2 G5:2 r:4 C#6:8 |"      note (or r for rest) : length in steps
//   chords  "C Am:8 G7:8 | F"             chord symbol : length (default one bar)
//   pattern "R:4 r:2 5:2 8:4 3:4 |"       chord degree: R 3 5 7 8, against the chord below
//   drums   "x...o...x.x.o... |"          one character a step: x hit, o soft, . rest
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sfx {

struct ScoreNote {
  int step = 0;
  int length = 0;
  int midi = 0;           // melody: MIDI note; pattern: the degree (1 for R, 3, 5, 7, 8)
  float velocity = 1.0f;  // drums: 1 for x, 0.55 for o
};

struct ScoreChord {
  int step = 0;
  int length = 0;
  int root = 0;  // pitch class, C = 0
  std::vector<int> intervals;  // semitones above the root, root included
};

struct ScoreError {
  std::string message;  // empty when the text parsed
  explicit operator bool() const { return !message.empty(); }
};

// Each parser appends to `out` (steps counted from `startStep`) and returns the
// number of steps the line spans through `steps`.
ScoreError ParseMelody(std::string_view text, int stepsPerBar, int startStep,
                       std::vector<ScoreNote>& out, int& steps);
ScoreError ParseChords(std::string_view text, int stepsPerBar, int startStep,
                       std::vector<ScoreChord>& out, int& steps);
ScoreError ParseDrums(std::string_view text, int stepsPerBar, int startStep,
                      std::vector<ScoreNote>& out, int& steps);
// Degrees become semitones against whatever chord sounds at each step.
ScoreError ParsePattern(std::string_view text, int stepsPerBar, int startStep,
                        std::vector<ScoreNote>& out, int& steps);

// "C#5" -> 73; false if it is not a note name with an octave.
bool ParseNoteName(std::string_view name, int& midi);
// "Am", "G7", "Bbmaj7" -> root pitch class and intervals.
bool ParseChordSymbol(std::string_view symbol, int& root, std::vector<int>& intervals);

// The chord sounding at `step`, or nullptr.
const ScoreChord* ChordAt(const std::vector<ScoreChord>& chords, int step);
// Semitone offset of a pattern degree against a chord (the chord's own third,
// fifth and seventh, so "3" is minor over Am and major over C).
int DegreeOffset(int degree, const ScoreChord& chord);

}  // namespace sfx
