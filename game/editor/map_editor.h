// The map editor's document: the codes of one pattern, painted cell by cell
// under the board's rules, with undo and redo, and the live check of the map
// rules. Pure (no engine): the editor scene and the tests drive it alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/map_rules.h"

class MapEditor {
 public:
  // Rows a player may paint: those above the loss line.
  static constexpr int kRows = mapcheck::kPlayableRows;
  static constexpr size_t kMaxUndo = 1000;

  MapEditor() { New(); }

  // An empty board of one row, no history.
  void New();
  // Reads a pattern text as the game reads it. A text the game would refuse
  // (not XML, a piece that is no number) returns the reason and changes
  // nothing; otherwise the codes replace the board as they are, rows and all
  // (so it saves back unchanged), and the history starts afresh.
  std::optional<std::string> Open(std::string_view text);
  // The pattern text of the board, in the layout of the shipped maps.
  std::string Text() const { return mapcheck::FormatPattern(codes_); }
  const std::vector<int>& Codes() const { return codes_; }
  int At(int row, int col) const;

  // The painting rule: a cell of rows 0..10 that its row holds (an odd row
  // has seven), and a code the game knows (0 erases).
  static bool CanPaint(int row, int col, int code);
  // Paints one cell; false when refused or when the cell already holds it.
  // Inside a stroke every cell painted is one undo step; outside, each paint is.
  bool Paint(int row, int col, int code);
  void BeginStroke();
  void EndStroke();
  // Empties every cell, keeping the rows (one undo step).
  void Clear();
  bool Undo();
  bool Redo();
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }

  // What the map checker finds in the board with the shipped maps' rules,
  // each problem with its cell where it has one; `mapIndex` as for
  // mapcheck::FindCodeProblems. Only the game's refusals hold a playtest back.
  std::vector<mapcheck::CodeProblem> Problems(int mapIndex) const {
    return mapcheck::FindCodeProblems(codes_, mapIndex, mapcheck::Rules::Shipped);
  }
  // The first problem for which the game would refuse to play the board.
  std::optional<mapcheck::CodeProblem> Refusal() const;

 private:
  void Push(std::vector<int> before);
  // Moves the board to the last state of `from`, keeping the present in `to`.
  bool Step(std::vector<std::vector<int>>& from, std::vector<std::vector<int>>& to);
  std::vector<int> codes_;
  std::vector<std::vector<int>> undo_, redo_;
  std::optional<std::vector<int>> strokeStart_;
};
