/*
 * Plays the real game by hooking a callback into each frame of engine::RunApp and feeding pointer
 * events. PlayLevel hands one level to Player, which presses at an aim, releases in a later frame
 * and waits until the shot has landed. Soak runs Flow instead, which makes a Player for each level
 * and itself presses the buttons between levels. Both entry points reset process-wide state and
 * delete their temporary profile before and after a run, so two runs must not overlap in one
 * process.
 */
#include "tools/bot/bot.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/app.h"
#include "engine/application.h"
#include "engine/exit_codes.h"
#include "engine/file_in.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/process_state.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "game/aim/liner.h"
#include "game/bubble/tile.h"
#include "game/define/rules_version.h"
#include "game/define/scene_names.h"
#include "game/game/cluster_search.h"
#include "game/game/game.h"
#include "engine/popup.h"
#include "game/dump/state_dump.h"
#include "game/progress/data_manager.h"
#include "platform/clients.h"
#include "scenes/scenes.h"

using engine::Vector2;

namespace bot {
namespace {

bool Shown(const engine::Ref<engine::GameObject>& o) { return o && o->activeSelf(); }

}  // namespace

// ---- playing a level ------------------------------------------------------------

namespace {

// Notes where the shot it rides on was placed (its own handler has run by then).
class ShotWatch : public engine::Behaviour {
 public:
  // These point into the Player that fired the shot, which must stay alive as long as the shot can
  // still collide.
  bool* placed = nullptr;
  int* row = nullptr;
  int* col = nullptr;

 protected:
  void OnCollisionEnter2D(const engine::Collision2D&) override {
    Tile* t = gameObject().GetComponent<Tile>();
    // Contacts before the bubble has snapped into a cell are passed over; once *placed is set,
    // later contacts must not overwrite the cell.
    if (*placed || !t || !t->mbSnapped) return;
    *placed = true;
    *row = t->row;
    *col = t->col;
  }
};

// A small state machine for one level, driven by Frame. It fills the result in place through r_,
// so the LevelResult must outlive it, and finished_ is never cleared, so each level needs a new
// Player.
class Player {
 public:
  // `quitAtEnd`: the run ends with the level (else the level's popup stays
  // for whoever plays on).
  Player(LevelResult& result, double maxGameSeconds, bool quitAtEnd = true)
      : r_(result), maxGameSeconds_(maxGameSeconds), quitAtEnd_(quitAtEnd) {}

  void Frame(double clock) {
    Game* game = Game::instance.get();
    if (start_ < 0) start_ = engine::Time::time;  // the level's clock starts with its first frame
    const double t = engine::Time::time - start_;
    if (!game || finished_) return;
    if (Ended(*game)) {
      Finish(*game, clock, Shown(game->popClear));
      return;
    }
    // Two limits end a level that goes nowhere: maxGameSeconds_ overall, and 30 s of game time for
    // the first shot to become possible. With a limit of 1800, a level with no shot by 30 s ends
    // as not playable, one still running past 1800 s as a playable fail.
    if (t > maxGameSeconds_ || (!started_ && t > 30.0)) {
      r_.playable = started_;
      Finish(*game, clock, false);
      return;
    }
    switch (phase_) {
      case Phase::Waiting: {
        if (!game->Targetable() || !game->TileOf(game->curBubble)) return;
        if (!started_) {
          started_ = true;
          roofStart_ = game->objRoof->transform().position().y;
        }
        const auto t0 = std::chrono::steady_clock::now();
        Aim aim = ChooseAim(*game);
        r_.choiceMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        target_ = aim.target;
        // Down and Up go out in separate frames: the pivot turns to the pointer in between, and
        // the Pressed phase traces the shot from its real direction.
        Feed(clock, engine::PointerPhase::Down, "down");
        phase_ = Phase::Pressed;
        return;
      }
      case Phase::Pressed: {
        // The pivot has turned to the pointer: the shot flies along its up.
        predicted_ = Trace(ReadAimFrame(*game), game->objLiner->transform().up());
        // The watch must be in place and placed_ cleared before the release below, or the flight
        // would be judged by the previous shot's cell.
        if (Tile* cur = game->TileOf(game->curBubble)) {
          placed_ = false;
          auto& watch = cur->gameObject().AddComponent<ShotWatch>();
          watch.placed = &placed_;
          watch.row = &row_;
          watch.col = &col_;
        }
        Feed(clock, engine::PointerPhase::Up, "up");
        ++r_.shots;
        phase_ = Phase::Flying;
        return;
      }
      case Phase::Flying:
        if (!placed_) return;
        // A trace that found no landing counts as a misprediction too. Row and column must both
        // match: predicted 4,3 and landed 4,2 counts one.
        if (!predicted_.found || predicted_.row != row_ || predicted_.col != col_) ++r_.mispredicted;
        phase_ = Phase::Waiting;
        return;
    }
  }

  const std::string& script() const { return script_; }
  bool finished() const { return finished_; }
  // Between shots: no press of its own in progress.
  bool idle() const { return phase_ == Phase::Waiting; }

 private:
  enum class Phase { Waiting, Pressed, Flying };

  static bool Ended(const Game& game) { return game.mbGameOver || Shown(game.popClear) || Shown(game.popFail); }

  void Feed(double clock, engine::PointerPhase phase, const char* name) {
    char line[96];
    // 17 significant digits bring a double back exactly, 9 a float, so the script keeps the very
    // clock and point used here.
    std::snprintf(line, sizeof line, "%.17g %s %.9g %.9g\n", clock, name, static_cast<double>(target_.x),
                  static_cast<double>(target_.y));
    script_ += line;
    engine::Input::FeedWorldPointer(phase, target_);
  }

  void Finish(const Game& game, double clock, bool clear) {
    if (finished_) return;
    finished_ = true;
    r_.clear = clear;
    r_.crabs = game.miFreeFishCount;
    r_.gameSeconds = engine::Time::time - start_;
    // The drop divided by INTERVAL_Y is the number of descents. Rounding absorbs float error:
    // 2.999 steps give 3, where a plain cast would give 2. Without a first shot there is no start
    // height, and descents stays 0.
    if (started_ && game.objRoof)
      r_.descents =
          static_cast<int>(std::lround((roofStart_ - game.objRoof->transform().position().y) / G::INTERVAL_Y));
    if (!quitAtEnd_) return;
    char line[64];
    std::snprintf(line, sizeof line, "%.17g quit\n", clock);
    script_ += line;
    engine::Application::Quit();
  }

  LevelResult& r_;
  double maxGameSeconds_;
  bool quitAtEnd_;
  double start_ = -1.0;
  Phase phase_ = Phase::Waiting;
  bool started_ = false;
  bool finished_ = false;
  float roofStart_ = 0.f;
  Vector2 target_{};
  Landing predicted_;
  bool placed_ = false;
  int row_ = 0, col_ = 0;
  std::string script_;
};

// Everything process-wide as a fresh process has it, its clients too (each
// run's start-up installs its own): each level is played as its own run of
// the game would play it.
void ResetProcessState() { engine::ProcessState::ResetAll(); }

// The run `reefpop --headless --scene SCENE --seed S --profile P [--data D]`
// makes.
template <class Options>
engine::AppConfig HeadlessRun(const char* scene, uint32_t seed, const Options& options, const std::string& profile) {
  engine::AppConfig config;
  config.headless = true;
  config.firstScene = scene;
  config.seed = seed;
  config.dataDir = options.dataDir;
  config.profileDir = profile;
  config.defaultResourceRoots = options.defaultResourceRoots;
  config.generatedResourceRoots = options.generatedResourceRoots;
  config.onStartup = [] {
    InstallDesktopClients();
    RegisterScenes();
  };
  return config;
}

// The second number of statm is the resident size in pages: 25600 pages of 4096 bytes give 100 MB.
// If the file can't be read, the result is 0.
double RssMb() {
  std::istringstream statm(engine::ReadFileBounded("/proc/self/statm").bytes.value_or(std::string()));
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

std::optional<Vector2> NextPress() {
  const engine::Popup* top = engine::Popups::Top();
  const engine::Button* b = engine::Popups::Reachable(top ? top->advance : "BtnPlay");
  if (!b) return std::nullopt;
  return b->transform().position().xy();
}

namespace {

// The player of a soak: the level Player in each level, and the buttons
// between levels.
class Flow {
 public:
  Flow(const SoakOptions& options, SoakResult& result, std::FILE* out)
      : o_(options), r_(result), out_(out), wallStart_(std::chrono::steady_clock::now()) {}

  // Works in a fixed order: finish a press, check for being stuck, let the level's Player act, sit
  // out the wait, then press the next button. A pending release comes first, so a button press
  // lasts exactly one frame.
  void Frame(double) {
    if (release_) {
      engine::Input::FeedWorldPointer(engine::PointerPhase::Up, at_);
      release_ = false;
      wait_ = 10;  // what the press opens takes a moment
      return;
    }
    // The counter returns to 0 just at a level's end. 60 x 3600 is 216000, so the run gives up on
    // the 216001st counted frame without one.
    if (++idleFrames_ > kStuckFrames) {
      r_.stuck = true;
      engine::Application::Quit();
      return;
    }
    const bool inGame = engine::SceneManager::GetActiveScene().name() == kSceneGame;
    if (inGame) {
      if (!player_) {
        // Player keeps a reference to level_, so it is emptied before the new Player starts to
        // fill it.
        level_ = LevelResult{};
        player_.emplace(level_, 1800.0, false);
      }
      player_->Frame(0.0);
      // finished() stays true while the result popup is up; counted_ keeps the level from being
      // counted again in each of those frames.
      if (player_->finished() && !counted_) LevelEnded();
      if (!player_->idle()) return;
    } else if (player_) {
      player_.reset();  // back on the title
      counted_ = false;
      ++r_.titles;
    }
    if (wait_ > 0) {
      --wait_;
      return;
    }
    if (auto at = NextPress()) {
      if (!engine::Popups::Top()) {
        // The title, settled: the same moment for every line.
        if (sampleDue_) Sample();
        // Tested after the sample, so the last level's line is printed before the run quits.
        if (r_.levels >= o_.levels) {
          engine::Application::Quit();
          return;
        }
      }
      at_ = *at;
      engine::Input::FeedWorldPointer(engine::PointerPhase::Down, at_);
      release_ = true;
      return;
    }
  }

 private:
  static constexpr long kStuckFrames = 60L * 3600;  // an hour of game time without a level's end

  void LevelEnded() {
    counted_ = true;
    idleFrames_ = 0;
    ++r_.levels;
    if (level_.clear) ++r_.clears;
    // With levels 25 and every 10, lines fall due after levels 10, 20 and 25; the sample itself
    // waits for the title. every is a divisor here and must not be 0.
    if (r_.levels % o_.every == 0 || r_.levels == o_.levels) sampleDue_ = true;
  }

  void Sample() {
    sampleDue_ = false;
    const engine::Runtime::Counts c = engine::Runtime::Get().counts();
    const double rss = RssMb();
    r_.rssMb.push_back(rss);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    std::fprintf(
        out_,
        "soak levels=%d clears=%d titles=%d rss_mb=%.1f objects=%zu behaviours=%zu calls=%zu routines=%zu tweens=%d "
        "game_h=%.2f wall_s=%.1f\n",
        r_.levels, r_.clears, r_.titles, rss, c.objects, c.behaviours, c.calls, c.routines,
        engine::Tween::ActiveCount(), engine::Time::time / 3600.0, wall);
    std::fflush(out_);
  }

  const SoakOptions& o_;
  SoakResult& r_;
  std::FILE* out_;
  std::chrono::steady_clock::time_point wallStart_;
  std::optional<Player> player_;
  LevelResult level_;
  bool counted_ = false;
  bool release_ = false;
  bool sampleDue_ = false;
  int wait_ = 0;
  long idleFrames_ = 0;
  Vector2 at_{};
};

}  // namespace

SoakResult Soak(const SoakOptions& options, std::FILE* out) {
  namespace fs = std::filesystem;
  SoakResult result;
  // The process id keeps bots running side by side out of each other's profile. The folder is
  // deleted first so that no stored progress is carried in; it is normally absent, so ec is not
  // looked at.
  const fs::path profile = fs::temp_directory_path() / ("reefpop-bot-soak-" + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(profile, ec);
  ResetProcessState();
  Flow flow(options, result, out);
  engine::AppConfig config = HeadlessRun(kSceneTitle, options.seed, options, profile.string());
  config.onFrame = [&flow](double clock) { flow.Frame(clock); };
  result.exitCode = engine::RunApp(config);
  fs::remove_all(profile, ec);
  ResetProcessState();
  return result;
}

LevelResult PlayLevel(int map, uint32_t seed, const LevelOptions& options) {
  namespace fs = std::filesystem;
  LevelResult result;
  result.map = map;
  result.seed = seed;
  static int counter = 0;
  const fs::path profile =
      fs::temp_directory_path() / ("reefpop-bot-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::error_code ec;
  fs::remove_all(profile, ec);

  ResetProcessState();
  // Set after the reset, since that puts process-wide values back to their start.
  DataManager::miPracticeMap = map;
  Player player(result, options.maxGameSeconds);
  engine::AppConfig config = HeadlessRun(kSceneGame, seed, options, profile.string());
  config.onFrame = [&player](double clock) { player.Frame(clock); };
  // Beside the replay, the state it ends in, as --dump-state writes it.
  std::string dump;
  if (!options.replayFile.empty()) {
    // A replay runs/map7.txt gets its state in runs/map7.json. The dump is made inside the run,
    // before the reset below clears the state it describes.
    dump = fs::path(options.replayFile).replace_extension(".json").string();
    config.onExit = [dump] {
      if (!WriteStateDump(dump)) engine::Debug::LogError("Cannot write the end state " + dump);
    };
  }
  const auto t0 = std::chrono::steady_clock::now();
  const int code = engine::RunApp(config);
  result.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (code != engine::kExitOk) result.playable = false;
  fs::remove_all(profile, ec);
  ResetProcessState();

  // Written last, as the header quotes the finished result, wall time included. The command in it
  // names the input file without its folder, so it fits a shell standing in the replay's own
  // folder.
  if (!options.replayFile.empty()) {
    std::ofstream out(options.replayFile, std::ios::binary);
    out << "# reefpop-bot replay of map " << map << ", seed " << seed << " (" << FormatLine(result) << ")\n"
        << "# reefpop --headless --scene Game --map " << map << " --seed " << seed
        << (options.dataDir.empty() ? "" : " --data " + options.dataDir) << " --input "
        << fs::path(options.replayFile).filename().string() << "\n"
        << "# format " << engine::InputScript::kFormatVersion << "\n# seed " << seed << "\n# rules " << kRulesVersion
        << "\n# map " << map << "\n"
        << player.script();
    if (!out) engine::Debug::LogError("Cannot write the replay " + options.replayFile);
  }
  return result;
}

std::string FormatLine(const LevelResult& r) {
  char line[200];
  // A level that never became playable prints as fail too; playable and mispredicted are not in
  // the line.
  std::snprintf(line, sizeof line, "map=%d seed=%u result=%s shots=%d crabs=%d descents=%d game_s=%.2f wall_ms=%.1f",
                r.map, r.seed, r.clear ? "clear" : "fail", r.shots, r.crabs, r.descents, r.gameSeconds, r.wallMs);
  return line;
}

}  // namespace bot
