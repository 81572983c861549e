// reefpop: the game window, headless runs and the test hooks.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/services_catalogue.h"
#include "engine/app.h"
#include "engine/application.h"
#include "engine/exit_codes.h"
#include "engine/log.h"
#include "game/define/define.h"
#include "game/game/state_dump.h"
#include "game/progress/data_manager.h"
#include "platform/clients.h"
#include "scenes/scenes.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> DefaultResourceRoots(const char* argv0) {
  std::vector<std::string> roots;
  std::error_code ec;
  fs::path exe = fs::weakly_canonical(fs::path(argv0), ec);
  fs::path installed = exe.parent_path() / "resources";
  if (fs::is_directory(installed, ec)) roots.push_back(installed.string());
  roots.push_back(REEFPOP_SOURCE_RESOURCES);
  roots.push_back(REEFPOP_GENERATED_RESOURCES);
  return roots;
}

// The whole text as one number, or nothing: no sign, no blanks, no trailing
// characters, within 32 bits (a seed, a map number).
std::optional<uint32_t> ParseSeed(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A finite number of seconds (negative: until quit). "nan", "inf" and the
// empty text are refused: a headless run would never end.
std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Reef Pop: a bubble shooter under the sea"};
  engine::AppConfig config;
  config.firstScene = kSceneLoading;
  std::string seed;
  std::string seconds;
  std::string map;
  cli.add_flag("--headless", config.headless, "No window and no sound; fixed frame time, as fast as possible");
  cli.add_option("--scene", config.firstScene, "Scene to start in")->capture_default_str();
  cli.add_option("--seconds", seconds, "Quit after this many seconds of game time (negative: until quit)");
  cli.add_option("--frames", config.frames, "Quit after this many frames")->check(CLI::PositiveNumber);
  cli.add_option("--screenshot", config.screenshot, "Save the last frame as PNG");
  cli.add_option("--profile", config.profileDir, "Folder of the preference store");
  cli.add_option("--data", config.dataDir, "Resource folder (maps, texts, art)");
  cli.add_option("--seed", seed, "Seed of the random source");
  cli.add_option("--map", map, "Play this map (0-99) as a practice run: nothing of it is stored");
  cli.add_option("--lang", config.lang, "Language of the texts: ko or en")->check(CLI::IsMember({"ko", "en"}));
  cli.add_option("--log", config.logFile, "Write the log to this file");
  cli.add_option("--input", config.inputFile, "Replay pointer and key events from this file (TIME down|move|up X Y; TIME key down|up NAME; TIME close; TIME quit)");
  cli.add_option("--fps", config.fps, "Frames a second in a window (0: as fast as possible)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  std::string servicesDir, cloudDir, playerName;
  cli.add_option("--services", servicesDir,
                 "Folder of the games services shared by the profiles (leaderboards, achievements, saved games); "
                 "default in a window: the user's data folder. A headless run has games services only with it");
  cli.add_option("--cloud-dir", cloudDir, "Keep the saved games in this folder (a synced one) instead");
  cli.add_option("--player", playerName, "The player's display name on the leaderboards (kept in the profile)");
  std::string dumpState;
  cli.add_option("--dump-state", dumpState, "Write the game state as JSON to this file at exit");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return cli.exit(e);  // --help
    engine::Debug::LogError(std::string("Command line: ") + e.what() + " (see --help)");
    return engine::kExitBadOption;
  }
  if (cli.count("--seed")) {
    auto value = ParseSeed(seed);
    if (!value) {
      engine::Debug::LogError("--seed needs a whole number from 0 to 4294967295, got \"" + seed + "\"");
      return engine::kExitBadOption;
    }
    config.seed = *value;
  }
  if (cli.count("--map")) {
    auto value = ParseSeed(map);
    if (!value || *value >= static_cast<uint32_t>(G::MAP_COUNT)) {
      engine::Debug::LogError("--map needs a map number from 0 to " + std::to_string(G::MAP_COUNT - 1) + ", got \"" +
                              map + "\"");
      return engine::kExitBadOption;
    }
    DataManager::miPracticeMap = static_cast<int>(*value);
  }
  if (cli.count("--seconds")) {
    auto value = ParseSeconds(seconds);
    if (!value) {
      engine::Debug::LogError("--seconds needs a finite number, got \"" + seconds + "\"");
      return engine::kExitBadOption;
    }
    config.seconds = *value;
  }
  config.defaultResourceRoots = DefaultResourceRoots(argv[0]);
  config.generatedResourceRoots = {REEFPOP_GENERATED_RESOURCES};
  // Which scene loads the preferences, and when, is the scenes' contract
  // (scenes/scene_setup.h).
  config.onStartup = [&config, servicesDir, cloudDir, playerName] {
    // A window run has the desktop games services; a headless one only when
    // given its folder, so scripted runs never touch the user's.
    std::optional<DesktopServicesOptions> games;
    if (!config.headless || !servicesDir.empty()) {
      games.emplace();
      games->servicesDir = servicesDir.empty() ? DesktopGamesServices::DefaultServicesDir() : servicesDir;
      games->cloudDir = cloudDir;
      games->profileDir = engine::Application::persistentDataPath();
      games->playerName = playerName;
      games->catalogue = GameServicesCatalogue();
    }
    InstallDesktopClients(std::move(games));
    RegisterScenes();
  };
  bool dumpFailed = false;
  if (!dumpState.empty()) config.onExit = [dumpState, &dumpFailed] { dumpFailed = !WriteStateDump(dumpState); };
  const int code = engine::RunApp(config);
  // The first failure names the exit code; each one has said its line.
  return code == engine::kExitOk && dumpFailed ? engine::kExitDumpFailed : code;
}
