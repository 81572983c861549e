// Audio: silent mode (disabled or no device) behaves like the real one for
// the game's logic and the trace; with the dummy device, sources own their
// channel, loops keep going and one-shots never take a source's voice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Low byte first, as WAV files require, whatever the byte order of the machine running the test.
void Put16(std::ofstream& o, uint16_t v) { o.put(static_cast<char>(v & 0xff)).put(static_cast<char>(v >> 8)); }
// The low half goes first, so 0x11223344 is written as 44 33 22 11.
void Put32(std::ofstream& o, uint32_t v) {
  Put16(o, static_cast<uint16_t>(v & 0xffff));
  Put16(o, static_cast<uint16_t>(v >> 16));
}

// The header of a 16-bit PCM mono file of `frames` samples.
void PutHeader(std::ofstream& o, uint32_t frames, uint32_t rate) {
  o << "RIFF";
  // The RIFF size counts what follows it: the remaining 36 bytes of the 44-byte header, and two
  // bytes a sample.
  Put32(o, 36 + frames * 2);
  o << "WAVEfmt ";
  Put32(o, 16);
  // Format 1 is plain PCM; the 1 after it is the channel count.
  Put16(o, 1);
  Put16(o, 1);
  Put32(o, rate);
  // Bytes a second, then bytes a frame and bits a sample. With one channel of 16 bits a frame is
  // two bytes, so these must change together if the format does.
  Put32(o, rate * 2);
  Put16(o, 2);
  Put16(o, 16);
  o << "data";
  // The caller must write exactly this many bytes of samples after the header.
  Put32(o, frames * 2);
}

// A click: a 2 kHz tone that dies away within about 20 ms, at `level` of full scale.
void WriteClick(const std::string& path, float level) {
  const uint32_t rate = 44100, frames = 4410;
  std::ofstream o(path, std::ios::binary);
  PutHeader(o, frames, rate);
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The envelope falls by a factor of e every 5 ms, so after 20 ms under 2% is left. At level
    // 0.05 the first crest is near 1600.
    const double v = level * 32767.0 * std::exp(-t / 0.005) * std::sin(2.0 * 3.14159265358979 * 2000.0 * t);
    // The step through int16_t keeps the sign: negative samples are stored as their two's
    // complement bits.
    Put16(o, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
  }
}

// 16-bit PCM, mono.
void WriteWav(const std::string& path, float seconds, uint32_t rate = 22050) {
  // The fraction of a frame is dropped: 0.25 s at 22050 Hz is 5512 frames, a little under the
  // length asked for, so the tests compare lengths with a tolerance.
  uint32_t frames = static_cast<uint32_t>(seconds * rate);
  std::ofstream o(path, std::ios::binary);
  PutHeader(o, frames, rate);
  for (uint32_t i = 0; i < frames; ++i) Put16(o, static_cast<uint16_t>((i % 50) * 400));
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the directory's name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/reefpop-audio-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    Audio::SetTrace([this](const std::string& e, const std::string& c) { trace_.emplace_back(e, c); });
  }
  void TearDown() override {
    Runtime::Reset();
    Audio::Shutdown();
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    Audio::SetTrace({});
    // The environment outlives a test. One of them names a driver that does not exist, and without
    // this the tests after it would find no device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fs::remove_all(dir_);
  }
  // Each call adds an object of its own to the active scene, so two calls give two independent
  // sources.
  AudioSource& Source() { return Runtime::Get().activeScene().CreateObject("speaker").AddComponent<AudioSource>(); }
  std::string Wav(const std::string& name, float seconds) {
    std::string p = dir_ + "/" + name + ".wav";
    WriteWav(p, seconds);
    return p;
  }
  using Trace = std::vector<std::pair<std::string, std::string>>;
  std::string dir_;
  Trace trace_;
};

TEST_F(AudioTest, SilentRunsKeepTheLogicAndTheTrace) {
  LogCapture log;
  EXPECT_FALSE(Audio::Init(false));
  EXPECT_TRUE(log.Contains("Audio disabled"));
  EXPECT_FALSE(Audio::available());

  auto clip = LoadClipFile(Wav("pop", 0.25f), "Sounds/BUBBLE_POP1");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name, "Sounds/BUBBLE_POP1");
  EXPECT_NEAR(clip->length, 0.25f, 1e-3f);

  AudioSource& music = Source();
  music.clip = clip.get();
  music.loop = true;
  music.Play();
  EXPECT_TRUE(music.isPlaying());
  music.PlayOneShot(clip.get(), 0.5f);
  music.Stop();
  EXPECT_FALSE(music.isPlaying());
  music.clip = nullptr;
  music.Play();  // nothing to play: nothing happens
  EXPECT_FALSE(music.isPlaying());
  // The whole trace is compared, so the Play without a clip must have added nothing. A one-shot's
  // volume is not part of its entry.
  EXPECT_EQ(trace_, (Trace{{"play", "Sounds/BUBBLE_POP1"},
                           {"oneshot", "Sounds/BUBBLE_POP1"},
                           {"stop", "Sounds/BUBBLE_POP1"}}));
}

TEST_F(AudioTest, BrokenClipsAreLoggedWithTheirName) {
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // loader opens the file.
  std::ofstream(dir_ + "/bad.wav") << "RIFF but not really";
  // Silent has to come first: the device opened in the second pass stays open until TearDown.
  for (bool device : {false, true}) {
    SCOPED_TRACE(device ? "device" : "silent");
    if (device) {
      ASSERT_TRUE(Audio::Init(true));
    }
    LogCapture log;
    EXPECT_EQ(LoadClipFile(dir_ + "/bad.wav", "Sounds/BAD"), nullptr);
    EXPECT_EQ(LoadClipFile(dir_ + "/absent.wav", "Sounds/ABSENT"), nullptr);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 2);
    EXPECT_TRUE(log.Contains("Sounds/BAD"));
    EXPECT_TRUE(log.Contains("Sounds/ABSENT"));
  }
}

TEST_F(AudioTest, NoDeviceMeansOneLineAndSilence) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  LogCapture log;
  EXPECT_FALSE(Audio::Init(true));
  EXPECT_FALSE(Audio::available());
  // Checked before any clip is loaded, so the one line is Init's own.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("Audio device unavailable: "));
  EXPECT_TRUE(log.Contains("; running silent"));
  auto clip = LoadClipFile(Wav("yeah", 0.1f), "Sounds/YEAH");
  ASSERT_TRUE(clip);
  AudioSource& s = Source();
  s.PlayOneShot(clip.get());
  EXPECT_EQ(trace_, (Trace{{"oneshot", "Sounds/YEAH"}}));
}

TEST_F(AudioTest, SourcesOwnTheirVoiceOnTheDevice) {
  ASSERT_TRUE(Audio::Init(true)) << "SDL_AUDIODRIVER=dummy gives a device without a sound card";
  EXPECT_TRUE(Audio::available());
  auto shortClip = LoadClipFile(Wav("short", 0.3f), "Sounds/BUBBLE_STICK");
  auto bgm = LoadClipFile(Wav("bgm", 0.05f), "Music/GAME");
  ASSERT_TRUE(shortClip && bgm);
  // The tolerance is twice that of the silent test, to leave room for the conversion to the
  // device's format.
  EXPECT_NEAR(shortClip->length, 0.3f, 2e-3f) << "measured in the device's format";

  AudioSource& effect = Source();
  effect.clip = shortClip.get();
  AudioSource& music = Source();
  music.clip = bgm.get();
  music.loop = true;
  effect.Play();
  music.Play();
  EXPECT_TRUE(effect.isPlaying());
  EXPECT_TRUE(music.isPlaying());

  // More one-shots than channels: the oldest one-shots make room, the
  // sources (older still) keep their voices.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int i = 0; i < 40; ++i) effect.PlayOneShot(bgm.get());
  EXPECT_TRUE(effect.isPlaying());
  EXPECT_TRUE(music.isPlaying());

  // Polling with a deadline lets a slow machine take longer, while a voice that never ends fails
  // the test instead of hanging it.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (effect.isPlaying() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(effect.isPlaying()) << "a clip played once ends";
  EXPECT_TRUE(music.isPlaying()) << "a looping clip goes on";
  music.Stop();
  EXPECT_FALSE(music.isPlaying());
  EXPECT_EQ(trace_.front(), (std::pair<std::string, std::string>{"play", "Sounds/BUBBLE_STICK"}));
  EXPECT_EQ(trace_.back(), (std::pair<std::string, std::string>{"stop", "Music/GAME"}));
  // Two plays, forty one-shots and one stop. The effect running out by itself leaves no entry.
  EXPECT_EQ(trace_.size(), 43u);
}

// Held voices stay where they are: a short clip held longer than it lasts
// is still there to finish once let go.
TEST_F(AudioTest, PausedVoicesWaitAndGoOnWhenLetGo) {
  ASSERT_TRUE(Audio::Init(true));
  auto clip = LoadClipFile(Wav("short", 0.2f), "Music/GAME");
  ASSERT_TRUE(clip);
  AudioSource& music = Source();
  music.clip = clip.get();
  music.Play();
  Audio::SetPaused(true);
  EXPECT_TRUE(Audio::paused());
  // Longer than the 0.2 s clip, so a voice that was not really held would have finished by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(music.isPlaying()) << "held, it has not run out";
  Audio::SetPaused(false);
  EXPECT_FALSE(Audio::paused());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (music.isPlaying() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(music.isPlaying()) << "let go, it plays out";
}

// Copies of one clip started together: the mixer plays them as a cascade, a
// block (1024 samples) apart, each later one quieter, so the burst is about
// as loud as one copy and lasts as long as the cascade, instead of eight
// copies adding up sample for sample.
TEST_F(AudioTest, ABurstOfOneClipPlaysAsACascadeNoLouderThanOneCopy) {
  ASSERT_TRUE(Audio::Init(true));
  // The click is quiet so that eight copies added up, about 8 * 1600 = 12800, would still fit in
  // 16 bits. Clipping therefore cannot hide a mixer that simply sums them.
  WriteClick(dir_ + "/click.wav", 0.05f);
  auto clip = LoadClipFile(dir_ + "/click.wav", "Sounds/BUBBLE_POP5");
  ASSERT_TRUE(clip);
  AudioSource& effects = Source();
  // The tap can be called from the mixer's thread while the test reads the recording, so every
  // access to mix takes this lock.
  std::mutex lock;
  std::vector<int16_t> mix;
  Audio::SetMixTap([&](std::span<const int16_t> block) {
    std::lock_guard<std::mutex> g(lock);
    mix.insert(mix.end(), block.begin(), block.end());
  });
  auto render = [&](int copies) {
    {
      // The inner scope lets go of the lock before the copies start, so the tap is free to record
      // them.
      std::lock_guard<std::mutex> g(lock);
      mix.clear();
    }
    for (int i = 0; i < copies; ++i) effects.PlayOneShot(clip.get());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Taken after the sleep and released at the end of each pass, so the tap can append
      // meanwhile. Leaving the loop releases it as well, which the next lock needs: a std::mutex
      // cannot be locked twice by one thread.
      std::lock_guard<std::mutex> g(lock);
      if (mix.size() >= 44100 / 2 || std::chrono::steady_clock::now() > until) break;
    }
    std::lock_guard<std::mutex> g(lock);
    std::vector<int16_t> out = mix;
    return out;
  };
  // The span runs from the first to the last sample louder than 200, which leaves out silence and
  // the faint tail. If no sample is that loud, first stays past last and the span is 0.
  auto peakAndSpan = [](const std::vector<int16_t>& x) {
    int peak = 0;
    size_t first = x.size(), last = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const int a = std::abs(static_cast<int>(x[i]));
      peak = std::max(peak, a);
      if (a > 200) {
        first = std::min(first, i);
        last = i;
      }
    }
    return std::pair<int, size_t>(peak, last > first ? last - first : 0);
  };
  const auto [onePeak, oneSpan] = peakAndSpan(render(1));
  const auto [burstPeak, burstSpan] = peakAndSpan(render(8));
  // The tap refers to locals of this test, so it is removed before the assertion below can return
  // early.
  Audio::SetMixTap({});
  // Silence would pass the peak comparison, 0 against 0, so the single copy must first be heard.
  ASSERT_GT(onePeak, 1000);
  // Ten percent is allowed for overlapping tails: a single peak of 1600 lets the burst reach 1760.
  EXPECT_LE(burstPeak, onePeak * 11 / 10) << "the copies do not add up";
  // Eight copies have seven gaps between them, so the burst should last 7 * 1024 = 7168 samples
  // longer than one copy, give or take 300.
  EXPECT_GE(burstSpan, oneSpan + 7 * 1024 - 300) << "eight copies a block apart";
  EXPECT_LE(burstSpan, oneSpan + 7 * 1024 + 300);
}

}  // namespace
