/*
 * Keeps the board as a flat list of codes, eight to a row, and its history as copies of the whole
 * list. Changes outside a stroke push the previous board at once, while a stroke holds one copy
 * from its start and pushes it at its end. Undo and redo move boards between two stacks.
 */
#include "game/editor/map_editor.h"

#include <algorithm>

#include "game/data/xml_text.h"

void MapEditor::New() {
  codes_.assign(mapcheck::kCols, 0);
  undo_.clear();
  redo_.clear();
  strokeStart_.reset();
}

std::optional<std::string> MapEditor::Open(std::string_view text) {
  xml_text::PatternText read;
  // Reads into a local first, so a failure leaves board, history and stroke as they were.
  if (auto bad = xml_text::ReadPattern(text, read)) return bad;
  codes_ = std::move(read.codes);
  undo_.clear();
  redo_.clear();
  strokeStart_.reset();
  return std::nullopt;
}

int MapEditor::At(int row, int col) const {
  if (row < 0 || col < 0 || col >= mapcheck::kCols) return 0;
  const size_t i = static_cast<size_t>(row) * mapcheck::kCols + static_cast<size_t>(col);
  return i < codes_.size() ? codes_[i] : 0;
}

bool MapEditor::CanPaint(int row, int col, int code) {
  return row >= 0 && row < kRows && col >= 0 && col < mapcheck::ColsInRow(row) && mapcheck::IsValidCode(code);
}

bool MapEditor::Paint(int row, int col, int code) {
  // Painting the same code adds no undo step, and erasing beyond the stored rows does not grow the
  // board.
  if (!CanPaint(row, col, code) || At(row, col) == code) return false;
  // Copied before the resize, so undo restores the length too.
  std::vector<int> before = codes_;
  const size_t i = static_cast<size_t>(row) * mapcheck::kCols + static_cast<size_t>(col);
  // A cell past the end grows the board by whole rows.
  if (i >= codes_.size()) codes_.resize((static_cast<size_t>(row) + 1) * mapcheck::kCols, 0);
  codes_[i] = code;
  if (!strokeStart_) Push(std::move(before));
  return true;
}

void MapEditor::BeginStroke() {
  if (!strokeStart_) strokeStart_ = codes_;
}

void MapEditor::EndStroke() {
  if (!strokeStart_) return;
  std::vector<int> before = std::move(*strokeStart_);
  strokeStart_.reset();
  if (before != codes_) Push(std::move(before));
}

void MapEditor::Clear() {
  // Closes an open stroke first, so that it becomes its own undo step before the clearing.
  EndStroke();
  if (std::all_of(codes_.begin(), codes_.end(), [](int c) { return c == 0; })) return;
  std::vector<int> before = codes_;
  std::fill(codes_.begin(), codes_.end(), 0);
  Push(std::move(before));
}

void MapEditor::Push(std::vector<int> before) {
  undo_.push_back(std::move(before));
  if (undo_.size() > kMaxUndo) undo_.erase(undo_.begin());
  // The undone boards no longer follow from the new one.
  redo_.clear();
}

bool MapEditor::Step(std::vector<std::vector<int>>& from, std::vector<std::vector<int>>& to) {
  // An open stroke is pushed first: undo then takes back that stroke, and redo finds its stack
  // emptied.
  EndStroke();
  if (from.empty()) return false;
  to.push_back(std::move(codes_));
  codes_ = std::move(from.back());
  from.pop_back();
  return true;
}

bool MapEditor::Undo() { return Step(undo_, redo_); }
bool MapEditor::Redo() { return Step(redo_, undo_); }

std::optional<mapcheck::CodeProblem> MapEditor::Refusal() const {
  std::vector<mapcheck::CodeProblem> refusals = mapcheck::FindCodeProblems(codes_, -1, mapcheck::Rules::Game);
  if (refusals.empty()) return std::nullopt;
  return std::move(refusals.front());
}
