// reefpop: the game window, headless runs and the test hooks.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/log.h"
#include "game/game/state_dump.h"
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

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Reef Pop: a bubble shooter under the sea"};
  engine::AppConfig config;
  config.firstScene = kSceneGame;
  std::string seed;
  cli.add_flag("--headless", config.headless, "No window and no sound; fixed frame time, as fast as possible");
  cli.add_option("--scene", config.firstScene, "Scene to start in")->capture_default_str();
  cli.add_option("--seconds", config.seconds, "Quit after this many seconds of game time");
  cli.add_option("--screenshot", config.screenshot, "Save the last frame as PNG");
  cli.add_option("--profile", config.profileDir, "Folder of the preference store");
  cli.add_option("--data", config.dataDir, "Resource folder (maps, texts, art)");
  cli.add_option("--seed", seed, "Seed of the random source");
  cli.add_option("--lang", config.lang, "Language of the texts: ko or en")->check(CLI::IsMember({"ko", "en"}));
  cli.add_option("--log", config.logFile, "Write the log to this file");
  cli.add_option("--input", config.inputFile, "Replay pointer events from this file (TIME down|move|up X Y)");
  std::string dumpState;
  cli.add_option("--dump-state", dumpState, "Write the game state as JSON to this file at exit");
  CLI11_PARSE(cli, argc, argv);

  if (!seed.empty()) {
    try {
      config.seed = static_cast<uint32_t>(std::stoul(seed));
    } catch (const std::exception&) {
      engine::Debug::LogError("--seed needs a number, got \"" + seed + "\"");
      return 2;
    }
  }
  config.defaultResourceRoots = DefaultResourceRoots(argv[0]);
  config.generatedResourceRoots = {REEFPOP_GENERATED_RESOURCES};
  // Which scene loads the preferences, and when, is the scenes' contract
  // (scenes/scene_setup.h).
  config.onStartup = [] {
    InstallDesktopClients();
    RegisterScenes();
  };
  if (!dumpState.empty()) config.onExit = [dumpState] { WriteStateDump(dumpState); };
  return engine::RunApp(config);
}
