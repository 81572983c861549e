// reefpop-bot: plays the maps headless through the real game, one line per
// level and a summary, and writes each game as a replayable --input script.
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exit_codes.h"
#include "engine/log.h"
#include "game/define/define.h"
#include "tools/bot/bot.h"
#include "tools/bot/report.h"

namespace fs = std::filesystem;

namespace {

// Takes digits and nothing else, since from_chars skips no white space and knows no plus sign.
// "12" gives 12; "12x" stops before the end, "-3" is below zero, and a number too large for int
// sets ec, so each of those gives nullopt, as does empty text.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Prints the reason alone. The callers in main ignore the false and return their own exit code on
// the next line, so a new call needs its own return as well.
bool Fail(const std::string& why) {
  std::fprintf(stderr, "reefpop-bot: %s (see --help)\n", why.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"reefpop-bot: plays Reef Pop's maps through the real game"};
  std::string data, maps, seeds = "1", replayDir, reportDir;
  bool check = false;
  cli.add_option("--data", data, "Resource folder whose maps are played (default: the game's own)");
  cli.add_option("--maps", maps, "Maps to play, A-B or N (default: every map of the data folder)");
  cli.add_option("--seeds", seeds, "Seeds per map: 1 to K (default 1)");
  cli.add_option("--replay-dir", replayDir, "Write each game as an --input script map<N>-seed<S>.input here");
  cli.add_option("--report", reportDir,
                 "Write the map report here: report.csv, report.md, map-report.png (5 seeds unless --seeds says)");
  cli.add_flag("--check", check, "Exit 1 when a map played was never cleared");
  std::string soak, soakEvery = "1000";
  cli.add_option("--soak", soak, "Play this many levels in one run, title -> level -> title, and report memory");
  cli.add_option("--soak-every", soakEvery, "With --soak: a line every this many levels (default 1000)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help as a ParseError whose exit code is 0, and cli.exit then prints the help
    // text. Real mistakes fall through to the one-line message and the bad-option code.
    if (e.get_exit_code() == 0) return cli.exit(e);
    std::fprintf(stderr, "reefpop-bot: %s (see --help)\n", e.what());
    return engine::kExitBadOption;
  }
  engine::Debug::SetEcho(false);

  // The folder to look in here: it serves the folder test and the search for map files. The play
  // options get `data` itself, which stays empty when the option is not given and so means the
  // game's own resources.
  const std::string root = data.empty() ? std::string(REEFPOP_SOURCE_RESOURCES) : data;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    std::fprintf(stderr, "reefpop-bot: no resources folder %s\n", root.c_str());
    return engine::kExitNoResources;
  }
  // A soak run returns from inside this block, so --maps, --seeds, --replay-dir, --report and
  // --check have no effect on it. Its seed stays at the default in SoakOptions.
  if (!soak.empty()) {
    auto levels = WholeNumber(soak);
    auto every = WholeNumber(soakEvery);
    if (!levels || *levels < 1 || !every || *every < 1) {
      Fail("--soak and --soak-every need a whole number from 1, got \"" + soak + "\" and \"" + soakEvery + "\"");
      return engine::kExitBadOption;
    }
    bot::SoakOptions o;
    o.levels = *levels;
    o.every = *every;
    o.dataDir = data;
    o.defaultResourceRoots = {REEFPOP_SOURCE_RESOURCES, REEFPOP_GENERATED_RESOURCES};
    o.generatedResourceRoots = {REEFPOP_GENERATED_RESOURCES};
    const bot::SoakResult r = bot::Soak(o, stdout);
    // Success needs all three: the full number of levels, no stall, and a zero exit code from the
    // game. A run that ends early without being stuck therefore still prints FAILED and exits with
    // 1.
    const bool done = r.levels == o.levels && !r.stuck && r.exitCode == 0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 204800 prints as 200.0 MB. The first and last
    // readings fall back to 0.0 when the run ended before it took one, because front() and back()
    // need a filled vector.
    std::printf("soak %s levels=%d clears=%d%s exit=%d rss_mb_first=%.1f rss_mb_last=%.1f peak_rss_mb=%.1f\n",
                done ? "done" : "FAILED", r.levels, r.clears, r.stuck ? " stuck" : "", r.exitCode,
                r.rssMb.empty() ? 0.0 : r.rssMb.front(), r.rssMb.empty() ? 0.0 : r.rssMb.back(),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return done ? engine::kExitOk : 1;
  }
  int first = 0, last = G::MAP_COUNT - 1;
  bool listed = false;
  if (!maps.empty()) {
    const auto dash = maps.find('-');
    // Without a dash, find gives npos and substr takes the whole text, so "5" means 5 to 5. "3-7"
    // splits into 3 and 7. "-5" and "3-" leave one side empty and "3-7-9" leaves "7-9" on the
    // right, none of which WholeNumber accepts.
    auto a = WholeNumber(maps.substr(0, dash));
    auto b = dash == std::string::npos ? a : WholeNumber(maps.substr(dash + 1));
    if (!a || !b || *a > *b || *b >= G::MAP_COUNT) {
      Fail("--maps needs A-B or N with 0 <= A <= B <= " + std::to_string(G::MAP_COUNT - 1) + ", got \"" + maps + "\"");
      return engine::kExitBadOption;
    }
    first = *a;
    last = *b;
    listed = true;
  }
  // Asks whether the option was given, not what it holds, so an explicit "--seeds 1" with --report
  // still plays one seed. This has to come before the text is parsed below.
  if (!reportDir.empty() && !cli.count("--seeds")) seeds = "5";
  auto seedCount = WholeNumber(seeds);
  if (!seedCount || *seedCount < 1 || *seedCount > 1000) {
    Fail("--seeds needs a whole number from 1 to 1000, got \"" + seeds + "\"");
    return engine::kExitBadOption;
  }
  if (!replayDir.empty()) {
    // The error code from creating the folder is not looked at. The test after it decides, so a
    // folder that already exists is fine and a file of that name is refused.
    fs::create_directories(replayDir, ec);
    if (!fs::is_directory(replayDir, ec)) {
      Fail("cannot make the replay folder " + replayDir);
      return engine::kExitBadOption;
    }
  }

  bot::LevelOptions options;
  options.dataDir = data;
  options.defaultResourceRoots = {REEFPOP_SOURCE_RESOURCES, REEFPOP_GENERATED_RESOURCES};
  options.generatedResourceRoots = {REEFPOP_GENERATED_RESOURCES};
  int levels = 0, clears = 0, clearShots = 0, mispredicted = 0, shots = 0;
  double gameS = 0, wallMs = 0, choiceMs = 0, choiceMax = 0;
  size_t choices = 0;
  std::map<int, bot::MapStats> perMap;
  for (int map = first; map <= last; ++map) {
    // Without --maps, the maps the folder holds.
    if (!listed && !fs::exists(fs::path(root) / "Data/Map" / ("map_" + std::to_string(map) + ".xml"), ec)) continue;
    // Creates the entry before the first game, because Add does not set the map number. The
    // ordered map also keeps the later lists in map order.
    perMap[map].map = map;
    for (int s = 1; s <= *seedCount; ++s) {
      const uint32_t seed = static_cast<uint32_t>(s);
      options.replayFile.clear();
      if (!replayDir.empty())
        options.replayFile =
            (fs::path(replayDir) / ("map" + std::to_string(map) + "-seed" + std::to_string(seed) + ".input")).string();
      bot::LevelResult r = bot::PlayLevel(map, seed, options);
      std::printf("%s\n", bot::FormatLine(r).c_str());
      // Shows each line as its level ends, also when the output goes to a pipe or file, where
      // stdio would otherwise hold it back.
      std::fflush(stdout);
      ++levels;
      shots += r.shots;
      mispredicted += r.mispredicted;
      gameS += r.gameSeconds;
      wallMs += r.wallMs;
      for (double ms : r.choiceMs) {
        choiceMs += ms;
        choiceMax = std::max(choiceMax, ms);
      }
      // Counts the timed choices separately from the shots, so the mean below is per measured
      // choice.
      choices += r.choiceMs.size();
      perMap[map].Add(r);
      if (r.clear) {
        ++clears;
        clearShots += r.shots;
      }
    }
  }
  std::string never;
  std::vector<bot::MapStats> stats;
  for (auto& [map, m] : perMap) {
    // Builds a list such as "3,17" from the maps that were played. Maps skipped for want of a file
    // have no entry and so do not count as never cleared.
    if (m.clears == 0) never += (never.empty() ? "" : ",") + std::to_string(map);
    stats.push_back(m);
  }
  char summary[512];
  // Each ratio tests its divisor first, since a folder without map files leaves all the totals at
  // zero. Speed is game time over wall time in the same unit: 120 game seconds in 400 ms is 120 *
  // 1000 / 400, or 300x.
  std::snprintf(
      summary, sizeof summary,
      "summary levels=%d clear=%d clear_rate=%.1f%% mean_shots_clear=%.1f never_cleared=%s game_s=%.1f wall_s=%.2f "
      "speed=%.0fx choice_ms_mean=%.3f choice_ms_max=%.3f mispredicted=%d/%d",
      levels, clears, levels ? 100.0 * clears / levels : 0.0, clears ? static_cast<double>(clearShots) / clears : 0.0,
      never.empty() ? "none" : never.c_str(), gameS, wallMs / 1000.0, wallMs > 0 ? gameS * 1000.0 / wallMs : 0.0,
      choices ? choiceMs / static_cast<double>(choices) : 0.0, choiceMax, mispredicted, shots);
  std::printf("%s\n", summary);
  int code = engine::kExitOk;
  // The report quotes the finished summary, so it comes after the snprintf. A failed report and a
  // failed --check each set the code to 1 and neither hides the other's message.
  if (!reportDir.empty() && !bot::WriteReport(reportDir, stats, *seedCount, summary)) code = 1;
  if (check && !never.empty()) {
    std::fprintf(stderr, "reefpop-bot: never cleared: map %s\n", never.c_str());
    code = 1;
  }
  return code;
}
