// The building blocks every clip is made of: oscillators, envelopes, filters,
// a soft limiter and a small reverb. Everything works on mono float buffers at
// kSampleRate and is deterministic: no clocks, no std:: random distributions
// (their output differs between standard libraries), only the seeded Rng.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sfx {

inline constexpr int kSampleRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

using Buffer = std::vector<float>;

// Seconds to a whole number of samples (rounded to nearest).
int64_t Samples(double seconds);
double Seconds(int64_t samples);
double MidiToHz(double midi);
double DbToGain(double db);
double GainToDb(double gain);

// splitmix64: tiny, fast and the same on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  double Uniform();                       // [0, 1)
  double Uniform(double lo, double hi);   // [lo, hi)
  float Bipolar();                        // white noise in [-1, 1)

 private:
  uint64_t state_;
};

// A stable seed per clip, so a clip's sound does not depend on render order.
uint64_t SeedFromName(std::string_view name);

// sin(2 pi phase), from a table.
float SineOfPhase(double phase);

// Phase-accumulating oscillator; the frequency may change on every sample,
// which is how sweeps and vibrato are done. Saw and square are band-limited
// with polyBLEP so high notes do not alias into harshness.
class Osc {
 public:
  explicit Osc(double phase = 0.0) : phase_(phase) {}
  float Sine(double hz);
  float Triangle(double hz);
  float Saw(double hz);
  float Square(double hz, double pulseWidth = 0.5);

 private:
  double Step(double hz);  // returns the phase of this sample, then advances
  double phase_;
  double inc_ = 0.0;
};

// Attack-decay-sustain-release, linear attack and exponential-looking decay
// and release (cubic ease, which reaches zero exactly, unlike a true exp).
struct Adsr {
  double attack = 0.005;
  double decay = 0.1;
  double sustain = 0.7;
  double release = 0.2;
  // t: seconds since note on; gate: seconds the note is held.
  double Level(double t, double gate) const;
  double Length(double gate) const { return gate + release; }
};

double ExpDecay(double t, double tau);

// exp(-t / tau) sample by sample, by repeated multiplication: the same curve
// as ExpDecay without an exp() per sample.
class Decay {
 public:
  explicit Decay(double tau);
  double Next() {
    const double v = level_;
    level_ *= factor_;
    return v;
  }

 private:
  double factor_;
  double level_ = 1.0;
};
// Exponential glide from `from` to `to` over `time` seconds, then holds `to`.
double Sweep(double from, double to, double t, double time);
// Half-cosine ramp 0..1 for x in [0, 1].
double Ease(double x);

class OnePoleLowPass {
 public:
  void SetCutoff(double hz);
  float Process(float x);

 private:
  float a_ = 1.0f;
  float z_ = 0.0f;
};

class OnePoleHighPass {
 public:
  void SetCutoff(double hz);
  float Process(float x);

 private:
  OnePoleLowPass low_;
};

// Topology-preserving state-variable filter (Simper). Stable under fast
// cutoff modulation, which the formant glides and filter sweeps rely on.
class Svf {
 public:
  struct Out {
    float low;
    float band;  // normalised: unity gain at the centre frequency
    float high;
  };
  void Set(double hz, double q);
  Out Process(float x);

 private:
  float g_ = 0.0f, k_ = 1.0f, a1_ = 0.0f, a2_ = 0.0f, a3_ = 0.0f;
  float ic1_ = 0.0f, ic2_ = 0.0f;
};

// Memoryless soft knee: linear below `threshold`, then bends smoothly towards
// `ceiling`, which it never reaches. Being memoryless keeps a looped track
// seamless after limiting.
float SoftLimit(float x, float threshold, float ceiling);

// A short, bright room: four damped combs and two all-passes (Schroeder /
// Freeverb layout). Returns the wet signal only.
class Reverb {
 public:
  Reverb(double size, double feedback, double damping);
  float Process(float x);

 private:
  struct Comb {
    std::vector<float> line;
    size_t pos = 0;
    float store = 0.0f;
  };
  struct AllPass {
    std::vector<float> line;
    size_t pos = 0;
  };
  std::vector<Comb> combs_;
  std::vector<AllPass> allpasses_;
  float feedback_;
  float damping_;
};

// dst[offset + i] += gain * src[i], growing dst when needed.
void MixInto(Buffer& dst, const Buffer& src, int64_t offset, float gain = 1.0f);

struct Level {
  double peak = 0.0;  // largest |x|
  double rms = 0.0;
  double mean = 0.0;
};
Level Measure(const Buffer& b);

}  // namespace sfx
