// reefpop-bot's player: chooses each shot of a running level the way a good
// player would, and plays whole levels through the real game (the game
// scene, its rules, physics and frame loop) by feeding pointer events.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "game/define/define.h"
#include "game/auto/aim_chooser.h"
#include "game/game/cluster_search.h"

class Game;

namespace bot {

// The choice of aim lives in the game (the title's demo uses it too).
using namespace autoplay;

struct LevelResult {
  int map = 0;
  uint32_t seed = 0;
  bool clear = false;
  bool playable = true;  // the level reached its first shot
  int shots = 0;
  int crabs = 0;
  int descents = 0;
  int mispredicted = 0;  // shots that landed elsewhere than predicted
  double gameSeconds = 0.0;
  double wallMs = 0.0;
  std::vector<double> choiceMs;
};

struct LevelOptions {
  std::string dataDir;     // empty: the game's own resources
  std::string replayFile;  // empty: none written; else also its end state, FILE with .json
  std::vector<std::string> defaultResourceRoots;
  std::vector<std::string> generatedResourceRoots;
  double maxGameSeconds = 1800;  // a level still running then is a fail
};

// Where the player presses to move on between levels: the button the popup
// on top names as its way on (engine::Popup::advance: the review's Later, a
// result's tap, a card's close), or with no popup open the title's start;
// none while that button cannot be reached yet.
std::optional<engine::Vector2> NextPress();

// Plays map `map` with `seed` as a practice run in a fresh profile, the way
// `reefpop --headless --scene Game --map N --seed S` runs it.
LevelResult PlayLevel(int map, uint32_t seed, const LevelOptions& options);

// Level after level in one run of the game, the way a player goes: the
// title's start button, the level, a tap on its result popup back to the
// title, and again; the progress is stored in one profile as the game
// stores it. Every `every` levels (and after the last) it prints a line on
// `out`: levels, clears, resident memory, the runtime's objects, behaviours,
// waiting calls, routines and tweens, each taken on the title as its start
// button is about to be pressed (the run ends there after the last level),
// game and wall time.
struct SoakOptions {
  int levels = 10000;
  int every = 1000;
  uint32_t seed = 1;
  std::string dataDir;
  std::vector<std::string> defaultResourceRoots;
  std::vector<std::string> generatedResourceRoots;
};
struct SoakResult {
  int levels = 0;
  int clears = 0;
  int titles = 0;             // times back on the title from a level
  bool stuck = false;         // no level ended for an hour of game time
  int exitCode = 0;           // the game's own
  std::vector<double> rssMb;  // at each line
};
SoakResult Soak(const SoakOptions& options, std::FILE* out);

// "map=N seed=S result=clear|fail shots=N crabs=N descents=N game_s=X wall_ms=X"
std::string FormatLine(const LevelResult& r);

}  // namespace bot
