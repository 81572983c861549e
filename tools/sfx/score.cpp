/*
 * Parses the text notation for melodies, chords, drums and chord-relative patterns into lists of
 * steps. The four Parse functions share LineReader, which splits the text, counts steps and checks
 * bar lines, and each supplies a callback that interprets one token and returns its length.
 * Positions are in steps, shifted by startStep, and turning them into time is left to the caller.
 * ChordAt and DegreeOffset then resolve pattern degrees against the parsed chords.
 */
#include "tools/sfx/score.h"

#include <cctype>
#include <charconv>

namespace sfx {

namespace {

// Splits a line into tokens and bar lines, keeping count of steps so every
// bar line can be checked against the bar length.
class LineReader {
 public:
  // Keeps a view and not a copy, so the text must outlive the reader.
  LineReader(std::string_view text, int stepsPerBar) : text_(text), stepsPerBar_(stepsPerBar) {}

  // Calls onToken(token) for every token; it returns the token's length in
  // steps, or -1 with `error` set.
  template <class F>
  ScoreError Run(F&& onToken, int& steps) {
    // Counts from the start of this text, without startStep. After an error it holds the steps
    // read so far.
    steps = 0;
    size_t i = 0;
    int barStart = 0;
    int bar = 1;
    while (i < text_.size()) {
      const char c = text_[i];
      // The cast matters because isspace is undefined for negative char values.
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      if (c == '|') {
        // Checks the bar just closed, so two bar lines in a row fail with 0 steps. Steps after the
        // last bar line are not checked here; the caller has to compare the total.
        if (steps - barStart != stepsPerBar_) {
          return {"bar " + std::to_string(bar) + " has " + std::to_string(steps - barStart) +
                  " steps, expected " + std::to_string(stepsPerBar_)};
        }
        barStart = steps;
        ++bar;
        ++i;
        continue;
      }
      size_t end = i;
      while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end])) &&
             text_[end] != '|') {
        ++end;
      }
      std::string error;
      // The callback gets the token's first step. It may already have appended earlier tokens to
      // the output when a later one fails, so callers should discard the list on error.
      const int len = onToken(text_.substr(i, end - i), steps, error);
      if (len < 0) return {error + " in bar " + std::to_string(bar)};
      steps += len;
      i = end;
    }
    return {};
  }

 private:
  std::string_view text_;
  int stepsPerBar_;
};

// "X:n" -> name X and length n (defaultLength when there is no ":n").
bool SplitLength(std::string_view token, int defaultLength, std::string_view& name, int& length,
                 std::string& error) {
  // Without a colon, find returns npos and substr takes the whole token as the name.
  const size_t colon = token.find(':');
  name = token.substr(0, colon);
  length = defaultLength;
  if (colon != std::string_view::npos) {
    const std::string_view num = token.substr(colon + 1);
    auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), length);
    // All digits must be used, so "E5:4x" is refused, as are "E5:" and lengths of zero or less.
    if (ec != std::errc() || ptr != num.data() + num.size() || length <= 0) {
      error = "bad length in '" + std::string(token) + "'";
      return false;
    }
  }
  if (name.empty()) {
    error = "empty token '" + std::string(token) + "'";
    return false;
  }
  return true;
}

// Accepts either case, so 'b' in first place is the note B. It means flat only after a letter.
int PitchClass(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
  }
}

// Reads the letter and accidental; returns the characters used, 0 if none.
size_t ReadRoot(std::string_view s, int& pc) {
  if (s.empty()) return 0;
  pc = PitchClass(s[0]);
  if (pc < 0) return 0;
  size_t used = 1;
  if (used < s.size() && (s[used] == '#' || s[used] == 'b')) {
    pc += s[used] == '#' ? 1 : -1;
    ++used;
  }
  // Wraps the ends of the octave: Cb gives -1 and becomes 11, B# gives 12 and becomes 0.
  pc = (pc + 12) % 12;
  return used;
}

}  // namespace

bool ParseNoteName(std::string_view name, int& midi) {
  int pc = 0;
  const size_t used = ReadRoot(name, pc);
  // Something must follow the root, so a name without an octave is refused.
  if (used == 0 || used >= name.size()) return false;
  // The accidental is applied to the written letter, so Cb4 is B3 and B#3 is C4.
  const int letter = PitchClass(name[0]);
  int shift = 0;
  if (used == 2) shift = name[1] == '#' ? 1 : -1;
  int octave = 0;
  const std::string_view num = name.substr(used);
  auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), octave);
  if (ec != std::errc() || ptr != num.data() + num.size() || octave < 0 || octave > 9) return false;
  // C4 is 12 * 5 = 60, and Bb2 is 36 + 11 - 1 = 46.
  midi = 12 * (octave + 1) + letter + shift;
  // G9 is 127, the highest note that fits. midi has been written even when this returns false.
  return midi >= 0 && midi <= 127;
}

bool ParseChordSymbol(std::string_view symbol, int& root, std::vector<int>& intervals) {
  const size_t used = ReadRoot(symbol, root);
  if (used == 0) return false;
  const std::string_view q = symbol.substr(used);
  // The order is root, third, fifth, seventh, and DegreeOffset picks tones by that position. A
  // sus4 chord has its fourth in the place of the third.
  if (q.empty()) intervals = {0, 4, 7};
  else if (q == "m") intervals = {0, 3, 7};
  else if (q == "7") intervals = {0, 4, 7, 10};
  else if (q == "m7") intervals = {0, 3, 7, 10};
  else if (q == "maj7") intervals = {0, 4, 7, 11};
  else if (q == "sus4") intervals = {0, 5, 7};
  else if (q == "dim") intervals = {0, 3, 6};
  else return false;
  return true;
}

ScoreError ParseMelody(std::string_view text, int stepsPerBar, int startStep,
                       std::vector<ScoreNote>& out, int& steps) {
  int lastLength = 4;
  LineReader reader(text, stepsPerBar);
  return reader.Run(
      [&](std::string_view token, int at, std::string& error) {
        std::string_view name;
        int length = 0;
        if (!SplitLength(token, lastLength, name, length, error)) return -1;
        // Stored before the rest check, so a rest passes on its length too: in "r:2 E5" the note
        // lasts 2 steps.
        lastLength = length;
        if (name == "r") return length;
        int midi = 0;
        if (!ParseNoteName(name, midi)) {
          error = "unknown note '" + std::string(name) + "'";
          return -1;
        }
        out.push_back({startStep + at, length, midi, 1.0f});
        return length;
      },
      steps);
}

ScoreError ParseChords(std::string_view text, int stepsPerBar, int startStep,
                       std::vector<ScoreChord>& out, int& steps) {
  LineReader reader(text, stepsPerBar);
  return reader.Run(
      [&](std::string_view token, int at, std::string& error) {
        std::string_view name;
        int length = 0;
        // A chord without a length lasts one bar, whatever the length of the chord before it, so
        // "C | Am |" is two full bars.
        if (!SplitLength(token, stepsPerBar, name, length, error)) return -1;
        if (name == "r") return length;
        ScoreChord chord;
        if (!ParseChordSymbol(name, chord.root, chord.intervals)) {
          error = "unknown chord '" + std::string(name) + "'";
          return -1;
        }
        chord.step = startStep + at;
        chord.length = length;
        out.push_back(std::move(chord));
        return length;
      },
      steps);
}

ScoreError ParseDrums(std::string_view text, int stepsPerBar, int startStep,
                      std::vector<ScoreNote>& out, int& steps) {
  LineReader reader(text, stepsPerBar);
  return reader.Run(
      [&](std::string_view token, int at, std::string& error) {
        // Each character is one step, so a token may span any number of steps, and spaces only
        // group them. An 'o' is a soft hit at 0.55.
        for (size_t i = 0; i < token.size(); ++i) {
          const char c = token[i];
          if (c == 'x' || c == 'o') {
            out.push_back({startStep + at + static_cast<int>(i), 1, 0, c == 'x' ? 1.0f : 0.55f});
          } else if (c != '.') {
            error = std::string("unknown drum step '") + c + "'";
            return -1;
          }
        }
        return static_cast<int>(token.size());
      },
      steps);
}

ScoreError ParsePattern(std::string_view text, int stepsPerBar, int startStep,
                        std::vector<ScoreNote>& out, int& steps) {
  int lastLength = 4;
  LineReader reader(text, stepsPerBar);
  return reader.Run(
      [&](std::string_view token, int at, std::string& error) {
        std::string_view name;
        int length = 0;
        if (!SplitLength(token, lastLength, name, length, error)) return -1;
        lastLength = length;
        if (name == "r") return length;
        int degree = 0;
        if (name == "R") degree = 1;
        else if (name == "3") degree = 3;
        else if (name == "5") degree = 5;
        else if (name == "7") degree = 7;
        else if (name == "8") degree = 8;
        else {
          error = "unknown degree '" + std::string(name) + "'";
          return -1;
        }
        // The pitch field holds a chord degree here and not a MIDI note; it has to go through
        // DegreeOffset before it can be played.
        out.push_back({startStep + at, length, degree, 1.0f});
        return length;
      },
      steps);
}

// Returns null in a gap or past the last chord. The pointer refers into the vector, so it is only
// good until that changes.
const ScoreChord* ChordAt(const std::vector<ScoreChord>& chords, int step) {
  for (const ScoreChord& c : chords) {
    // The end step is excluded, so where two chords meet the new one applies.
    if (step >= c.step && step < c.step + c.length) return &c;
  }
  return nullptr;
}

int DegreeOffset(int degree, const ScoreChord& chord) {
  const std::vector<int>& iv = chord.intervals;
  switch (degree) {
    case 3: return iv.size() > 1 ? iv[1] : 4;
    case 5: return iv.size() > 2 ? iv[2] : 7;
    // A triad has no seventh, so 10 semitones, a minor seventh, stands in.
    case 7: return iv.size() > 3 ? iv[3] : 10;
    case 8: return 12;
    default: return 0;
  }
}

}  // namespace sfx
