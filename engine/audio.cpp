#include "engine/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/file_in.h"
#include "engine/log.h"

namespace engine {

struct AudioClip::Impl {
  Mix_Chunk* chunk = nullptr;  // null when loaded without a device
  const void* family = this;   // a pitched variant shares its base's
  ~Impl();
};

namespace {

constexpr int kChannels = 32;
// Channel groups: the first kSourceChannels belong to sources (the music),
// the rest to one-shots, so a one-shot never takes a source's voice.
constexpr int kSourceChannels = 4;
constexpr int kSourceGroup = 1;
constexpr int kOneShotGroup = 2;
// One-shots beyond this many make the oldest fade out; the spare channels
// carry the fading ones meanwhile.
constexpr int kOneShotVoices = kChannels - kSourceChannels - 4;
constexpr int kStealFadeMs = 15;

// The limiter: the sum is lifted by kMakeup (the channels are mixed with
// headroom), passes untouched below kKnee and bends smoothly towards
// kCeiling (-0.6 dBFS), which it never reaches. The gain follows the peak at
// once and recovers over about 60 ms.
constexpr float kMakeup = 1.4f;
constexpr float kKnee = 0.6f;
constexpr float kCeiling = 0.93f;
constexpr float kReleaseSeconds = 0.06f;

struct PendingCopy {
  Mix_Chunk* chunk;
  const void* family;
  float volume;
  int64_t dueBlock;
};

struct Copy {
  int channel;
  uint64_t stamp;
};

struct Family {
  std::vector<Copy> sounding;
  int64_t nextBlock = 0;  // the first mix block a further copy may start in
};

struct AudioState {
  bool available = false;
  std::atomic<bool> paused{false};
  Audio::Trace trace;
  // Stamped each time a channel starts a sound, so a source (or a copy) can
  // tell whether the channel it got still plays its own sound. The source
  // channels are the main thread's; the one-shot ones are taken under
  // `voices`, by either thread.
  std::vector<uint64_t> stamp;
  std::atomic<uint64_t> nextStamp{0};
  std::atomic<bool> noChannelLogged{false};  // set by the frame and by the mixer

  // One-shots: guarded by `voices`. The audio thread only ever tries it, so
  // the main thread may call the mixer (which takes the device's lock) while
  // holding it.
  std::mutex voices;
  std::vector<PendingCopy> pending;
  std::unordered_map<const void*, Family> families;

  // Audio thread.
  int deviceChannels = 1;
  bool limitable = false;
  float envelope = 0.f;
  float release = 0.f;
  std::atomic<int64_t> blocks{0};  // mix blocks done while not held
  std::atomic<uint64_t> samples{0}, saturated{0}, limited{0};
  std::mutex tapMutex;
  Audio::MixTap tap;
};

AudioState& State() {
  // Never destroyed: clips freed at exit still find it.
  static AudioState* state = new AudioState;
  return *state;
}

int MixVolume(float v) { return static_cast<int>(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME + 0.5f); }

Mix_Chunk* ChunkOf(const AudioClip* clip) { return clip && clip->impl ? clip->impl->chunk : nullptr; }

bool Still(int channel, uint64_t stamp) {
  const AudioState& s = State();
  return channel >= 0 && channel < static_cast<int>(s.stamp.size()) &&
         s.stamp[static_cast<size_t>(channel)] == stamp && Mix_Playing(channel) && !Mix_FadingChannel(channel);
}

void Stamp(int channel) { State().stamp[static_cast<size_t>(channel)] = ++State().nextStamp; }

void DropChannelWarning() {
  if (!State().noChannelLogged.exchange(true)) Debug::LogWarning("Audio: every channel is busy; a sound was dropped");
}

// A free one-shot channel. Past kOneShotVoices the oldest one-shot fades out
// to make room; only when even the spares are busy is one cut off.
int TakeOneShotChannel() {
  AudioState& s = State();
  int busy = 0, oldest = -1;
  for (int ch = kSourceChannels; ch < kChannels; ++ch) {
    if (!Mix_Playing(ch) || Mix_FadingChannel(ch)) continue;
    ++busy;
    if (oldest < 0 || s.stamp[static_cast<size_t>(ch)] < s.stamp[static_cast<size_t>(oldest)]) oldest = ch;
  }
  if (busy >= kOneShotVoices && oldest >= 0) Mix_FadeOutChannel(oldest, kStealFadeMs);
  int ch = Mix_GroupAvailable(kOneShotGroup);
  if (ch < 0) {
    ch = Mix_GroupOldest(kOneShotGroup);
    if (ch >= 0) Mix_HaltChannel(ch);
  }
  if (ch < 0) DropChannelWarning();
  return ch;
}

// Starts chunk on channel ch; false (logged) if the mixer refuses.
bool StartOn(int ch, Mix_Chunk* chunk, int loops, float volume) {
  Mix_Volume(ch, MixVolume(volume));
  if (Mix_PlayChannel(ch, chunk, loops) < 0) {
    Debug::LogWarning(std::string("Audio: cannot play: ") + Mix_GetError());
    return false;
  }
  Stamp(ch);
  return true;
}

// One copy of a family, now; called with `voices` held. The oldest copy
// fades out past kMaxCopies, and the copies share the gain: the n-th of a
// burst plays at 1/sqrt(n), so their sum stays near one copy's level.
void StartCopy(Family& family, Mix_Chunk* chunk, float volume) {
  std::erase_if(family.sounding, [](const Copy& c) { return !Still(c.channel, c.stamp); });
  if (static_cast<int>(family.sounding.size()) >= Audio::kMaxCopies) {
    Mix_FadeOutChannel(family.sounding.front().channel, kStealFadeMs);
    family.sounding.erase(family.sounding.begin());
  }
  const float share = 1.f / std::sqrt(static_cast<float>(family.sounding.size() + 1));
  const int ch = TakeOneShotChannel();
  if (ch < 0 || !StartOn(ch, chunk, 0, volume * share)) return;
  family.sounding.push_back({ch, State().stamp[static_cast<size_t>(ch)]});
}

// The soft limiter, over interleaved frames; returns how many samples it
// turned down.
uint64_t Limit(int16_t* x, size_t count) {
  AudioState& s = State();
  const size_t step = static_cast<size_t>(std::max(s.deviceChannels, 1));
  uint64_t limited = 0;
  for (size_t f = 0; f + step <= count; f += step) {
    float peak = 0.f;
    for (size_t c = 0; c < step; ++c) {
      const int v = x[f + c];
      if (v >= 32767 || v <= -32767) s.saturated.fetch_add(1, std::memory_order_relaxed);
      peak = std::max(peak, std::abs(static_cast<float>(v)) / 32768.f);
    }
    peak *= kMakeup;
    s.envelope = peak > s.envelope ? peak : peak + (s.envelope - peak) * s.release;
    float gain = kMakeup;
    if (s.envelope > kKnee) {
      const float room = kCeiling - kKnee;
      gain *= (kKnee + room * std::tanh((s.envelope - kKnee) / room)) / s.envelope;
      limited += step;
    }
    for (size_t c = 0; c < step; ++c) x[f + c] = static_cast<int16_t>(std::lround(x[f + c] * gain));
  }
  return limited;
}

// The mixer's post-mix hook (audio thread): limit the block, show it to the
// tap, then start the cascade copies due in the next block.
void PostMix(void*, Uint8* stream, int len) {
  AudioState& s = State();
  if (s.limitable) {
    auto* x = reinterpret_cast<int16_t*>(stream);
    const size_t count = static_cast<size_t>(len) / sizeof(int16_t);
    s.limited.fetch_add(Limit(x, count), std::memory_order_relaxed);
    s.samples.fetch_add(count, std::memory_order_relaxed);
    std::lock_guard<std::mutex> tapLock(s.tapMutex);
    if (s.tap) s.tap(std::span<const int16_t>(x, count));
  }
  if (s.paused.load()) return;  // a held mix holds its cascades too
  const int64_t block = s.blocks.fetch_add(1) + 1;
  std::unique_lock<std::mutex> lock(s.voices, std::try_to_lock);
  if (!lock.owns_lock()) return;  // the main thread is starting a sound: next block
  for (size_t i = 0; i < s.pending.size();) {
    PendingCopy& p = s.pending[i];
    if (p.dueBlock > block) {
      ++i;
      continue;
    }
    StartCopy(s.families[p.family], p.chunk, p.volume);
    s.pending.erase(s.pending.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// A source's channel: its own group only, so no lock is needed.
int TakeSourceChannel() {
  int ch = Mix_GroupAvailable(kSourceGroup);
  if (ch < 0) DropChannelWarning();
  return ch;
}

}  // namespace

AudioClip::Impl::~Impl() {
  if (!chunk) return;
  {
    // Nothing may start this chunk once it is gone.
    AudioState& s = State();
    std::lock_guard<std::mutex> lock(s.voices);
    std::erase_if(s.pending, [this](const PendingCopy& p) { return p.chunk == chunk; });
    if (family == this) s.families.erase(family);
  }
  Mix_FreeChunk(chunk);
}

// ---- Audio -------------------------------------------------------------------

bool Audio::Init(bool enable) {
  AudioState& s = State();
  if (s.available) return true;
  if (!enable) {
    Debug::Log("Audio disabled");
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Debug::LogWarning(std::string("Audio device unavailable: ") + SDL_GetError() + "; running silent");
    return false;
  }
  // Every sound and tune of the game is mono: mixed in mono, the clips take
  // half the memory and half the mixing, and the sound server spreads the one
  // channel over the speakers.
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024) != 0) {
    std::string reason = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Debug::LogWarning("Audio device unavailable: " + reason + "; running silent");
    return false;
  }
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(kSourceChannels);
  Mix_GroupChannels(0, kSourceChannels - 1, kSourceGroup);
  Mix_GroupChannels(kSourceChannels, kChannels - 1, kOneShotGroup);
  s.stamp.assign(kChannels, 0);
  s.noChannelLogged = false;
  int freq = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&freq, &format, &channels);
  s.deviceChannels = std::max(channels, 1);
  s.limitable = format == AUDIO_S16SYS;
  if (!s.limitable) Debug::LogWarning("Audio: the device's format is not 16-bit; the mix is not limited");
  s.envelope = 0.f;
  s.release = std::exp(-1.f / (kReleaseSeconds * static_cast<float>(std::max(freq, 1))));
  s.blocks = 0;
  s.samples = s.saturated = s.limited = 0;
  Mix_SetPostMix(PostMix, nullptr);
  s.available = true;
  return true;
}

void Audio::Shutdown() {
  AudioState& s = State();
  if (!s.available) return;
  Mix_SetPostMix(nullptr, nullptr);
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  s.paused = false;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.available = false;
  s.stamp.clear();
  std::lock_guard<std::mutex> lock(s.voices);
  s.pending.clear();
  s.families.clear();
}

bool Audio::available() { return State().available; }

void Audio::SetPaused(bool paused) {
  AudioState& s = State();
  if (s.paused == paused) return;
  s.paused = paused;
  if (!s.available) return;
  // SDL_mixer marks a held voice with the tick it was held at, and a mark
  // of 0 reads as not held: in the first millisecond after start-up wait
  // for the clock's first tick.
  while (paused && SDL_GetTicks() == 0) SDL_Delay(1);
  if (paused) Mix_Pause(-1);
  else Mix_Resume(-1);
}

bool Audio::paused() {
  const AudioState& s = State();
  if (!s.available) return s.paused;
  return s.paused && Mix_Paused(-1) == Mix_Playing(-1);
}

void Audio::SetTrace(Trace trace) { State().trace = std::move(trace); }

Audio::MixCounters Audio::mixCounters() {
  const AudioState& s = State();
  return {s.samples.load(), s.saturated.load(), s.limited.load()};
}

void Audio::SetMixTap(MixTap tap) {
  AudioState& s = State();
  std::lock_guard<std::mutex> lock(s.tapMutex);
  s.tap = std::move(tap);
}

void Audio::Emit(const std::string& event, const std::string& clip) {
  // A copy: the trace may replace itself.
  if (Trace t = State().trace) t(event, clip);
}

// ---- clips -------------------------------------------------------------------

std::shared_ptr<AudioClip> LoadClipFile(const std::string& filePath, const std::string& resourcePath) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = resourcePath;
  clip->impl = std::make_shared<AudioClip::Impl>();
  FileRead read = ReadFileBounded(filePath);
  if (!read.bytes) {
    Debug::LogError("Cannot load sound " + resourcePath + " (" + filePath + "): " + read.why);
    return nullptr;
  }
  const std::string& bytes = *read.bytes;
  auto memory = [&bytes] { return SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())); };
  if (Audio::available()) {
    Mix_Chunk* chunk = Mix_LoadWAV_RW(memory(), 1);
    if (!chunk) {
      Debug::LogError("Cannot load sound " + resourcePath + " (" + filePath + "): " + Mix_GetError());
      return nullptr;
    }
    clip->impl->chunk = chunk;
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&freq, &format, &channels) && freq > 0 && channels > 0) {
      double frameBytes = static_cast<double>(SDL_AUDIO_BITSIZE(format) / 8 * channels);
      clip->length = static_cast<float>(chunk->alen / frameBytes / freq);
    }
    return clip;
  }
  // Silent: still check the file and measure it, so game logic that waits
  // for a clip behaves the same.
  SDL_AudioSpec spec;
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (SDL_LoadWAV_RW(memory(), 1, &spec, &buf, &len)) {
    int frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    if (frameBytes > 0 && spec.freq > 0)
      clip->length = static_cast<float>(static_cast<double>(len) / frameBytes / spec.freq);
    SDL_FreeWAV(buf);
    return clip;
  }
  if (bytes.rfind("OggS", 0) == 0) return clip;  // length unknown without decoding
  Debug::LogError("Cannot load sound " + resourcePath + " (" + filePath + "): " + SDL_GetError());
  return nullptr;
}

std::shared_ptr<AudioClip> PitchedClip(const AudioClip& base, double ratio) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = base.name;
  clip->length = ratio > 0.0 ? static_cast<float>(base.length / ratio) : base.length;
  clip->impl = std::make_shared<AudioClip::Impl>();
  if (base.impl) clip->impl->family = base.impl->family;
  const Mix_Chunk* from = ChunkOf(&base);
  if (!from || ratio <= 0.0 || !Audio::available()) return clip;
  // Linear interpolation in the device's format (16-bit, interleaved): the
  // pops it is for are short and soft on top, so it stays clean.
  const int channels = std::max(State().deviceChannels, 1);
  const size_t frames = from->alen / (sizeof(int16_t) * static_cast<size_t>(channels));
  const size_t outFrames = static_cast<size_t>(static_cast<double>(frames) / ratio);
  if (frames < 2 || outFrames == 0) return clip;
  auto* chunk = static_cast<Mix_Chunk*>(SDL_calloc(1, sizeof(Mix_Chunk)));
  auto* out = static_cast<int16_t*>(SDL_malloc(outFrames * channels * sizeof(int16_t)));
  if (!chunk || !out) {
    SDL_free(chunk);
    SDL_free(out);
    return clip;
  }
  const auto* in = reinterpret_cast<const int16_t*>(from->abuf);
  for (size_t f = 0; f < outFrames; ++f) {
    const double at = static_cast<double>(f) * ratio;
    const size_t i = std::min(static_cast<size_t>(at), frames - 2);
    const double t = at - static_cast<double>(i);
    for (int c = 0; c < channels; ++c) {
      const double a = in[i * channels + c], b = in[(i + 1) * channels + c];
      out[f * channels + c] = static_cast<int16_t>(std::lround(a + (b - a) * t));
    }
  }
  chunk->allocated = 1;  // Mix_FreeChunk frees both with SDL_free
  chunk->abuf = reinterpret_cast<Uint8*>(out);
  chunk->alen = static_cast<Uint32>(outFrames * channels * sizeof(int16_t));
  chunk->volume = from->volume;
  clip->impl->chunk = chunk;
  return clip;
}

// ---- AudioSource -------------------------------------------------------------

namespace {
bool Owns(int channel, uint64_t stamp) {
  const AudioState& s = State();
  return s.available && channel >= 0 && channel < static_cast<int>(s.stamp.size()) &&
         s.stamp[static_cast<size_t>(channel)] == stamp;
}
}  // namespace

AudioSource::~AudioSource() {
  if (Owns(channel_, channelStamp_)) Mix_HaltChannel(channel_);
}

void AudioSource::Play() {
  if (!clip) return;
  Audio::Emit("play", clip->name);
  if (Owns(channel_, channelStamp_)) Mix_HaltChannel(channel_);
  channel_ = -1;
  silentPlaying_ = false;
  Mix_Chunk* chunk = ChunkOf(clip);
  if (!Audio::available() || !chunk) {
    silentPlaying_ = true;
    return;
  }
  channel_ = TakeSourceChannel();
  if (channel_ >= 0 && !StartOn(channel_, chunk, loop ? -1 : 0, volume)) channel_ = -1;
  if (channel_ >= 0) channelStamp_ = State().stamp[static_cast<size_t>(channel_)];
}

void AudioSource::Stop() {
  Audio::Emit("stop", clip ? clip->name : std::string());
  if (Owns(channel_, channelStamp_)) Mix_HaltChannel(channel_);
  channel_ = -1;
  silentPlaying_ = false;
}

bool AudioSource::isPlaying() const {
  if (Owns(channel_, channelStamp_)) return Mix_Playing(channel_) != 0;
  return silentPlaying_;
}

void AudioSource::PlayOneShot(const AudioClip* oneShot, float volumeScale) {
  if (!oneShot) return;
  Audio::Emit("oneshot", oneShot->name);
  Mix_Chunk* chunk = ChunkOf(oneShot);
  if (!Audio::available() || !chunk) return;
  // A copy of a clip that has just started waits for the next block: a
  // burst of them becomes a cascade instead of one copy many times as loud.
  AudioState& s = State();
  std::lock_guard<std::mutex> lock(s.voices);
  Family& family = s.families[oneShot->impl->family];
  const int64_t now = s.blocks.load();
  const float v = volume * volumeScale;
  if (family.nextBlock <= now) {
    StartCopy(family, chunk, v);
    family.nextBlock = now + 1;
  } else {
    s.pending.push_back({chunk, oneShot->impl->family, v, family.nextBlock});
    ++family.nextBlock;
  }
}

}  // namespace engine
