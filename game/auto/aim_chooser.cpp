#include "game/auto/aim_chooser.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "game/aim/liner.h"
#include "game/bubble/tile.h"
#include "game/game/cluster_search.h"
#include "game/game/game.h"

using engine::Vector2;

namespace autoplay {
namespace {

constexpr int kMaxBounces = 6;
constexpr float kLegLength = 16.f;         // longer than any straight path in the field
constexpr float kCoarseStep = 1.f;         // degrees between the directions tried first
constexpr float kFineStep = 0.25f;         // and between those tried where the landing changes
constexpr size_t kLookAhead = 8;           // aims weighed again with the next bubble
constexpr float kSafeWidth = 0.75f;        // degrees of a run that make its middle a safe aim
constexpr float kLowestPointerY = -3.15f;  // above the cancel line (-3.2)
constexpr float kPointerY = -2.95f;        // where a steep aim is pointed at
constexpr float kPi = 3.14159265358979f;

Tile* TileOf(const Game& game, const engine::Ref<engine::GameObject>& ref) { return game.TileOf(ref); }

// The board without a popped group; from[i] is entry i's index in `board`.
ClusterBoard Without(const ClusterBoard& board, const std::vector<size_t>& group, std::vector<size_t>& from) {
  std::vector<char> popped(board.size(), 0);
  for (size_t m : group) popped[m] = 1;
  ClusterBoard rest;
  from.clear();
  for (size_t i = 0; i < board.size(); ++i)
    if (!popped[i]) {
      rest.Add(board.pos[i], board.type[i], board.row[i], board.removed[i]);
      from.push_back(i);
    }
  return rest;
}

}  // namespace

AimFrame ReadAimFrame(const Game& game) {
  AimFrame f;
  if (game.objLiner) f.pivot = game.objLiner->transform().position().xy();
  if (game.scriptLiner) f.radius = game.scriptLiner->distReal;
  return f;
}

Vector2 AimDirection(const AimFrame& frame, Vector2 target) {
  return Liner::PointerAim(target - frame.pivot).normalized();
}

Landing Trace(const AimFrame& frame, Vector2 dir) {
  Landing out;
  Vector2 origin = frame.pivot;
  // The path length the shot has flown, from where it leaves the launcher
  // (the current bubble hangs posCurLocal.y above the pivot).
  float flown = -G::posCurLocal.y;
  const float perStep = G::BUBBLE_SPEED * engine::Time::fixedDeltaTime;
  for (int bounce = 0; bounce <= kMaxBounces; ++bounce) {
    engine::RaycastHit2D hit = Liner::PreviewCast(origin, frame.radius, dir, kLegLength);
    if (!hit) return out;
    flown += hit.distance;
    const Vector2 contact = origin + dir * hit.distance;
    // The preview stops at the contact, the flight does not: a physics step
    // that meets a bubble bounces the shot off it for the rest of the step,
    // and the shot snaps from where that step leaves it.
    const float rest = std::ceil(flown / perStep - 1e-4f) * perStep - flown;
    const Vector2 centre =
        contact + (dir - hit.normal * (2.f * Vector2::Dot(dir, hit.normal))).normalized() * std::max(rest, 0.f);
    engine::GameObject& other = hit.collider->gameObject();
    std::vector<SNAP_INFO> cells;
    if (other.CompareTag("Bubble")) {
      Tile* t = other.GetComponent<Tile>();
      if (!t || !t->mbSnapped) return out;
      cells = Tile::SnapCandidates(other.transform().position().xy(), t->col, t->row, t->mbShift);
    } else if (other.CompareTag("Roof")) {
      cells = Tile::RoofCandidates(other.transform().position().xy());
    } else {
      // A wall: the shot bounces off it like a mirror.
      const Vector2 n = hit.normal;
      dir = (dir - n * (2.f * Vector2::Dot(dir, n))).normalized();
      origin = centre + n * 1e-3f;
      out.bounces = bounce + 1;
      continue;
    }
    const SNAP_INFO* cell = Tile::Nearest(cells, centre, nullptr);
    if (!cell) cell = &cells.front();
    out.found = true;
    out.row = cell->row;
    out.col = cell->col;
    out.pos = cell->pos;
    return out;
  }
  return out;
}

Outcome Weigh(const Game& game, const Landing& landing, Imagined* after) {
  Outcome o;
  Tile* cur = TileOf(game, game.curBubble);
  Tile* next = TileOf(game, game.nextBubble);
  if (!cur || !landing.found) {
    o.score = -1e6f;
    return o;
  }
  ClusterBoard board;
  std::vector<char> fish;
  for (auto& ref : game.listBubbles) {
    engine::GameObject* g = ref.get();
    Tile* t = g ? g->GetComponent<Tile>() : nullptr;
    if (!t) continue;
    board.Add(g->transform().position().xy(), t->type, t->row, t->mbRemoved);
    fish.push_back(t->mbFish ? 1 : 0);
  }
  const size_t self = board.size();
  board.Add(landing.pos, cur->type, landing.row);
  fish.push_back(0);

  std::vector<size_t> group = FindSameGroup(board, self);
  std::vector<float> left;      // the heights of the bubbles that stay
  std::vector<float> removedY;  // and of those popped or dropped
  if (group.size() >= 3) {
    o.pops = static_cast<int>(group.size());
    for (size_t m : group) {
      o.crabs += fish[m];
      removedY.push_back(board.pos[m].y);
    }
    std::vector<size_t> from;
    const ClusterBoard rest = Without(board, group, from);
    std::vector<char> connected;
    FindConnected(rest, connected);
    for (size_t i = 0; i < rest.size(); ++i) {
      if (connected[i]) {
        left.push_back(rest.pos[i].y);
        if (after) {
          after->board.Add(rest.pos[i], rest.type[i], rest.row[i], rest.removed[i]);
          after->fish.push_back(fish[from[i]]);
        }
      } else {
        ++o.drops;
        o.crabs += fish[from[i]];
        removedY.push_back(rest.pos[i].y);
      }
    }
  } else {
    o.pairs = static_cast<int>(group.size()) - 1;
    for (size_t i = 0; i < board.size(); ++i) left.push_back(board.pos[i].y);
    if (after) {
      after->board = board;
      after->fish = fish;
    }
    // Empty cells right above the placed bubble stay holes under it.
    for (float dx : {-G::INTERVAL / 2.f, G::INTERVAL / 2.f}) {
      const Vector2 above{landing.pos.x + dx, landing.pos.y + G::INTERVAL_Y};
      if (landing.row == 0 || above.x < G::MIN_X + 0.1f || above.x > G::MAX_X - 0.1f) continue;
      bool filled = false;
      for (size_t i = 0; i < self && !filled; ++i) filled = (board.pos[i] - above).sqrMagnitude() < 0.01f;
      o.holes += filled ? 0 : 1;
    }
  }
  o.lowest = 5.f;
  for (float y : left) o.lowest = std::min(o.lowest, y);
  if (game.miTurnCount + 1 > game.miTurnCountMax) o.lowest -= G::INTERVAL_Y;  // the roof comes down after it
  o.loses = !left.empty() && o.lowest <= game.POS_Y_GAMEOVER;
  o.clears = !o.loses && (game.miFishCount - game.miFreeFishCount - o.crabs <= 0 || left.empty());

  if (o.loses) {
    o.score = -10000.f + o.lowest;
    return o;
  }
  if (o.clears) {
    o.score = 10000.f + static_cast<float>(o.pops + o.drops);
    return o;
  }
  float s = 40.f * static_cast<float>(o.crabs) + 2.f * static_cast<float>(o.pops) + 3.f * static_cast<float>(o.drops);
  // Bubbles taken from near the loss line count more: they buy rows.
  for (float y : removedY) s += 2.f * std::max(0.f, 3.f - (y - game.POS_Y_GAMEOVER) / G::INTERVAL_Y);
  if (o.pairs > 0) s += 1.f + (next && next->type == cur->type ? 1.5f : 0.f);
  s -= 1.5f * static_cast<float>(o.holes);
  // Rows left above the loss line, one fewer when the roof comes down within
  // the next two shots.
  const int shotsToDescent = game.miTurnCountMax - game.miTurnCount;  // after this one
  float rows = (o.lowest - game.POS_Y_GAMEOVER) / G::INTERVAL_Y;
  if (shotsToDescent > 0 && shotsToDescent <= 2) rows -= 1.f;
  if (rows < 2.5f) s -= (2.5f - rows) * 8.f;
  s -= 0.1f * static_cast<float>(landing.row);
  o.score = s;
  return o;
}

float BestNextShot(const Imagined& im, enumType colour, const std::vector<Landing>& cells) {
  float best = 0.f;
  for (const Landing& cell : cells) {
    bool taken = false;
    for (size_t i = 0; i < im.board.size() && !taken; ++i) taken = (im.board.pos[i] - cell.pos).sqrMagnitude() < 0.09f;
    if (taken) continue;
    ClusterBoard board = im.board;
    board.Add(cell.pos, colour, cell.row);
    const std::vector<size_t> group = FindSameGroup(board, board.size() - 1);
    if (group.size() < 3) continue;
    float value = 2.f * static_cast<float>(group.size());
    for (size_t m : group)
      if (m < im.fish.size()) value += 40.f * static_cast<float>(im.fish[m]);
    std::vector<size_t> from;
    const ClusterBoard rest = Without(board, group, from);
    std::vector<char> connected;
    FindConnected(rest, connected);
    for (size_t i = 0; i < rest.size(); ++i)
      if (!connected[i]) value += 3.f + (from[i] < im.fish.size() ? 40.f * static_cast<float>(im.fish[from[i]]) : 0.f);
    best = std::max(best, value);
  }
  return best;
}

namespace {

struct Sample {
  float angle;  // degrees from the right wall's side
  Vector2 target, dir;
  Landing landing;
};

bool SameEnd(const Landing& a, const Landing& b) {
  return a.found == b.found && a.row == b.row && a.col == b.col && a.bounces == b.bounces;
}

// The pointer position that aims at `angle`: above the cancel line and
// between the walls, as a player's finger would be.
std::optional<Sample> SampleAt(const AimFrame& frame, float angle) {
  const float r = angle * kPi / 180.f;
  const Vector2 d{std::cos(r), std::sin(r)};
  float k = (kPointerY - frame.pivot.y) / d.y;
  Vector2 target = frame.pivot + d * k;
  if (std::fabs(target.x) > frame.maxPointerX) {
    k = frame.maxPointerX / std::fabs(d.x);
    target = frame.pivot + d * k;
  }
  if (target.y < kLowestPointerY) return std::nullopt;
  Sample s{angle, target, AimDirection(frame, target), {}};
  s.landing = Trace(frame, s.dir);
  return s;
}

}  // namespace

Aim ChooseAim(const Game& game) {
  const AimFrame frame = ReadAimFrame(game);
  const float minAngle = std::atan2(kLowestPointerY - frame.pivot.y, frame.maxPointerX) * 180.f / kPi + 0.01f;
  const float maxAngle = 180.f - minAngle;
  // Every degree of the aim range, then finer where the landing cell changes
  // between two of them: the edges of each cell's run of directions.
  std::vector<Sample> coarse;
  for (float a = minAngle; a <= maxAngle; a += kCoarseStep)
    if (auto s = SampleAt(frame, a)) coarse.push_back(*s);
  std::vector<Sample> samples;
  for (size_t i = 0; i < coarse.size(); ++i) {
    samples.push_back(coarse[i]);
    if (i + 1 == coarse.size() || SameEnd(coarse[i].landing, coarse[i + 1].landing)) continue;
    for (float a = coarse[i].angle + kFineStep; a < coarse[i + 1].angle - kFineStep / 2; a += kFineStep)
      if (auto s = SampleAt(frame, a)) samples.push_back(*s);
  }
  // Neighbouring directions that end in the same cell make a run; the middle
  // of a run is the safest aim at its cell, since a shot near the run's edge
  // may end in the next cell when the flight and the preview differ slightly.
  std::map<std::pair<int, int>, Outcome> weighed;
  std::vector<Aim> options;
  for (size_t i = 0; i < samples.size();) {
    size_t j = i;
    const Landing& l = samples[i].landing;
    while (j < samples.size() && SameEnd(samples[j].landing, l)) ++j;
    if (l.found) {
      auto key = std::make_pair(l.row, l.col);
      auto it = weighed.find(key);
      if (it == weighed.end()) it = weighed.emplace(key, Weigh(game, l)).first;
      const float width = samples[j - 1].angle - samples[i].angle + kFineStep;
      float score = it->second.score + 0.2f * std::min(width, 3.f);
      if (width < kSafeWidth) score -= 3.f;
      // The middle direction of the run, or the run's sample nearest to it.
      const float middle = (samples[i].angle + samples[j - 1].angle) / 2.f;
      std::optional<Sample> mid = SampleAt(frame, middle);
      if (!mid || !SameEnd(mid->landing, l)) {
        size_t k = i;
        for (size_t m = i; m < j; ++m)
          if (std::fabs(samples[m].angle - middle) < std::fabs(samples[k].angle - middle)) k = m;
        mid = samples[k];
      }
      Aim aim;
      aim.target = mid->target;
      aim.dir = mid->dir;
      aim.landing = mid->landing;
      aim.outcome = it->second;
      aim.outcome.score = score;
      aim.width = width;
      options.push_back(aim);
    }
    i = j;
  }
  // The next bubble's colour: the few best aims that neither clear nor lose
  // are weighed again with the best the next shot could do on the board each
  // leaves, in the cells reachable now.
  Tile* next = TileOf(game, game.nextBubble);
  if (next && !options.empty()) {
    std::vector<Landing> cells;
    for (const Aim& a : options) cells.push_back(a.landing);
    std::vector<size_t> order(options.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return options[a].outcome.score > options[b].outcome.score; });
    for (size_t k = 0; k < std::min<size_t>(kLookAhead, order.size()); ++k) {
      Aim& a = options[order[k]];
      if (a.outcome.clears || a.outcome.loses) continue;
      Imagined after;
      Weigh(game, a.landing, &after);
      a.outcome.score += 0.8f * BestNextShot(after, next->type, cells);
    }
  }
  Aim best;
  bool have = false;
  for (const Aim& a : options)
    if (!have || a.outcome.score > best.outcome.score) {
      best = a;
      have = true;
    }
  if (!have) best.target = frame.pivot + Vector2{0.f, kPointerY - frame.pivot.y};  // straight up
  return best;
}

}  // namespace autoplay
