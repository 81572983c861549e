// The cluster searches on plain data: each bubble by its centre, colour and
// row. The level run resolves every placement with them, and the autoplay
// tool (tools/bot) weighs its aims with the same searches on boards it
// imagines.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/math.h"
#include "game/define/define.h"

struct ClusterBoard {
  static constexpr float kAdjacent = 0.78f;  // centres closer than this touch

  std::vector<engine::Vector2> pos;
  std::vector<enumType> type;
  std::vector<int> row;
  std::vector<char> removed;

  void Add(engine::Vector2 p, enumType kind, int r, bool isRemoved = false) {
    pos.push_back(p);
    type.push_back(kind);
    row.push_back(r);
    removed.push_back(isRemoved ? 1 : 0);
  }
  size_t size() const { return pos.size(); }
  bool Touch(size_t a, size_t b) const { return (pos[a] - pos[b]).sqrMagnitude() < kAdjacent * kAdjacent; }
};

// The same-coloured group of entry `self`, in popping order: `self`, then the
// newcomers of each pass (within one member's, the latest entry first). Each
// member scans a working copy of the board from its last entry to its first
// and takes out every entry it touches; one of its colour joins the group.
std::vector<size_t> FindSameGroup(const ClusterBoard& board, size_t self);

// The entries connected to row 0 through touching entries that are not
// removed, in the order they are found (row 0 first, in board order); sets
// connected[i] for each of them.
std::vector<size_t> FindConnected(const ClusterBoard& board, std::vector<char>& connected);
