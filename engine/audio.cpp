#include "engine/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "engine/log.h"

namespace engine {

struct AudioClip::Impl {
  Mix_Chunk* chunk = nullptr;  // null when loaded without a device
  ~Impl() {
    if (chunk) Mix_FreeChunk(chunk);
  }
};

namespace {

constexpr int kChannels = 32;
// Channel groups: voices a source owns are never taken for a one-shot.
constexpr int kSourceGroup = 1;
constexpr int kOneShotGroup = 2;

struct AudioState {
  bool available = false;
  bool paused = false;
  Audio::Trace trace;
  // Bumped each time a channel starts a sound, so a source can tell whether
  // the channel it got is still playing its own sound.
  std::vector<unsigned> channelUse;
  bool noChannelLogged = false;
};

AudioState& State() {
  static AudioState state;
  return state;
}

int MixVolume(float v) { return static_cast<int>(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME + 0.5f); }

Mix_Chunk* ChunkOf(const AudioClip* clip) { return clip && clip->impl ? clip->impl->chunk : nullptr; }

// A free channel, or the oldest one-shot when all 32 are busy.
int TakeChannel() {
  int ch = Mix_GroupAvailable(-1);
  if (ch < 0) {
    ch = Mix_GroupOldest(kOneShotGroup);
    if (ch >= 0) Mix_HaltChannel(ch);
  }
  if (ch < 0 && !State().noChannelLogged) {
    Debug::LogWarning("Audio: every channel is busy; a sound was dropped");
    State().noChannelLogged = true;
  }
  return ch;
}

// Starts chunk on a channel of the group; returns the channel or -1.
int Start(Mix_Chunk* chunk, int loops, float volume, int group) {
  int ch = TakeChannel();
  if (ch < 0) return -1;
  Mix_Volume(ch, MixVolume(volume));
  if (Mix_PlayChannel(ch, chunk, loops) < 0) {
    Debug::LogWarning(std::string("Audio: cannot play: ") + Mix_GetError());
    return -1;
  }
  Mix_GroupChannel(ch, group);
  auto& use = State().channelUse;
  if (ch >= static_cast<int>(use.size())) use.resize(static_cast<size_t>(ch) + 1, 0);
  ++use[static_cast<size_t>(ch)];
  return ch;
}

}  // namespace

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
  s.channelUse.assign(kChannels, 0);
  s.noChannelLogged = false;
  s.available = true;
  return true;
}

void Audio::Shutdown() {
  AudioState& s = State();
  if (!s.available) return;
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  s.paused = false;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.available = false;
  s.channelUse.clear();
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

void Audio::Emit(const std::string& event, const std::string& clip) {
  // A copy: the trace may replace itself.
  if (Trace t = State().trace) t(event, clip);
}

// ---- clips -------------------------------------------------------------------

std::shared_ptr<AudioClip> LoadClipFile(const std::string& filePath, const std::string& resourcePath) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = resourcePath;
  clip->impl = std::make_shared<AudioClip::Impl>();
  if (Audio::available()) {
    Mix_Chunk* chunk = Mix_LoadWAV(filePath.c_str());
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
  if (SDL_LoadWAV(filePath.c_str(), &spec, &buf, &len)) {
    int frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    if (frameBytes > 0 && spec.freq > 0)
      clip->length = static_cast<float>(static_cast<double>(len) / frameBytes / spec.freq);
    SDL_FreeWAV(buf);
    return clip;
  }
  std::ifstream in(filePath, std::ios::binary);
  char magic[4] = {};
  if (in.read(magic, 4) && std::string(magic, 4) == "OggS") return clip;  // length unknown without decoding
  Debug::LogError("Cannot load sound " + resourcePath + " (" + filePath + "): " + SDL_GetError());
  return nullptr;
}

// ---- AudioSource -------------------------------------------------------------

namespace {
bool Owns(int channel, unsigned use) {
  const AudioState& s = State();
  return s.available && channel >= 0 && channel < static_cast<int>(s.channelUse.size()) &&
         s.channelUse[static_cast<size_t>(channel)] == use;
}
}  // namespace

AudioSource::~AudioSource() {
  if (Owns(channel_, channelUse_)) Mix_HaltChannel(channel_);
}

void AudioSource::Play() {
  if (!clip) return;
  Audio::Emit("play", clip->name);
  if (Owns(channel_, channelUse_)) Mix_HaltChannel(channel_);
  channel_ = -1;
  silentPlaying_ = false;
  Mix_Chunk* chunk = ChunkOf(clip);
  if (!Audio::available() || !chunk) {
    silentPlaying_ = true;
    return;
  }
  channel_ = Start(chunk, loop ? -1 : 0, volume, kSourceGroup);
  if (channel_ >= 0) channelUse_ = State().channelUse[static_cast<size_t>(channel_)];
}

void AudioSource::Stop() {
  Audio::Emit("stop", clip ? clip->name : std::string());
  if (Owns(channel_, channelUse_)) Mix_HaltChannel(channel_);
  channel_ = -1;
  silentPlaying_ = false;
}

bool AudioSource::isPlaying() const {
  if (Owns(channel_, channelUse_)) return Mix_Playing(channel_) != 0;
  return silentPlaying_;
}

void AudioSource::PlayOneShot(const AudioClip* oneShot, float volumeScale) {
  if (!oneShot) return;
  Audio::Emit("oneshot", oneShot->name);
  Mix_Chunk* chunk = ChunkOf(oneShot);
  if (!Audio::available() || !chunk) return;
  Start(chunk, 0, volume * volumeScale, kOneShotGroup);
}

}  // namespace engine
