// Audio over SDL2_mixer: clips, an effect channel for overlapping one-shots and
// a music channel with a current clip. Without an audio device the game runs
// silent (said once in the log); a trace lets tests see what would have played.
//
// The mix is levelled for bursts: copies of one clip started together play
// as a cascade, one mix block (23 ms) apart, at most kMaxCopies at a time
// with the gain shared among them; a voice taken for a new sound fades out;
// and a soft limiter on the mixed output keeps every sample under full scale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/object.h"

namespace engine {

class AudioClip {
 public:
  std::string name;      // resource path, e.g. "Sounds/BUBBLE_POP1"
  float length = 0.f;    // seconds
  struct Impl;
  std::shared_ptr<Impl> impl;
};

// A voice. `volume` and `loop` take effect at the next Play / PlayOneShot.
class AudioSource : public Component {
 public:
  ~AudioSource() override;
  const AudioClip* clip = nullptr;
  bool loop = false;
  float volume = 1.f;
  void Play();
  void Stop();
  bool isPlaying() const;
  // Starts the clip once on top of whatever this source is playing.
  void PlayOneShot(const AudioClip* clip, float volumeScale = 1.f);

 private:
  int channel_ = -1;
  uint64_t channelStamp_ = 0;  // which use of channel_ is ours (channels are reused)
  bool silentPlaying_ = false;  // Play without a device: playing until Stop
};

class Audio {
 public:
  // Opens the device (unless disabled); logs one line and runs silent if it cannot.
  static bool Init(bool enable);
  static void Shutdown();
  static bool available();
  // Holds every voice, music and effects, where it is (the window lost the
  // focus), and lets them go on again.
  static void SetPaused(bool paused);
  static bool paused();
  // Every Play / PlayOneShot / Stop, device or not: ("play"|"oneshot"|"stop", clip name).
  using Trace = std::function<void(const std::string& event, const std::string& clip)>;
  static void SetTrace(Trace trace);
  static void Emit(const std::string& event, const std::string& clip);

  // Copies of one clip (or of its pitched variants) that sound at once.
  static constexpr int kMaxCopies = 4;
  // What the limiter saw since the device opened: samples mixed, samples
  // the channels' sum already held at full scale before it (headroom too
  // small), and samples it had to turn down.
  struct MixCounters {
    uint64_t samples = 0;
    uint64_t saturatedBeforeLimiter = 0;
    uint64_t limited = 0;
  };
  static MixCounters mixCounters();
  // Sees every mixed block as it goes to the device, on the audio thread.
  using MixTap = std::function<void(std::span<const int16_t> block)>;
  static void SetMixTap(MixTap tap);
};

std::shared_ptr<AudioClip> LoadClipFile(const std::string& filePath, const std::string& resourcePath);

// `base` played `ratio` times faster (higher by 12 log2(ratio) semitones), as
// a clip of its own with the same name. Its copies count with the base's
// for the cascade and the copy limit. Without a device it holds no sound.
std::shared_ptr<AudioClip> PitchedClip(const AudioClip& base, double ratio);

}  // namespace engine
