// Audio over SDL2_mixer: clips, an effect channel for overlapping one-shots and
// a music channel with a current clip. Without an audio device the game runs
// silent (said once in the log); a trace lets tests see what would have played.
#pragma once

#include <functional>
#include <memory>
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
  unsigned channelUse_ = 0;    // which use of channel_ is ours (channels are shared)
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
};

std::shared_ptr<AudioClip> LoadClipFile(const std::string& filePath, const std::string& resourcePath);

}  // namespace engine
