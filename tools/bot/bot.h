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
#include "game/game/cluster_search.h"

class Game;

namespace bot {

// Where a shot along one direction ends, by the game's own aim preview
// (Liner::PreviewCast), its wall bounces and its snapping rule.
struct Landing {
  bool found = false;
  int row = 0, col = 0;
  engine::Vector2 pos{};  // the cell's centre
  int bounces = 0;
};

// What the cluster rules would do with the current bubble in one cell.
struct Outcome {
  int pops = 0;         // the same-coloured group, when it pops (3 or more)
  int drops = 0;        // bubbles cut off from row 0 by the pop
  int crabs = 0;        // trapped crabs freed by both
  int holes = 0;        // empty cells above the placed bubble (when it stays)
  int pairs = 0;        // bubbles of its colour it touches, when nothing pops
  bool clears = false;  // the last crab freed, or the board emptied
  bool loses = false;   // the board reaches the loss line after this turn
  float lowest = 0.f;   // lowest bubble after the turn (and its descent), world y
  float score = 0.f;
};

struct Aim {
  engine::Vector2 target{};  // the pointer's world position
  engine::Vector2 dir{};     // the direction it aims along
  Landing landing;
  Outcome outcome;
  float width = 0.f;  // degrees of neighbouring directions that land in the same cell
};

// The launcher's aim range and pointer limits, read from the scene.
struct AimFrame {
  engine::Vector2 pivot{};
  float radius = 0.f;        // the preview's circle
  float maxPointerX = 2.9f;  // pointer positions stay between the walls
};

AimFrame ReadAimFrame(const Game& game);
// The direction the aim pivot takes for a pointer at `target`.
engine::Vector2 AimDirection(const AimFrame& frame, engine::Vector2 target);
Landing Trace(const AimFrame& frame, engine::Vector2 dir);
// A board as the cluster rules would leave it: each bubble's centre, colour,
// row and whether it holds a crab.
struct Imagined {
  ClusterBoard board;
  std::vector<char> fish;
};
// What the current bubble would do in `landing`; `after`, when given, gets
// the board it would leave.
Outcome Weigh(const Game& game, const Landing& landing, Imagined* after = nullptr);
// The most the next shot, of `colour`, could take from `board` in one of
// `cells` (pops, drops and crabs, weighed as Weigh does).
float BestNextShot(const Imagined& board, enumType colour, const std::vector<Landing>& cells);
// The best aim for the current bubble of a level waiting for its shot.
Aim ChooseAim(const Game& game);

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
