// The autoplay's choice of aim: each shot of a running level chosen the way a
// good player would, from the game's own aim preview and cluster rules. Used
// by reefpop-bot and by the title's demo.
#pragma once

#include <vector>

#include "engine/math.h"
#include "game/define/define.h"
#include "game/game/cluster_search.h"

class Game;

namespace autoplay {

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

}  // namespace autoplay
