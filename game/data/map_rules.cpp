/*
 * Checks a level's codes against the board's geometry and the difficulty rules, and converts map
 * names and pattern text. FindCodeProblems wraps the codes in a Board and gathers problems rule by
 * rule; CheckCodes reduces them to text. Board answers the two harder questions by breadth-first
 * search over Neighbours: which bubbles hang loose, and how deep each one is buried. Both searches
 * index their flat arrays as row * kCols + col, the same layout as the codes, so column 7 of an
 * odd row has a slot although Neighbours never yields it.
 */
#include "game/data/map_rules.h"

#include <algorithm>
#include <deque>
#include <sstream>

namespace mapcheck {

namespace {

std::string CellName(Cell c) {
  return "row " + std::to_string(c.row) + " col " + std::to_string(c.col);
}

}  // namespace

// Each table entry is {column step, row step}, and the table depends on the parity of the cell's
// own row, because odd rows sit half a spacing to the right. Row 2, column 0 keeps three
// neighbours: (2, 1), (3, 0) and (1, 0); the others would fall in column -1.
std::vector<Cell> Neighbours(Cell cell) {
  static constexpr int kEven[6][2] = {{1, 0}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}};
  static constexpr int kOdd[6][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {0, -1}, {1, -1}};
  const auto& table = (cell.row % 2 == 0) ? kEven : kOdd;
  std::vector<Cell> out;
  out.reserve(6);
  for (const auto& d : table) {
    Cell n{cell.row + d[1], cell.col + d[0]};
    // The row is tested first, so ColsInRow is asked only about rows from 0 up. There is no lower
    // limit here: callers must check the row against their own arrays.
    if (n.row < 0 || n.col < 0 || n.col >= ColsInRow(n.row)) continue;
    out.push_back(n);
  }
  return out;
}

Board::Board(std::vector<int> codes) : codes_(std::move(codes)) {
  // Rounds up, so a partly filled last row counts: 9 codes give (9 + 7) / 8 = 2 rows.
  rows_ = static_cast<int>((codes_.size() + kCols - 1) / kCols);
}

int Board::At(int row, int col) const {
  // The column is checked on its own because column 8 of one row would otherwise read column 0 of
  // the next. Reading past the last code gives 0, an empty cell.
  if (row < 0 || col < 0 || col >= kCols) return 0;
  size_t i = static_cast<size_t>(row) * kCols + static_cast<size_t>(col);
  return i < codes_.size() ? codes_[i] : 0;
}

// First marks what hangs from row 0, then starts a new walk at each bubble still unmarked. The
// array linked serves both passes, so a bubble lands in at most one group.
std::vector<std::vector<Cell>> Board::FloatingGroups() const {
  std::vector<char> linked(static_cast<size_t>(rows_) * kCols, 0);
  std::deque<Cell> queue;
  for (int c = 0; c < kCols; ++c) {
    // On an empty board At gives 0 here, so nothing is written to the zero-length array.
    if (IsBubble(At(0, c))) {
      linked[static_cast<size_t>(c)] = 1;
      queue.push_back({0, c});
    }
  }
  auto walk = [&](std::vector<char>& seen, std::deque<Cell>& q, std::vector<Cell>* group) {
    while (!q.empty()) {
      Cell cur = q.front();
      q.pop_front();
      if (group) group->push_back(cur);
      for (Cell n : Neighbours(cur)) {
        if (n.row >= rows_) continue;
        size_t i = static_cast<size_t>(n.row) * kCols + static_cast<size_t>(n.col);
        if (seen[i] || !IsBubble(At(n.row, n.col))) continue;
        // Marked when queued, not when taken out, so a cell reached from two sides is queued once.
        seen[i] = 1;
        q.push_back(n);
      }
    }
  };
  walk(linked, queue, nullptr);

  // Column 7 of an odd row is reported as a rule of its own.
  std::vector<std::vector<Cell>> groups;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < ColsInRow(r); ++c) {
      size_t i = static_cast<size_t>(r) * kCols + static_cast<size_t>(c);
      if (linked[i] || !IsBubble(At(r, c))) continue;
      std::vector<Cell> group;
      // The scan goes row by row, so the group's front is its topmost, leftmost cell;
      // FindCodeProblems reports that one.
      linked[i] = 1;
      std::deque<Cell> q{Cell{r, c}};
      walk(linked, q, &group);
      groups.push_back(std::move(group));
    }
  }
  return groups;
}

// Two searches in turn. The first floods empty cells upward from the virtual bottom row, which
// finds the water a shot can reach; an enclosed hole stays closed. The second starts from each
// bubble touching that water at depth 0 and adds 1 per step. In a solid block three rows thick and
// as wide as the board, the lowest row gets 0, the middle 1 and the top 2.
std::vector<int> Board::Depths() const {
  // One virtual row below the board (or below row 10) is open water.
  const int rows = std::max(rows_, kPlayableRows) + 1;
  auto index = [](Cell c) { return static_cast<size_t>(c.row) * kCols + static_cast<size_t>(c.col); };
  std::vector<char> open(static_cast<size_t>(rows) * kCols, 0);
  std::deque<Cell> queue;
  for (int c = 0; c < ColsInRow(rows - 1); ++c) {
    open[index({rows - 1, c})] = 1;
    queue.push_back({rows - 1, c});
  }
  while (!queue.empty()) {
    Cell cur = queue.front();
    queue.pop_front();
    for (Cell n : Neighbours(cur)) {
      if (n.row >= rows || open[index(n)] || IsBubble(At(n.row, n.col))) continue;
      open[index(n)] = 1;
      queue.push_back(n);
    }
  }

  // Here -1 also means not visited yet, and the second search relies on it: a depth of 0 or more
  // is final, since breadth-first order finds the shortest way first.
  std::vector<int> depth(static_cast<size_t>(rows_) * kCols, -1);
  std::deque<Cell> frontier;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < ColsInRow(r); ++c) {
      if (!IsBubble(At(r, c))) continue;
      for (Cell n : Neighbours({r, c})) {
        if (n.row < rows && open[index(n)]) {
          depth[index({r, c})] = 0;
          frontier.push_back({r, c});
          break;
        }
      }
    }
  }
  while (!frontier.empty()) {
    Cell cur = frontier.front();
    frontier.pop_front();
    for (Cell n : Neighbours(cur)) {
      if (n.row >= rows_ || !IsBubble(At(n.row, n.col)) || depth[index(n)] >= 0) continue;
      depth[index(n)] = depth[index(cur)] + 1;
      frontier.push_back(n);
    }
  }
  return depth;
}

std::vector<std::string> CheckCodes(const std::vector<int>& codes, int mapIndex, Rules rules) {
  std::vector<std::string> messages;
  // The returned list lives until the loop ends, so its messages can be moved out rather than
  // copied.
  for (CodeProblem& p : FindCodeProblems(codes, mapIndex, rules)) messages.push_back(std::move(p.message));
  return messages;
}

std::vector<CodeProblem> FindCodeProblems(const std::vector<int>& codes, int mapIndex, Rules rules) {
  std::vector<CodeProblem> problems;
  const bool shipped = rules == Rules::Shipped;
  const Board board(codes);

  for (size_t i = 0; i < codes.size(); ++i) {
    Cell cell{static_cast<int>(i) / kCols, static_cast<int>(i) % kCols};
    if (!IsValidCode(codes[i])) {
      problems.push_back({Rule::NotABubble,
                          CellName(cell) + ": " + std::to_string(codes[i]) +
                              " is no bubble (0 is empty, 10 to 17 a colour, 20 to 27 a colour holding a crab)",
                          cell, codes[i]});
    }
  }

  const int count = static_cast<int>(codes.size());
  // The two length rules exclude each other: with the shipped rules 401 numbers are only TooLong,
  // while 89 to 400 are PastTheLine even if the extra ones are 0.
  if (codes.size() > kMaxCodesRead) {
    problems.push_back({Rule::TooLong,
                        std::to_string(codes.size()) + " numbers, but a level reads at most " +
                            std::to_string(kMaxCodesRead),
                        std::nullopt, count});
  } else if (shipped && codes.size() > static_cast<size_t>(kMaxCodes)) {
    problems.push_back({Rule::PastTheLine,
                        std::to_string(codes.size()) + " numbers, but the shipped maps stop at row 10 (" +
                            std::to_string(kMaxCodes) + ")",
                        std::nullopt, count});
  }
  for (int r = kPlayableRows; r < board.Rows(); ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (codes.size() > static_cast<size_t>(r * kCols + c) && board.At(r, c) != 0) {
        problems.push_back({Rule::BelowLossLine,
                            "row " + std::to_string(r) +
                                " has bubbles, but it starts below the loss line (rows 0 to 10 only)",
                            Cell{r, c}, r});
        // One problem per row is enough; its cell is the first filled one.
        break;
      }
    }
  }

  // Tests for non-zero rather than for a bubble, so an invalid code in this place is reported
  // under both rules.
  for (int r = 1; r < board.Rows(); r += 2) {
    if (board.At(r, kCols - 1) != 0) {
      problems.push_back({Rule::InTheWall,
                          "row " + std::to_string(r) +
                              " is an odd (shifted) row, so its column 7 must be empty (0), not " +
                              std::to_string(board.At(r, kCols - 1)) + ": a bubble there sits in the wall",
                          Cell{r, kCols - 1}, r});
    }
  }

  for (const auto& group : board.FloatingGroups()) {
    const int size = static_cast<int>(group.size());
    problems.push_back({Rule::Loose,
                        std::to_string(size) + " bubble" + (size == 1 ? " is" : "s are") +
                            " not held up by row 0 (first at " + CellName(group.front()) + ")",
                        group.front(), size});
  }
  // The game's own refusals end here; the rules below concern only the shipped maps.
  if (!shipped) return problems;

  int crabs = 0;
  for (int code : codes) crabs += IsFish(code) ? 1 : 0;
  if (crabs == 0) {
    problems.push_back({Rule::NoCrab, "no crab to rescue: the level would clear at the first shot", std::nullopt, 0});
  }

  // An index of -1 skips this rule. Otherwise a crab at depth 0 or 1 passes, while depth 2 or a
  // sealed-off -1 is reported.
  if (mapIndex >= 0 && mapIndex <= kLastGentleMap) {
    std::vector<int> depth = board.Depths();
    for (int r = 0; r < board.Rows(); ++r) {
      for (int c = 0; c < kCols; ++c) {
        if (!IsFish(board.At(r, c))) continue;
        int d = depth[static_cast<size_t>(r) * kCols + static_cast<size_t>(c)];
        if (d < 0 || d > kGentleMaxDepth) {
          problems.push_back({Rule::DeepCrab,
                              "crab at " + CellName({r, c}) + " is " +
                                  (d < 0 ? std::string("sealed off") : std::to_string(d) + " bubbles deep") +
                                  "; maps 0 to " + std::to_string(kLastGentleMap) + " allow at most " +
                                  std::to_string(kGentleMaxDepth),
                              Cell{r, c}, d});
        }
      }
    }
  }
  return problems;
}

int MapIndexFromName(const std::string& fileName) {
  static const std::string kPrefix = "map_";
  static const std::string kSuffix = ".xml";
  // "map_.xml" is exactly as long as prefix plus suffix and fails here. The test also keeps the
  // substr length below from wrapping around.
  if (fileName.size() <= kPrefix.size() + kSuffix.size()) return -1;
  if (fileName.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  if (fileName.compare(fileName.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return -1;
  std::string digits = fileName.substr(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size());
  // Six digits at most keep the value within 999999, so std::stoi cannot overflow.
  if (digits.empty() || digits.size() > 6) return -1;
  if (digits.size() > 1 && digits[0] == '0') return -1;  // the game asks for "map_7", never "map_07"
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return -1;
  }
  return std::stoi(digits);
}

std::string FormatPattern(const std::vector<int>& codes) {
  std::ostringstream text;
  text << "<map>\n";
  for (size_t i = 0; i < codes.size(); ++i) {
    text << codes[i];
    if (i + 1 < codes.size()) text << ',';
    // Ends a line after each eighth code and after the last. Ten codes give a line of eight ending
    // in a comma, then a line of two without one.
    if ((i + 1) % kCols == 0 || i + 1 == codes.size()) text << '\n';
  }
  text << "</map>\n";
  return text.str();
}

}  // namespace mapcheck
