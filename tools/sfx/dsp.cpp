/*
 * Provides the sample-level arithmetic for building sounds: unit conversions, seeded noise,
 * oscillators, envelopes, filters, a limiter and a reverb. Oscillators, filters and the reverb
 * carry state between calls, so an instance serves one signal and is called once per sample, in
 * order. Filter setters change coefficients but leave that state alone, so a cutoff can move while
 * sound is running. SoftLimit and the time-based envelope functions depend only on their arguments
 * and parameters.
 */
#include "tools/sfx/dsp.h"

#include <algorithm>
#include <cmath>

namespace sfx {

int64_t Samples(double seconds) { return static_cast<int64_t>(std::llround(seconds * kSampleRate)); }
double Seconds(int64_t samples) { return static_cast<double>(samples) / kSampleRate; }
// Note 69 is 440 Hz and 12 notes double the frequency, so note 81 gives 880 Hz.
double MidiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }
double DbToGain(double db) { return std::pow(10.0, db / 20.0); }
// Zero gain has no finite logarithm, so -200 stands for silence.
double GainToDb(double gain) { return gain > 0.0 ? 20.0 * std::log10(gain) : -200.0; }

uint64_t Rng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits fill a double's mantissa exactly; the largest result is 1 - 2^-53, so 1.0 is
// never returned.
double Rng::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
double Rng::Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
float Rng::Bipolar() { return static_cast<float>(2.0 * Uniform() - 1.0); }

uint64_t SeedFromName(std::string_view name) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  // Read as unsigned char so that bytes above 127 hash alike whether plain char is signed or not.
  for (unsigned char c : name) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

namespace {

// The polyBLEP residual that smooths a unit step at phase 0.
double PolyBlep(double t, double dt) {
  if (dt <= 0.0) return 0.0;
  // Just after the step the residual climbs from -1 to 0, and just before it from 0 to 1. With dt
  // = 0.1, t = 0.05 gives -0.25 and t = 0.95 gives 0.25.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

double Osc::Step(double hz) {
  const double p = phase_;
  // Kept in inc_ because Saw and Square need the same step to size their PolyBlep correction. The
  // upper limit is half the sample rate.
  inc_ = std::clamp(hz / kSampleRate, 0.0, 0.5);
  phase_ += inc_;
  if (phase_ >= 1.0) phase_ -= std::floor(phase_);
  return p;
}

// One period in a table, read with linear interpolation: the error (below
// 3e-7) is far under one 16-bit step, and it is several times faster than
// std::sin, which dominated the render time.
float SineOfPhase(double phase) {
  constexpr int kSize = 4096;
  static const std::vector<float> table = [] {
    // The extra entry lets the interpolation read table[i + 1] in the last interval.
    std::vector<float> t(kSize + 1);
    for (int i = 0; i <= kSize; ++i) t[i] = static_cast<float>(std::sin(kTwoPi * i / kSize));
    return t;
  }();
  phase -= std::floor(phase);
  const double x = phase * kSize;
  // A tiny negative phase can round to exactly 1.0 after wrapping; the limit then gives i = 4095
  // and f = 1, which reads the last entry.
  const int i = std::min(static_cast<int>(x), kSize - 1);
  const float f = static_cast<float>(x - i);
  return table[i] + f * (table[i + 1] - table[i]);
}

float Osc::Sine(double hz) { return SineOfPhase(Step(hz)); }

float Osc::Triangle(double hz) {
  // Shifted so it starts at zero and rises, like the sine.
  double p = Step(hz) + 0.75;
  p -= std::floor(p);
  // Phases 0, 0.25, 0.5 and 0.75 give 0, 1, 0 and -1.
  return static_cast<float>(4.0 * std::abs(p - 0.5) - 1.0);
}

float Osc::Saw(double hz) {
  const double p = Step(hz);
  // The saw drops at the wrap, so the residual is subtracted; at p = 0 the result is 0, midway
  // through the jump.
  return static_cast<float>(2.0 * p - 1.0 - PolyBlep(p, inc_));
}

float Osc::Square(double hz, double pulseWidth) {
  const double p = Step(hz);
  double v = p < pulseWidth ? 1.0 : -1.0;
  v += PolyBlep(p, inc_);
  // q is the phase counted from the falling edge: with pulseWidth 0.25, p = 0.3 gives q = 0.05.
  // The rise at phase 0 adds its residual and the fall subtracts one.
  double q = p + 1.0 - pulseWidth;
  q -= std::floor(q);
  v -= PolyBlep(q, inc_);
  return static_cast<float>(v);
}

double Adsr::Level(double t, double gate) const {
  auto held = [this](double u) {
    if (u < 0.0) return 0.0;
    if (u < attack) return u / attack;
    u -= attack;
    if (u < decay) {
      const double r = 1.0 - u / decay;
      return sustain + (1.0 - sustain) * r * r * r;
    }
    return sustain;
  };
  if (t < gate) return held(t);
  const double u = t - gate;
  if (u >= release) return 0.0;
  const double r = 1.0 - u / release;
  // Release starts from the level reached at the gate, so a note let go during its attack does not
  // jump. Halfway through the release an eighth of that level is left.
  return held(gate) * r * r * r;
}

double ExpDecay(double t, double tau) { return t <= 0.0 ? 1.0 : std::exp(-t / tau); }

Decay::Decay(double tau) : factor_(std::exp(-1.0 / (std::max(tau, 1e-6) * kSampleRate))) {}

double Sweep(double from, double to, double t, double time) {
  if (t <= 0.0) return from;
  if (t >= time) return to;
  // Equal times give equal ratios: from 100 to 400, the halfway value is 200. Both ends must be
  // nonzero and of the same sign.
  return from * std::pow(to / from, t / time);
}

double Ease(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return 0.5 - 0.5 * std::cos(kPi * x);
}

void OnePoleLowPass::SetCutoff(double hz) {
  hz = std::clamp(hz, 1.0, 0.45 * kSampleRate);
  a_ = static_cast<float>(1.0 - std::exp(-kTwoPi * hz / kSampleRate));
}

float OnePoleLowPass::Process(float x) {
  z_ += a_ * (x - z_);
  return z_;
}

void OnePoleHighPass::SetCutoff(double hz) { low_.SetCutoff(hz); }
float OnePoleHighPass::Process(float x) { return x - low_.Process(x); }

void Svf::Set(double hz, double q) {
  // The upper limit keeps the tangent's argument below pi/2, where it would blow up.
  hz = std::clamp(hz, 10.0, 0.45 * kSampleRate);
  const double g = std::tan(kPi * hz / kSampleRate);
  const double k = 1.0 / std::max(q, 0.05);
  const double a1 = 1.0 / (1.0 + g * (g + k));
  g_ = static_cast<float>(g);
  k_ = static_cast<float>(k);
  a1_ = static_cast<float>(a1);
  a2_ = static_cast<float>(g * a1);
  a3_ = static_cast<float>(g * g * a1);
}

Svf::Out Svf::Process(float x) {
  const float v3 = x - ic2_;
  const float v1 = a1_ * ic1_ + a2_ * v3;
  const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
  // Each integrator state moves to twice the new output minus its old value, so v1 and v2 must be
  // computed before either is overwritten. The three returned outputs add up to x, apart from
  // rounding.
  ic1_ = 2.0f * v1 - ic1_;
  ic2_ = 2.0f * v2 - ic2_;
  return {v2, k_ * v1, x - k_ * v1 - v2};
}

float SoftLimit(float x, float threshold, float ceiling) {
  const float a = std::abs(x);
  if (a <= threshold) return x;
  // Must be positive, so the ceiling has to lie above the threshold. With 0.5 and 0.9, an input of
  // 0.9 gives about 0.80.
  const float room = ceiling - threshold;
  const float y = threshold + room * std::tanh((a - threshold) / room);
  return x < 0.0f ? -y : y;
}

Reverb::Reverb(double size, double feedback, double damping)
    : feedback_(static_cast<float>(feedback)), damping_(static_cast<float>(damping)) {
  for (int len : {1116, 1188, 1277, 1356}) {
    Comb c;
    // Length scales with size, so 1116 at 0.6 becomes 669 samples. The minimum of 8 keeps the line
    // from being empty, which Process relies on when it indexes it.
    c.line.assign(static_cast<size_t>(std::max(8.0, len * size)), 0.0f);
    combs_.push_back(std::move(c));
  }
  for (int len : {556, 441}) {
    AllPass a;
    a.line.assign(static_cast<size_t>(std::max(8.0, len * size)), 0.0f);
    allpasses_.push_back(std::move(a));
  }
}

float Reverb::Process(float x) {
  float out = 0.0f;
  for (Comb& c : combs_) {
    // Read before the slot is overwritten, so the delay is the full line length. The low-passed
    // store is what feeds back, making high frequencies die away sooner.
    const float y = c.line[c.pos];
    c.store = y * (1.0f - damping_) + c.store * damping_;
    c.line[c.pos] = x + c.store * feedback_;
    if (++c.pos == c.line.size()) c.pos = 0;
    out += y;
  }
  out *= 0.25f;
  for (AllPass& a : allpasses_) {
    const float b = a.line[a.pos];
    a.line[a.pos] = out + b * 0.5f;
    if (++a.pos == a.line.size()) a.pos = 0;
    out = b - out;
  }
  return out;
}

void MixInto(Buffer& dst, const Buffer& src, int64_t offset, float gain) {
  // A negative offset moves the whole source to the start instead of cutting off its beginning.
  if (offset < 0) offset = 0;
  const size_t need = static_cast<size_t>(offset) + src.size();
  if (dst.size() < need) dst.resize(need, 0.0f);
  // Taken after the resize, which may move the storage.
  float* d = dst.data() + offset;
  for (size_t i = 0; i < src.size(); ++i) d[i] += gain * src[i];
}

Level Measure(const Buffer& b) {
  Level l;
  if (b.empty()) return l;
  double sum = 0.0, sq = 0.0;
  for (float x : b) {
    l.peak = std::max(l.peak, static_cast<double>(std::abs(x)));
    sum += x;
    sq += static_cast<double>(x) * x;
  }
  l.mean = sum / static_cast<double>(b.size());
  // The mean is not subtracted, so any DC offset counts towards the RMS.
  l.rms = std::sqrt(sq / static_cast<double>(b.size()));
  return l;
}

}  // namespace sfx
