// The sound player: switches, restarts, per-track looping, and what the scene
// content does with missing clips. Sounds are observed through the audio trace.
#include <gtest/gtest.h>

#include <cstdint>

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

// Gives the player generated clips in a temporary root and records what it does as strings such as
// "play Music/GAME". Clip files have to be written before Make, because the clips are looked up
// while the scene content is built.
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
    // The trace function holds a pointer to this fixture, so it is taken out before the fixture
    // goes away.
    engine::Audio::SetTrace({});
    GameDataTest::TearDown();
    engine::Resources::UnloadAll();
  }
  // A name that matches no clip path leaves nothing out, which is how most tests get the full set.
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
  WriteAllClipsBut("Sounds/RESCUE");
  LogCapture log;
  SoundManager& sm = Make();
  EXPECT_EQ(Texts(log), std::vector<std::string>{"SoundManager : clip Sounds/RESCUE is missing, it stays silent"});
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1);
  ASSERT_EQ(sm.sndEffect.size(), 22u);
  ASSERT_EQ(sm.sndBGM.size(), 4u);
  // The missing clip keeps its place as a null entry, so the clips after it still match their enum
  // values.
  EXPECT_EQ(sm.sndEffect[16], nullptr);
  EXPECT_EQ(sm.sndEffect[1]->name, "Sounds/BUBBLE_POP1");
  EXPECT_EQ(sm.sndEffect[21]->name, "Sounds/YEAH");
  EXPECT_EQ(sm.sndBGM[0]->name, "Music/GAME");
  EXPECT_EQ(sm.sndBGM[3]->name, "Music/WIN");
  EXPECT_EQ(&SoundManager::Instance(), &sm);

  sm.PlayEffect(enumSound::RESCUE);
  EXPECT_TRUE(events.empty()) << "a missing clip plays nothing";

  log.Clear();
  // The second call also logs nothing, so the missing clip is not reported again.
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
  // The clips may come from either of two folders, the shipped one and the generated one, so both
  // are needed as roots.
  engine::Resources::SetRoots({REEFPOP_RESOURCES_DIR, REEFPOP_GENERATED_DIR});
  LogCapture log;
  SoundManager& sm = Make();
  EXPECT_EQ(log.CountLevel(LogLevel::Warning) + log.CountLevel(LogLevel::Error), 0)
      << ::testing::PrintToString(Texts(log));
  for (size_t i = 0; i < sm.sndEffect.size(); ++i) EXPECT_NE(sm.sndEffect[i], nullptr) << i;
  for (size_t i = 0; i < sm.sndBGM.size(); ++i) EXPECT_NE(sm.sndBGM[i], nullptr) << i;
}

}  // namespace
