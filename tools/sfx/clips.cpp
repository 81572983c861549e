#include "tools/sfx/clips.h"

#include <algorithm>
#include <cmath>

#include "tools/sfx/effects.h"
#include "tools/sfx/music.h"

namespace sfx {

namespace {

constexpr double kFullScale = 32768.0;

// Half-cosine fades at both ends; returns the window so the caller can take
// out the DC the fades leave behind without disturbing the ends.
std::vector<float> FadeWindow(size_t n, double fadeIn, double fadeOut) {
  std::vector<float> w(n, 1.0f);
  const size_t in = std::min(n, static_cast<size_t>(Samples(fadeIn)));
  const size_t out = std::min(n, static_cast<size_t>(Samples(fadeOut)));
  // Ease(0) is 0, so the first and last samples become exactly zero. In a buffer shorter than both
  // fades together the two ramps overlap and multiply.
  for (size_t i = 0; i < in; ++i) w[i] *= static_cast<float>(Ease(static_cast<double>(i) / in));
  for (size_t i = 0; i < out; ++i) w[n - 1 - i] *= static_cast<float>(Ease(static_cast<double>(i) / out));
  return w;
}

void RemoveMean(Buffer& b) {
  const double mean = Measure(b).mean;
  for (float& x : b) x -= static_cast<float>(mean);
}

// Subtracts the mean in the shape of the window: the result has zero mean and
// is still exactly zero wherever the window is.
void RemoveMeanShaped(Buffer& b, const std::vector<float>& w) {
  double sum = 0.0, wsum = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    sum += b[i];
    wsum += w[i];
  }
  // Subtracting c * w[i] removes c * wsum in total, which equals sum. The guard covers a window
  // that is zero throughout, such as one faded sample.
  const double c = wsum > 0.0 ? sum / wsum : 0.0;
  for (size_t i = 0; i < b.size(); ++i) b[i] -= static_cast<float>(c * w[i]);
}

void FadeZeroMean(Buffer& b, const std::vector<float>& w) {
  for (size_t i = 0; i < b.size(); ++i) b[i] *= w[i];
  RemoveMeanShaped(b, w);
}

std::vector<int16_t> Quantise(const Buffer& b) {
  std::vector<int16_t> pcm(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    // A peak of -1.5 dB is 0.8414, which becomes 27570 and stays inside kMaxSample.
    const long v = std::lround(static_cast<double>(b[i]) * (kFullScale - 1.0));
    pcm[i] = static_cast<int16_t>(std::clamp<long>(v, -kMaxSample, kMaxSample));
  }
  return pcm;
}

// A biquad in direct form I, for the two stages of the K-weighting.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Process(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The ear's weighting: a high shelf of +4 dB above 1.7 kHz and a high-pass
// at 38 Hz, the two stages of ITU-R BS.1770 made for our sample rate (in
// the form that gives the standard's own coefficients at 48 kHz).
std::vector<double> KWeighted(const Buffer& in) {
  double k = std::tan(kPi * 1681.974450955533 / kSampleRate);
  double q = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / q + k * k;
  Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
               2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  k = std::tan(kPi * 38.13547087602444 / kSampleRate);
  q = 0.5003270373238773;
  a0 = 1.0 + k / q + k * k;
  Biquad high{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  std::vector<double> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = high.Process(shelf.Process(in[i]));
  return out;
}

double Lufs(double meanSquare) { return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : -200.0; }

Buffer ToFloat(std::span<const int16_t> pcm) {
  Buffer b(pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) b[i] = static_cast<float>(pcm[i] / kFullScale);
  return b;
}

}  // namespace

double LoudestWindowLufs(const Buffer& b) {
  const std::vector<double> k = KWeighted(b);
  // A clip shorter than the window counts as that window with silence after
  // it: a click is heard as quieter than a tone of the same level.
  const size_t window = static_cast<size_t>(Samples(0.1));
  const size_t hop = static_cast<size_t>(Samples(0.01));
  double best = 0.0;
  for (size_t start = 0; start == 0 || start + window <= k.size(); start += hop) {
    double sq = 0.0;
    for (size_t i = start; i < std::min(k.size(), start + window); ++i) sq += k[i] * k[i];
    best = std::max(best, sq / static_cast<double>(window));
    if (start + window >= k.size()) break;
  }
  return Lufs(best);
}

double IntegratedLufs(const Buffer& b) {
  if (b.empty()) return -200.0;
  double sq = 0.0;
  for (double x : KWeighted(b)) sq += x * x;
  return Lufs(sq / static_cast<double>(b.size()));
}

const std::vector<ClipInfo>& Catalogue() {
  // Built on the first call and kept. The entries are views, so the storage behind the names must
  // outlive the list.
  static const std::vector<ClipInfo> clips = [] {
    std::vector<ClipInfo> c;
    for (const EffectRecipe& r : EffectRecipes()) c.push_back({r.name, ClipKind::Effect});
    for (std::string_view m : MusicNames()) c.push_back({m, ClipKind::Music});
    return c;
  }();
  return clips;
}

std::string Clip::RelativePath() const {
  return std::string(kind == ClipKind::Effect ? "Sounds/" : "Music/") + name + ".wav";
}

std::vector<int16_t> MasterEffect(Buffer b, double targetLufs) {
  if (b.empty()) return {};
  RemoveMean(b);
  FadeZeroMean(b, FadeWindow(b.size(), 0.0015, 0.01));
  const Level level = Measure(b);
  if (level.peak > 0.0) {
    const double loud = DbToGain(targetLufs - LoudestWindowLufs(b));
    const double g = std::min(DbToGain(kEffectPeakDb) / level.peak, loud);
    for (float& x : b) x *= static_cast<float>(g);
  }
  return Quantise(b);
}

std::vector<int16_t> MasterMusic(Buffer b, bool loops, double targetLufs) {
  if (b.empty()) return {};
  // A loop's mean is taken out as a constant, which keeps its seam intact;
  // a jingle is faded to silence at both ends.
  const std::vector<float> window = loops ? std::vector<float>() : FadeWindow(b.size(), 0.002, 0.35);
  RemoveMean(b);
  if (!loops) FadeZeroMean(b, window);
  if (Measure(b).peak > 0.0) {
    const float g = static_cast<float>(DbToGain(targetLufs - IntegratedLufs(b)));
    for (float& x : b) x *= g;
  }
  const float threshold = static_cast<float>(DbToGain(-7.0));
  const float ceiling = static_cast<float>(DbToGain(-1.2));
  for (float& x : b) x = SoftLimit(x, threshold, ceiling);
  // Limiting a lopsided waveform leaves a little DC; take it out again.
  if (loops) RemoveMean(b);
  else RemoveMeanShaped(b, window);
  return Quantise(b);
}

double TargetLufs(SoundKind kind) {
  switch (kind) {
    case SoundKind::Action: return kActionLufs;
    case SoundKind::Interface: return kInterfaceLufs;
    case SoundKind::Voice: return kVoiceLufs;
    case SoundKind::Jingle: return kJingleLufs;
  }
  return kActionLufs;
}

bool RenderClip(const ClipInfo& info, Clip& out, std::string& error) {
  out = Clip{};
  out.name = std::string(info.name);
  out.kind = info.kind;
  if (info.kind == ClipKind::Effect) {
    for (const EffectRecipe& r : EffectRecipes()) {
      if (r.name != info.name) continue;
      Rng rng(SeedFromName(r.name));
      out.targetLufs = TargetLufs(r.kind) + r.trimDb;
      out.pcm = MasterEffect(r.render(rng), out.targetLufs);
      if (out.pcm.empty()) {
        error = "effect " + out.name + " rendered no samples";
        return false;
      }
      return true;
    }
    error = "no effect named '" + out.name + "'";
    return false;
  }
  MusicTrack track;
  if (!RenderMusic(info.name, track, error)) return false;
  out.loops = track.loops;
  out.barSamples = track.barSamples;
  out.targetLufs = track.loops ? kMusicLufs : kJingleMusicLufs;
  out.pcm = MasterMusic(std::move(track.samples), track.loops, out.targetLufs);
  if (out.pcm.empty()) {
    error = "music " + out.name + " rendered no samples";
    return false;
  }
  return true;
}

ClipStats Analyse(std::span<const int16_t> pcm) {
  ClipStats s;
  s.seconds = Seconds(static_cast<int64_t>(pcm.size()));
  if (pcm.empty()) return s;
  double sum = 0.0, sq = 0.0;
  for (int16_t v : pcm) {
    s.peak = std::max(s.peak, std::abs(static_cast<int>(v)));
    sum += v;
    sq += static_cast<double>(v) * v;
  }
  s.mean = sum / static_cast<double>(pcm.size());
  s.peakDb = GainToDb(s.peak / kFullScale);
  s.rmsDb = GainToDb(std::sqrt(sq / static_cast<double>(pcm.size())) / kFullScale);
  const Buffer f = ToFloat(pcm);
  s.loudness = LoudestWindowLufs(f);
  s.wholeLufs = IntegratedLufs(f);
  return s;
}

}  // namespace sfx
