// Application: language from the device's locale, the data folder, and which
// addresses may be opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/application.h"
#include "engine/log.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Only the language part decides: region, encoding, letter case and the choice of "-" or "_" make
// no difference. Codes outside the table's languages, "C" and the empty string give Unknown rather
// than a default language.
TEST(ApplicationTest, LanguageCodesAndNames) {
  struct Case {
    const char* code;
    SystemLanguage lang;
    const char* name;
  };
  const Case cases[] = {
      {"ko", SystemLanguage::Korean, "Korean"},        {"ko_KR.UTF-8", SystemLanguage::Korean, "Korean"},
      {"en-US", SystemLanguage::English, "English"},   {"EN", SystemLanguage::English, "English"},
      {"ja_JP", SystemLanguage::Japanese, "Japanese"}, {"zh_TW", SystemLanguage::Chinese, "Chinese"},
      {"de", SystemLanguage::German, "German"},        {"fr_CA", SystemLanguage::French, "French"},
      {"es", SystemLanguage::Spanish, "Spanish"},      {"pt_BR", SystemLanguage::Unknown, "Unknown"},
      {"C", SystemLanguage::Unknown, "Unknown"},       {"", SystemLanguage::Unknown, "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(LanguageFromCode(c.code), c.lang);
    EXPECT_EQ(ToString(LanguageFromCode(c.code)), c.name);
  }
}

TEST(ApplicationTest, SystemLanguageFollowsTheLocaleUnlessOverridden) {
  // By the usual locale rules these three come before LANG, so one left over from the machine's
  // own environment would hide the values set below.
  for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(v);
  setenv("LANG", "ko_KR.UTF-8", 1);
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::Korean);
  setenv("LANG", "en_GB.UTF-8", 1);
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::English) << "asked afresh each time";
  Application::OverrideLanguage(SystemLanguage::Korean);
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::Korean);
  // Clearing the override goes back to the environment as it is now, en_GB, not to the language
  // that was forced.
  Application::ClearLanguageOverride();
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::English);
  unsetenv("LANG");
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::Unknown);
}

TEST(ApplicationTest, DataFolderIsTheUsersOwnUnlessSet) {
  // A writable array, because mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/reefpop-app-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("XDG_DATA_HOME", tmpl, 1);
  std::string path = Application::persistentDataPath();
  // The data folder lies two levels below XDG_DATA_HOME. The temporary folder starts out empty, so
  // the next check also shows that asking for the path creates both levels.
  EXPECT_EQ(path, std::string(tmpl) + "/ReefPop/ReefPop");
  EXPECT_TRUE(fs::is_directory(path));
  // A path set by hand comes back word for word, with nothing added to it.
  Application::SetPersistentDataPath("/tmp/profile-for-a-test");
  EXPECT_EQ(Application::persistentDataPath(), "/tmp/profile-for-a-test");
  fs::remove_all(tmpl);
}

TEST(ApplicationTest, OnlyWebAndStoreAddressesAreOpened) {
  // The setting belongs to the whole process, so it is switched back after the loop.
  Application::SetHeadless(true);
  struct Case {
    std::string url;
    bool opened;
  };
  // The scheme is matched without regard to case, and an address without one is refused. The last
  // case has an allowed scheme but is refused for the line break inside it.
  const Case cases[] = {
      {"https://example.com/reefpop", true},
      {"HTTP://example.com", true},
      {"market://details?id=com.reefpop.game", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"example.com", false},
      {"", false},
      {"https://example.com/\n--evil", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    LogCapture log;
    Application::OpenURL(c.url);
    // Each call logs exactly one line: the address after "OpenURL: " when accepted, or a warning
    // when refused.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Contains("OpenURL: " + c.url), c.opened);
    EXPECT_EQ(log.CountLevel(LogLevel::Warning), c.opened ? 0 : 1);
  }
  Application::SetHeadless(false);
}

// Reads the initial values first and puts back whatever it changes, since these settings are
// static and outlive the test.
TEST(ApplicationTest, FlagsAndDefaults) {
  EXPECT_EQ(Application::identifier(), "com.reefpop.game");
  EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
  Application::SetPlatform(RuntimePlatform::Android);
  EXPECT_EQ(Application::platform(), RuntimePlatform::Android);
  Application::SetPlatform(RuntimePlatform::LinuxPlayer);
  EXPECT_FALSE(Application::version().empty());
  EXPECT_FALSE(Application::quitRequested());
  // Quit only raises a flag that the caller polls; execution carries on, and ClearQuit lowers it
  // again.
  Application::Quit();
  EXPECT_TRUE(Application::quitRequested());
  Application::ClearQuit();
  EXPECT_FALSE(Application::quitRequested());
  EXPECT_TRUE(Application::isFocused());
  Application::SetFocused(false);
  EXPECT_FALSE(Application::isFocused());
  Application::SetFocused(true);
}

}  // namespace
