// The server's settings from a config file and flags, and the remote
// configuration file an operator sets.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/http/remote_config_file.h"
#include "server/http/settings.h"

namespace {

// Checks how flags and a config file become settings, which settings are refused, and which remote
// configuration bodies are accepted. Parse binds the options to a fresh Settings and turns a parse
// exception into text, while WriteFile supplies the config files it reads. Parse, CheckSettings
// and CheckRemoteConfig share one convention: an empty string means accepted, and other text is
// the complaint.
struct Parsed {
  server::Settings settings;
  std::string error;  // empty: parsed
};

Parsed Parse(std::vector<std::string> args) {
  Parsed out;
  CLI::App app;
  server::AddSettingsOptions(app, out.settings);
  // Slot 0 is the program name, which CLI11 does not parse as an argument. The pointers borrow
  // from args, which outlives the parse.
  std::vector<const char*> argv = {"reefpop-server"};
  for (const auto& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    out.error = e.what();
    // An exception without a message must still read as a failure, since callers take an empty
    // error for success.
    if (out.error.empty()) out.error = "error";
  }
  return out;
}

std::string WriteFile(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  // The unnamed stream closes at the end of this statement, so the text is on disk before the path
  // is handed to a reader.
  std::ofstream(path) << text;
  return path.string();
}

// The last bound in numbers: base64 makes 4 characters of every 3 bytes, so 1,048,576 bytes become
// 1,398,104 characters, and with the other fields the cap must reach 1,399,840.
TEST(HttpSettings, DefaultsAreTheDocumentedOnes) {
  const Parsed p = Parse({});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.settings.listen, "127.0.0.1:8787");
  EXPECT_EQ(p.settings.databaseUrl, "postgresql:///reefpop");
  EXPECT_EQ(p.settings.headerTimeoutS, 10);
  EXPECT_EQ(p.settings.bodyCap, 16u * 1024);
  EXPECT_EQ(p.settings.saveBytesCap, 1024u * 1024);
  EXPECT_EQ(p.settings.Workers(), p.settings.poolSize);
  // A full saved game in base64 with its other fields fits its cap.
  EXPECT_GE(p.settings.SaveBodyCap(), (1024u * 1024 + 2) / 3 * 4 + 256 * 6 + 200);
}

TEST(HttpSettings, AConfigFileSetsAndAFlagWins) {
  const std::string file = WriteFile("reefpop-server.conf",
                                     "# the test's server\n"
                                     "listen = 127.0.0.1:9999\n"
                                     "database-url = postgresql://reef@db/reefpop\n"
                                     "pool-size = 4\n"
                                     "header-timeout = 1.5\n"
                                     "player-rate = 3\n");
  const Parsed p = Parse({"--config", file, "--pool-size", "6"});
  // Removed before the first ASSERT, which would leave the test early and the file behind.
  std::filesystem::remove(file);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.settings.listen, "127.0.0.1:9999");
  EXPECT_EQ(p.settings.databaseUrl, "postgresql://reef@db/reefpop");
  EXPECT_EQ(p.settings.poolSize, 6);
  EXPECT_EQ(p.settings.headerTimeoutS, 1.5);
  EXPECT_EQ(p.settings.player.perSecond, 3);
  EXPECT_EQ(p.settings.Workers(), 6);
}

TEST(HttpSettings, UnknownKeysAndBadValuesAreRefused) {
  const std::string file = WriteFile("reefpop-server-typo.conf", "pool-sise = 4\n");
  EXPECT_NE(Parse({"--config", file}).error, "");
  std::filesystem::remove(file);
  EXPECT_NE(Parse({"--pool-size", "0"}).error, "");
  EXPECT_NE(Parse({"--pool-size", "many"}).error, "");
  EXPECT_NE(Parse({"--player-rate", "-1"}).error, "");
  EXPECT_NE(Parse({"--config", "/nonexistent/reefpop.conf"}).error, "");
}

TEST(HttpSettings, CheckSettingsNamesWhatCannotBeServed) {
  server::Settings s;
  EXPECT_EQ(server::CheckSettings(s), "");
  s.listen = "8787";
  EXPECT_NE(server::CheckSettings(s).find("listen"), std::string::npos);
  s.listen = "127.0.0.1:70000";
  EXPECT_NE(server::CheckSettings(s).find("listen"), std::string::npos);
  s.listen = "[::1]:8787";
  EXPECT_EQ(server::CheckSettings(s), "");
  // The listen address is valid again here, so the complaint can only come from the zero burst.
  s.player = {5, 0};
  EXPECT_NE(server::CheckSettings(s).find("player-burst"), std::string::npos);
}

TEST(HttpRemoteConfigFile, TakesOneFlatObjectOfSettings) {
  struct Case {
    const char* body;
    bool good;
  };
  for (const Case& c : std::vector<Case>{
           {R"({})", true},
           {R"({"FREQ": 5, "NOTICE": true, "TITLE": "새 버전", "RATIO": 0.5})", true},
           {R"({"FREQ": {"value": 5}})", false},
           {R"({"FREQ": [5]})", false},
           {R"({"FREQ": null})", true},  // the game reads it as missing
           {R"([1, 2])", false},
           {R"("FREQ")", false},
           {R"({"FREQ": 5)", false},
           {"", false},
       })
    EXPECT_EQ(server::CheckRemoteConfig(c.body).empty(), c.good) << c.body;
  // The message has to name the offending key, not just refuse the body.
  EXPECT_NE(server::CheckRemoteConfig(R"({"INHOUSE": [1]})").find("INHOUSE"), std::string::npos);
}

}  // namespace
