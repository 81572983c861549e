// The sound player: switches, restarts, per-track looping, and what the scene
// content does with missing clips. Sounds are observed through the audio trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/audio.h"
#include "game/sound/sound_manager.h"
#include "support.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using test_support::GameDataTest;
using test_support::Texts;
using Events = std::vector<std::string>;

// A tenth of a second of 8-bit mono silence.
std::string TinyWav() {
  const uint32_t rate = 8000, samples = 800;
  std::string w;
  // WAV numbers are stored with the low byte first, so 800, or 0x320, is written as 20 03 00 00.
  auto u32 = [&w](uint32_t v) { for (int i = 0; i < 4; ++i) w += static_cast<char>((v >> (8 * i)) & 0xff); };
  auto u16 = [&w](uint16_t v) { w += static_cast<char>(v & 0xff); w += static_cast<char>(v >> 8); };
  w += "RIFF";
  // This size covers all that follows it: 8 bytes of WAVEfmt and its blank, 4 for the format size,
  // 16 of format, 8 of data header and then the samples, 836 in all.
  u32(36 + samples);
  w += "WAVEfmt ";
  u32(16);
  u16(1);     // PCM
  u16(1);     // mono
  u32(rate);
  u32(rate);  // bytes per second
  u16(1);     // block align
  u16(8);     // bits
  w += "data";
  u32(samples);
  // Samples of 8 bits are unsigned, so silence is the middle value 0x80 and not 0.
  w.append(samples, static_cast<char>(0x80));
  return w;
}

class SoundManagerTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    engine::Resources::UnloadAll();  // clips are cached by path across tests
    engine::Audio::SetTrace([this](const std::string& event, const std::string& clip) {
      events.push_back(event + " " + clip);
    });
  }
  void TearDown() override {
    engine::Audio::SetMixTap({});
    engine::Audio::Shutdown();
    engine::Audio::SetTrace({});
    GameDataTest::TearDown();
    engine::Resources::UnloadAll();
  }
  void WriteAllClipsBut(const std::string& missing) {
    for (int i = 0; i < SOUND_COUNT; ++i) {
      std::string path = std::string("Sounds/") + ToString(static_cast<enumSound>(i));
      if (path != missing) resources.Write(path + ".wav", TinyWav());
    }
    for (int i = 0; i < BGM_COUNT; ++i) {
      std::string path = std::string("Music/") + ToString(static_cast<enumBGM>(i));
      if (path != missing) resources.Write(path + ".wav", TinyWav());
    }
  }
  SoundManager& Make() {
    engine::GameObject& go = MakeSoundManager(engine::Runtime::Get().activeScene());
    return *go.GetComponent<SoundManager>();
  }
  Events events;
};

TEST_F(SoundManagerTest, SceneContentLoadsEveryClipInEnumOrderAndReportsTheMissingOne) {
  WriteAllClipsBut("Sounds/SCREAM");
  LogCapture log;
  SoundManager& sm = Make();
  EXPECT_EQ(Texts(log), std::vector<std::string>{"SoundManager : clip Sounds/SCREAM is missing, it stays silent"});
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1) << "the three clips nothing plays are not asked for";
  ASSERT_EQ(sm.sndEffect.size(), 22u);
  ASSERT_EQ(sm.sndBGM.size(), 4u);
  EXPECT_EQ(sm.sndEffect[17], nullptr);
  for (int unused : {14, 15, 16}) EXPECT_EQ(sm.sndEffect[unused], nullptr) << unused;
  EXPECT_EQ(sm.sndEffect[1]->name, "Sounds/BUBBLE_POP1");
  EXPECT_EQ(sm.sndEffect[21]->name, "Sounds/YEAH");
  EXPECT_EQ(sm.sndBGM[0]->name, "Music/GAME");
  EXPECT_EQ(sm.sndBGM[3]->name, "Music/WIN");
  EXPECT_EQ(&SoundManager::Instance(), &sm);

  sm.PlayEffect(enumSound::SCREAM);
  sm.PlayEffect(enumSound::RESCUE);
  EXPECT_TRUE(events.empty()) << "a missing clip plays nothing";

  log.Clear();
  EXPECT_EQ(&MakeSoundManager(engine::Runtime::Get().activeScene()), &sm.gameObject())
      << "a later scene reuses the process's player";
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SoundManagerTest, EffectsObeyTheirSwitchAtTheMomentTheyStart) {
  WriteAllClipsBut("");
  SoundManager& sm = Make();
  sm.PlayEffect(enumSound::BUBBLE_POP1);
  sm.PlayButton();
  // Value 20 is WOW3, so an effect can also be chosen by adding to an enum value.
  sm.PlayEffect(static_cast<enumSound>(18 + 2));
  DataManager::mbEffect = false;
  sm.PlayEffect(enumSound::BUBBLE_POP1);
  sm.PlayButton();
  // MakeSound is given the clip itself and does not look at the switch, so it is heard while
  // effects are off.
  sm.MakeSound(sm.sndEffect[7]);  // whatever the switches say
  DataManager::mbEffect = true;
  sm.PlayEffect(enumSound::YEAH);
  // Seven calls leave five events: the two made through PlayEffect and PlayButton with the switch
  // off are missing.
  EXPECT_EQ(events, (Events{"oneshot Sounds/BUBBLE_POP1", "oneshot Sounds/BUTTON", "oneshot Sounds/WOW3",
                            "oneshot Sounds/BUBBLE_STICK", "oneshot Sounds/YEAH"}));
}

TEST_F(SoundManagerTest, MusicRestartsOnEveryRequestAndMusicOffLeavesTheTrackPlaying) {
  WriteAllClipsBut("");
  SoundManager& sm = Make();
  sm.PlayBGM(enumBGM::GAME);
  EXPECT_TRUE(sm.audioBGM->loop);
  // Asking for the track that is already playing stops it and starts it from the beginning.
  sm.PlayBGM(enumBGM::GAME);
  EXPECT_EQ(events, (Events{"play Music/GAME", "stop Music/GAME", "play Music/GAME"}));

  events.clear();
  DataManager::mbMusic = false;
  sm.PlayBGM(enumBGM::INTRO);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(sm.audioBGM->isPlaying());
  EXPECT_EQ(sm.audioBGM->clip, sm.sndBGM[0]) << "the game track plays on";

  DataManager::mbMusic = true;
  // Looping is set anew for each track: on for GAME and INTRO, off for WIN.
  sm.PlayBGM(enumBGM::WIN);
  EXPECT_FALSE(sm.audioBGM->loop) << "the jingles play once";
  sm.PlayBGM(enumBGM::INTRO);
  EXPECT_TRUE(sm.audioBGM->loop);
  EXPECT_EQ(events, (Events{"stop Music/GAME", "play Music/WIN", "stop Music/WIN", "play Music/INTRO"}));
}

// The switch acts at once: off silences the track that plays, on starts the
// scene's own track (the one that runs on, not a jingle that came after it),
// remembered even while the music was off.
TEST_F(SoundManagerTest, TheMusicSwitchStopsAtOnceAndStartsTheScenesTrack) {
  WriteAllClipsBut("");
  SoundManager& sm = Make();
  DataManager::mbMusic = true;
  sm.MusicSwitched();
  EXPECT_TRUE(events.empty()) << "no scene asked for a track yet";

  sm.PlayBGM(enumBGM::GAME);
  DataManager::mbMusic = false;
  sm.MusicSwitched();
  EXPECT_FALSE(sm.audioBGM->isPlaying());
  sm.PlayBGM(enumBGM::INTRO);  // the next scene, with music off
  sm.PlayBGM(enumBGM::WIN);
  EXPECT_FALSE(sm.audioBGM->isPlaying());
  DataManager::mbMusic = true;
  sm.MusicSwitched();
  EXPECT_TRUE(sm.audioBGM->isPlaying());
  EXPECT_EQ(sm.audioBGM->clip, sm.sndBGM[1]);
  EXPECT_TRUE(sm.audioBGM->loop);
  EXPECT_EQ(events, (Events{"play Music/GAME", "stop Music/GAME", "play Music/INTRO"}));
}

TEST_F(SoundManagerTest, AMissingTrackSilencesTheMusic) {
  WriteAllClipsBut("Music/LOSE");
  SoundManager& sm = Make();
  sm.PlayBGM(enumBGM::GAME);
  // The old track is stopped although there is nothing to play in its place. With the music switch
  // off, by contrast, the request changes nothing.
  sm.PlayBGM(enumBGM::LOSE);
  EXPECT_EQ(events, (Events{"play Music/GAME", "stop Music/GAME"}));
  EXPECT_FALSE(sm.audioBGM->isPlaying());
}

TEST_F(SoundManagerTest, TheShippedClipsAreAllThere) {
  engine::Resources::SetRoots({REEFPOP_RESOURCES_DIR, REEFPOP_GENERATED_DIR});
  LogCapture log;
  SoundManager& sm = Make();
  EXPECT_EQ(log.CountLevel(LogLevel::Warning) + log.CountLevel(LogLevel::Error), 0)
      << ::testing::PrintToString(Texts(log));
  for (size_t i = 0; i < sm.sndEffect.size(); ++i) {
    const bool unused = i == 14 || i == 15 || i == 16;  // PUZZLE_FREEZE, READYGO, RESCUE
    EXPECT_EQ(sm.sndEffect[i] != nullptr, !unused) << i;
  }
  for (size_t i = 0; i < sm.sndBGM.size(); ++i) EXPECT_NE(sm.sndBGM[i], nullptr) << i;
}

// A popping group's run: POP1 to POP4, then POP5 higher at every bubble up to
// an octave, where it holds. Each copy is a clip of its own, a shorter one
// the higher it sounds.
TEST_F(SoundManagerTest, APoppingGroupsRunKeepsRisingPastTheFifth) {
  WriteAllClipsBut("");
  SoundManager& sm = Make();
  for (int i = 0; i < 12; ++i) sm.PlayPop(i);
  EXPECT_EQ(events, (Events{"oneshot Sounds/BUBBLE_POP1", "oneshot Sounds/BUBBLE_POP2", "oneshot Sounds/BUBBLE_POP3",
                            "oneshot Sounds/BUBBLE_POP4", "oneshot Sounds/BUBBLE_POP5", "oneshot Sounds/BUBBLE_POP5",
                            "oneshot Sounds/BUBBLE_POP5", "oneshot Sounds/BUBBLE_POP5", "oneshot Sounds/BUBBLE_POP5",
                            "oneshot Sounds/BUBBLE_POP5", "oneshot Sounds/BUBBLE_POP5", "oneshot Sounds/BUBBLE_POP5"}));
  const float base = sm.sndEffect[5]->length;
  ASSERT_EQ(sm.popRun.size(), 6u);
  EXPECT_FLOAT_EQ(sm.popRun[0]->length, base);
  for (size_t k = 1; k < sm.popRun.size(); ++k) EXPECT_LT(sm.popRun[k]->length, sm.popRun[k - 1]->length) << k;
  EXPECT_NEAR(sm.popRun.back()->length, base / 2.f, 1e-4f) << "an octave up at the top";
  // The drops' pops differ a little from one another, by a third of a
  // semitone at most.
  for (const auto& v : sm.popVariants) EXPECT_NEAR(v->length / base, 1.f, 0.021f);
  EXPECT_GT(sm.popVariants.size(), 2u);
}

// The worst burst of the shipped maps (map 52): the last shot cuts off 32
// bubbles, whose drops each play BUBBLE_POP5 in one frame, while the crabs
// they free cheer and the clear popup opens with its sound and the win
// jingle. Rendered through the real mixer on the dummy device, no sample of
// the mix reaches full scale, and the channels' sum has kept its headroom
// before the limiter too.
TEST_F(SoundManagerTest, TheWorstBurstOfTheShippedMapsNeverReachesFullScale) {
  ASSERT_TRUE(engine::Audio::Init(true)) << "SDL_AUDIODRIVER=dummy gives a device without a sound card";
  engine::Resources::SetRoots({REEFPOP_RESOURCES_DIR, REEFPOP_GENERATED_DIR});
  SoundManager& sm = Make();
  std::mutex lock;
  std::vector<int16_t> mix;
  engine::Audio::SetMixTap([&](std::span<const int16_t> block) {
    std::lock_guard<std::mutex> g(lock);
    mix.insert(mix.end(), block.begin(), block.end());
  });
  auto mixed = [&] {
    std::lock_guard<std::mutex> g(lock);
    return mix.size();
  };
  auto waitFor = [&](size_t samples) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mixed() < samples && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  sm.PlayBGM(enumBGM::GAME);
  waitFor(44100 / 4);
  const engine::Audio::MixCounters before = engine::Audio::mixCounters();
  for (int i = 0; i < 32; ++i) sm.PlayEffect(enumSound::BUBBLE_POP5);
  sm.PlayEffect(enumSound::WOW2);
  sm.PlayEffect(enumSound::WOW3);
  sm.PlayEffect(enumSound::POPUP);
  sm.PlayBGM(enumBGM::WIN);
  waitFor(mixed() + 44100 * 3 / 2);
  engine::Audio::SetMixTap({});
  const engine::Audio::MixCounters after = engine::Audio::mixCounters();
  engine::Audio::Shutdown();

  ASSERT_GE(mix.size(), static_cast<size_t>(44100 * 3 / 2));
  int loudest = 0;
  size_t fullScale = 0;
  for (int16_t v : mix) {
    loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    if (v >= 32767 || v <= -32767) ++fullScale;
  }
  EXPECT_EQ(fullScale, 0u) << "loudest " << loudest;
  EXPECT_EQ(after.saturatedBeforeLimiter - before.saturatedBeforeLimiter, 0u);
  EXPECT_GT(loudest, 8000) << "the burst is heard";
}

}  // namespace
