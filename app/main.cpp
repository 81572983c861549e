// reefpop: the game window, headless runs and the test hooks.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/services_catalogue.h"
#include "engine/app.h"
#include "engine/application.h"
#include "engine/decimal_text.h"
#include "engine/exit_codes.h"
#include "base/usettings.h"
#include "engine/input.h"
#include "engine/log.h"
#include "game/data/pattern_loader.h"
#include "game/define/define.h"
#include "game/define/rules_version.h"
#include "game/editor/map_pack.h"
#include "game/dump/state_dump.h"
#include "game/sound/sound_manager.h"
#include "game/progress/data_manager.h"
#include "platform/clients.h"
#include "scenes/scenes.h"

namespace fs = std::filesystem;

namespace {

// The folder of the running executable: the kernel's word for it, since a
// launcher starts "reefpop" from the PATH in any folder.
fs::path ExeFolder(const char* argv0) {
  // A failed read of the link sets ec instead of throwing, and argv0 is then resolved against the
  // current folder. The result is a guess in that case: a bare name found through the PATH gives
  // the current folder.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) exe = fs::weakly_canonical(fs::path(argv0), ec);
  return exe.parent_path();
}

// Installed (cmake --install): the data folder beside the executable's, with
// the rendered sounds in it too; empty when not installed.
std::string InstalledResources(const fs::path& exeFolder) {
  std::error_code ec;
  fs::path shared = exeFolder / REEFPOP_INSTALLED_RESOURCES;
  // With an error code, is_directory answers false for a folder that is missing or can't be
  // examined. Both count as not installed and give the empty string that the callers test for.
  return fs::is_directory(shared, ec) ? fs::weakly_canonical(shared, ec).string() : std::string();
}

// Gives either the installed folder alone or a list in this order: "resources" beside the
// executable if it exists, the source resources, the generated ones. The last two are added
// without looking whether they exist.
std::vector<std::string> DefaultResourceRoots(const fs::path& exeFolder) {
  std::string shared = InstalledResources(exeFolder);
  if (!shared.empty()) return {shared};  // nothing of the build tree
  std::vector<std::string> roots;
  std::error_code ec;
  fs::path installed = exeFolder / "resources";
  if (fs::is_directory(installed, ec)) roots.push_back(installed.string());
  roots.push_back(REEFPOP_SOURCE_RESOURCES);
  roots.push_back(REEFPOP_GENERATED_RESOURCES);
  return roots;
}

// The whole text as one number, or nothing: no sign, no blanks, no trailing
// characters, within 32 bits (a seed, a map number).
std::optional<uint32_t> ParseSeed(std::string_view text) {
  uint32_t value = 0;
  // from_chars skips no blanks and takes no sign for an unsigned type. "12a" parses as 12 but
  // leaves end on the "a", and "4294967296" sets ec as out of range, so both are refused by the
  // test below.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Game time no run is meant to reach: a year.
constexpr int kMaxSeconds = 365 * 24 * 60 * 60;

// A finite number of seconds up to kMaxSeconds (negative: until quit).
// "nan", "inf", 1e308 and the empty text are refused: a headless run would
// never end.
std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0;
  auto [end, ec] = engine::ReadDecimal(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value > kMaxSeconds)
    return std::nullopt;
  return value;
}

// A frame's game time is held to 0.1 s (a slow frame slows the game down),
// so below 10 frames a second the game would play in slow motion.
constexpr int kMinFps = 10;

// Both bounds are inclusive. The error text of --window prints them too, so a change here shows
// there.
constexpr int kMinWindowSide = 90;
constexpr int kMaxWindowSide = 16384;

// "540x960": two whole numbers within the window's bounds.
std::optional<std::pair<int, int>> ParseWindowSize(std::string_view text) {
  // The split is at the first lower-case x. "540x960x2" leaves "960x2" for the height and "x960"
  // an empty width; ParseSeed refuses both.
  size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto w = ParseSeed(text.substr(0, x)), h = ParseSeed(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  // The range is tested while the numbers are still unsigned, so 4294967295 is turned away before
  // the cast to int could make it negative.
  auto in = [](uint32_t v) { return v >= static_cast<uint32_t>(kMinWindowSide) && v <= static_cast<uint32_t>(kMaxWindowSide); };
  if (!in(*w) || !in(*h)) return std::nullopt;
  return std::pair{static_cast<int>(*w), static_cast<int>(*h)};
}

// "a:b:c" as its pieces; no empty ones.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // For "a::b", start goes 0, 2, 3, 5: "a" is taken, the empty piece at 2 is skipped, "b" is
  // taken, and 5 is past the size of 4. The last piece sets end to the size, so the step past it
  // ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The schemes the remote configuration may be fetched over, with something after them.
bool IsRemoteConfigAddress(const std::string& url) {
  for (std::string_view scheme : {"http://", "https://", "file://"}) {
    if (url.size() > scheme.size() && url.compare(0, scheme.size(), scheme) == 0) return true;
  }
  return false;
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
  cli.add_option("--seconds", seconds, "Quit after this many seconds of game time, at most a year (negative: until quit)");
  cli.add_option("--frames", config.frames, "Quit after this many frames")->check(CLI::PositiveNumber);
  cli.add_option("--screenshot", config.screenshot, "Save the last frame as PNG");
  cli.add_option("--profile", config.profileDir, "Folder of the preference store");
  cli.add_option("--data", config.dataDir, "Resource folder (maps, texts, art)");
  cli.add_option("--seed", seed, "Seed of the random source");
  cli.add_option("--map", map, "Play this map (0-99) as a practice run: nothing of it is stored");
  std::string mapsDir;
  cli.add_option("--maps", mapsDir, "Play this folder's maps (map_0.xml ... a map pack) in place of the game's, "
                                    "with their own progress");
  cli.add_option("--lang", config.lang, "Language of the texts: ko or en")->check(CLI::IsMember({"ko", "en"}));
  cli.add_option("--log", config.logFile, "Write the log to this file (a regular file or a terminal)");
  cli.add_option("--input", config.inputFile, "Replay pointer, key and pad events from this file, a pipe too (TIME down|move|up X Y; TIME key down|up NAME; TIME pad down|up BUTTON; TIME pad axis AXIS VALUE; TIME close; TIME quit); a recording of "
                 "other rules (\"# rules N\") or of an unknown \"# format N\" is refused");
  cli.add_option("--fps", config.fps, "Frames a second in a window: 0 (as fast as possible), or 10 and more")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  cli.add_option("--record", config.recordFile, "Write the pointer and key events to this file, as an --input script headed by its format, seed and "
                 "rules version");
  std::string remoteConfig;
  cli.add_option("--remote-config", remoteConfig,
                 "Fetch the remote configuration from this address (http, https or file), in any run");
  std::string servicesDir, cloudDir, playerName;
  cli.add_option("--services", servicesDir,
                 "The games services (leaderboards, achievements, saved games): a server's http:// or https:// "
                 "address, or a folder shared by the profiles on this machine; default in a window: the build's "
                 "server, else the user's data folder. A headless run has games services only with it");
  cli.add_option("--cloud-dir", cloudDir, "Keep the saved games in this folder (a synced one) instead");
  cli.add_option("--player", playerName, "The player's display name on the leaderboards (kept in the profile)");
  std::string dumpState;
  cli.add_option("--dump-state", dumpState, "Write the game state as JSON to this file at exit");
  std::string window;
  cli.add_option("--window", window, "Window size in points, WxH (otherwise the size of the last run)");
  cli.add_flag("--fullscreen", config.fullScreen, "Start in desktop full screen (F11 switches)");
  cli.set_version_flag("--version", engine::Application::version(), "Print the version and exit");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return cli.exit(e);  // --help, --version
    engine::Debug::LogError(std::string("Command line: ") + e.what() + " (see --help)");
    std::fputs(cli.help().c_str(), stderr);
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
  if (cli.count("--maps")) {
    int count = 0;
    if (auto bad = map_pack::CheckPlayable(mapsDir, count)) {
      engine::Debug::LogError("--maps: " + *bad);
      return engine::kExitBadOption;
    }
    PatternLoader::Instance().SetPackFolder(std::filesystem::absolute(mapsDir).string());
    DataManager::miMapCount = count;
    config.prefsSubdir = map_pack::ProgressFolder(mapsDir);
    config.profileKeys = DataManager::PlayerSettingKeys();  // the settings stay the player's
    engine::Debug::Log("Map pack " + mapsDir + ": " + std::to_string(count) + " maps, progress in " + config.prefsSubdir);
  }
  if (cli.count("--map")) {
    auto value = ParseSeed(map);
    if (!value || *value >= static_cast<uint32_t>(DataManager::miMapCount)) {
      engine::Debug::LogError("--map needs a map number from 0 to " + std::to_string(DataManager::miMapCount - 1) +
                              ", got \"" + map + "\"");
      return engine::kExitBadOption;
    }
    DataManager::miPracticeMap = static_cast<int>(*value);
  }
  // A recorded game names its seed and practice map at its top: playing it
  // back uses them unless the command line says otherwise.
  if (!config.inputFile.empty()) {
    // Read once: a pipe gives its text one time only.
    config.inputText = engine::InputScript::Read(config.inputFile);
    if (!config.inputText) return engine::kExitBadInputScript;
    const std::string& text = *config.inputText;
    bool bad = false;
    // A recording names its format and the rules it was played under; one of
    // other rules would play another game, so it is refused. Scripts without
    // the lines (hand-written ones, older recordings) play as they are.
    const auto formatOf = engine::InputScript::HeaderNumber(text, config.inputFile, "format", &bad);
    if (bad) return engine::kExitBadInputScript;
    if (formatOf && *formatOf != engine::InputScript::kFormatVersion) {
      engine::Debug::LogError(config.inputFile + ": replay format " + std::to_string(*formatOf) +
                              " is not one this build reads (it reads format " +
                              std::to_string(engine::InputScript::kFormatVersion) + ")");
      return engine::kExitReplayMismatch;
    }
    const auto rulesOf = engine::InputScript::HeaderNumber(text, config.inputFile, "rules", &bad);
    if (bad) return engine::kExitBadInputScript;
    if (rulesOf && *rulesOf != kRulesVersion) {
      engine::Debug::LogError(config.inputFile + " was recorded under rules version " + std::to_string(*rulesOf) +
                              "; this build plays rules version " + std::to_string(kRulesVersion) +
                              ", so it would play another game");
      return engine::kExitReplayMismatch;
    }
    const auto seedOf = engine::InputScript::HeaderNumber(text, config.inputFile, "seed", &bad);
    if (bad) return engine::kExitBadInputScript;
    const auto mapOf = engine::InputScript::HeaderNumber(text, config.inputFile, "map", &bad);
    if (bad || (mapOf && *mapOf >= static_cast<uint32_t>(G::MAP_COUNT))) {
      if (!bad)
        engine::Debug::LogError(config.inputFile + ": \"# map\" needs a map number from 0 to " +
                                std::to_string(G::MAP_COUNT - 1));
      return engine::kExitBadInputScript;
    }
    if (seedOf && !config.seed) config.seed = *seedOf;
    if (seedOf && *config.seed != *seedOf)
      engine::Debug::LogWarning(config.inputFile + " was recorded with seed " + std::to_string(*seedOf) +
                                "; playing it with --seed " + std::to_string(*config.seed));
    if (mapOf && !cli.count("--map")) DataManager::miPracticeMap = static_cast<int>(*mapOf);
    if (mapOf && DataManager::miPracticeMap != static_cast<int>(*mapOf))
      engine::Debug::LogWarning(config.inputFile + " was recorded on map " + std::to_string(*mapOf) +
                                "; playing it with --map " + std::to_string(DataManager::miPracticeMap));
  }
  if (!config.recordFile.empty()) config.recordComments.push_back("rules " + std::to_string(kRulesVersion));
  if (!config.recordFile.empty() && DataManager::miPracticeMap >= 0)
    config.recordComments.push_back("map " + std::to_string(DataManager::miPracticeMap));
  if (cli.count("--seconds")) {
    auto value = ParseSeconds(seconds);
    if (!value) {
      engine::Debug::LogError("--seconds needs a finite number of at most " + std::to_string(kMaxSeconds) +
                              " (a year), got \"" + seconds + "\"");
      return engine::kExitBadOption;
    }
    config.seconds = *value;
  }
  if (config.fps > 0 && config.fps < kMinFps) {
    engine::Debug::LogError("--fps needs 0 (as fast as possible) or " + std::to_string(kMinFps) +
                            " and more: below that the game would run slow, got " + std::to_string(config.fps));
    return engine::kExitBadOption;
  }
  if (cli.count("--window")) {
    auto size = ParseWindowSize(window);
    if (!size) {
      engine::Debug::LogError("--window needs WIDTHxHEIGHT in points, each from " + std::to_string(kMinWindowSide) +
                              " to " + std::to_string(kMaxWindowSide) + ", got \"" + window + "\"");
      return engine::kExitBadOption;
    }
    config.width = size->first;
    config.height = size->second;
    config.windowSize = true;
  }
  DesktopClientOptions clients;
  if (cli.count("--remote-config")) {
    if (!IsRemoteConfigAddress(remoteConfig)) {
      engine::Debug::LogError("--remote-config needs an http://, https:// or file:// address, got \"" + remoteConfig +
                              "\"");
      return engine::kExitBadOption;
    }
    clients.remoteConfigUrl = remoteConfig;
  } else if (!config.headless) {
    clients.remoteConfigUrl = USettings::REMOTE_CONFIG_URL;
  }
  clients.device.installedApps = SplitList(std::string(USettings::DESKTOP_INSTALLED_APPS));
  clients.device.promotionStoreUrl = USettings::URL_MARKET_APP_PREFIX;
  for (const auto& ad : USettings::HOUSE_ADS)
    clients.ads.promos.push_back({std::string(ad.title), std::string(ad.message), std::string(ad.titleEn),
                                  std::string(ad.messageEn), std::string(ad.picture)});
  for (const auto& game : USettings::OUR_GAMES)
    clients.device.promotedApps.push_back(
        {std::string(game.id), std::string(game.name), std::string(game.ko), std::string(game.en)});
  // The cards speak the game's language.
  clients.ads.english = clients.device.english = [] { return DataManager::Instance().GetIsEnglish(); };
  // The media volume is the music's: its channel's volume while music is on.
  clients.device.mediaVolume = [] {
    if (!SoundManager::HasInstance() || !DataManager::mbMusic) return 0.f;
    const engine::AudioSource* bgm = SoundManager::Instance().audioBGM;
    return bgm ? bgm->volume : 0.f;
  };
  const fs::path exeFolder = ExeFolder(argv[0]);
  config.defaultResourceRoots = DefaultResourceRoots(exeFolder);
  const std::string shared = InstalledResources(exeFolder);
  config.generatedResourceRoots = {shared.empty() ? std::string(REEFPOP_GENERATED_RESOURCES) : shared};
  // Which scene loads the preferences, and when, is the scenes' contract
  // (scenes/scene_setup.h).
  config.onStartup = [&config, clients, servicesDir, cloudDir, playerName]() mutable {
    // A window run has the desktop games services; a headless one only when
    // given its folder, so scripted runs never touch the user's.
    // A map pack's runs stay out of the leaderboards and saved games: its
    // levels are not the game's.
    const bool pack = !PatternLoader::Instance().PackFolder().empty();
    const std::string server = !servicesDir.empty()    ? servicesDir
                               : config.headless        ? std::string()
                                                        : std::string(USettings::SERVICES_URL);
    if (!pack && OnlineGamesServices::IsServerAddress(server)) {
      OnlineServicesOptions& online = clients.onlineServices.emplace();
      online.url = server;
      online.profileDir = engine::Application::persistentDataPath();
      online.playerName = playerName;
      online.catalogue = GameServicesCatalogue();
      if (config.headless) online.waitForRepliesMs = 10000;
      if (!cloudDir.empty()) engine::Debug::LogWarning("--cloud-dir is not used: the saved games are the server's");
    } else if (!pack && (!config.headless || !servicesDir.empty())) {
      DesktopServicesOptions& games = clients.gamesServices.emplace();
      games.servicesDir = servicesDir.empty() ? DesktopGamesServices::DefaultServicesDir() : servicesDir;
      games.cloudDir = cloudDir;
      games.profileDir = engine::Application::persistentDataPath();
      games.playerName = playerName;
      games.catalogue = GameServicesCatalogue();
    }
    InstallDesktopClients(std::move(clients));
    RegisterScenes();
  };
  // The remote configuration is fetched in every run, whatever --scene.
  config.onFirstScene = [] { StartAppServices(); };
  bool dumpFailed = false;
  if (!dumpState.empty()) config.onExit = [dumpState, &dumpFailed] { dumpFailed = !WriteStateDump(dumpState); };
  const int code = engine::RunApp(config);
  // The first failure names the exit code; each one has said its line.
  return code == engine::kExitOk && dumpFailed ? engine::kExitDumpFailed : code;
}
