#include "tools/mapcheck/map_rules.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "game/data/xml_dom.h"
#include "game/data/xml_text.h"

namespace mapcheck {

namespace {

// Keep declarations, comments and processing instructions as nodes: the game
// reads only the document's first node, so any of them in front of the
// pattern element hides the pattern.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration |
                                 pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

std::string NodeTypeName(pugi::xml_node_type type) {
  switch (type) {
    case pugi::node_declaration: return "an XML declaration";
    case pugi::node_comment: return "a comment";
    case pugi::node_pi: return "a processing instruction";
    case pugi::node_doctype: return "a doctype";
    case pugi::node_pcdata:
    case pugi::node_cdata: return "text";
    default: return "not an element";
  }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<int> ParseCode(std::string_view piece) {
  std::string_view s = Trim(piece);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string CellName(Cell c) {
  return "row " + std::to_string(c.row) + " col " + std::to_string(c.col);
}

// Parses the document and hands back its first node, or an error.
std::optional<pugi::xml_node> FirstElement(pugi::xml_document& doc, std::string_view text,
                                           std::string& error) {
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), kParseFlags);
  if (!result) {
    error = std::string("not well-formed XML: ") + result.description() + " at byte " +
            std::to_string(result.offset);
    return std::nullopt;
  }
  pugi::xml_node first = doc.first_child();
  if (!first) {
    error = "empty document";
    return std::nullopt;
  }
  if (first.type() != pugi::node_element) {
    error = "the first node is " + NodeTypeName(first.type()) +
            ", but the game reads only the first node, which must be the element";
    return std::nullopt;
  }
  return first;
}

}  // namespace

std::vector<Cell> Neighbours(Cell cell) {
  static constexpr int kEven[6][2] = {{1, 0}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}};
  static constexpr int kOdd[6][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {0, -1}, {1, -1}};
  const auto& table = (cell.row % 2 == 0) ? kEven : kOdd;
  std::vector<Cell> out;
  out.reserve(6);
  for (const auto& d : table) {
    Cell n{cell.row + d[1], cell.col + d[0]};
    if (n.row < 0 || n.col < 0 || n.col >= ColsInRow(n.row)) continue;
    out.push_back(n);
  }
  return out;
}

Board::Board(std::vector<int> codes) : codes_(std::move(codes)) {
  rows_ = static_cast<int>((codes_.size() + kCols - 1) / kCols);
}

int Board::At(int row, int col) const {
  if (row < 0 || col < 0 || col >= kCols) return 0;
  size_t i = static_cast<size_t>(row) * kCols + static_cast<size_t>(col);
  return i < codes_.size() ? codes_[i] : 0;
}

std::vector<std::vector<Cell>> Board::FloatingGroups() const {
  std::vector<char> linked(static_cast<size_t>(rows_) * kCols, 0);
  std::deque<Cell> queue;
  for (int c = 0; c < kCols; ++c) {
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
      linked[i] = 1;
      std::deque<Cell> q{Cell{r, c}};
      walk(linked, q, &group);
      groups.push_back(std::move(group));
    }
  }
  return groups;
}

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

std::optional<std::vector<int>> ParsePattern(std::string_view text, std::string& error) {
  pugi::xml_document doc;
  auto first = FirstElement(doc, text, error);
  if (!first) return std::nullopt;
  std::string content;
  xml_text::AppendInnerText(*first, content);
  std::vector<std::string> pieces = Split(content, ',');
  std::vector<int> codes;
  codes.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::optional<int> code = ParseCode(pieces[i]);
    if (!code) {
      if (Trim(pieces[i]).empty()) {
        error = "empty code at position " + std::to_string(i) +
                (i + 1 == pieces.size() ? " (trailing comma)" : " (doubled comma)");
      } else {
        error = "code at position " + std::to_string(i) + " is not a number: \"" +
                std::string(Trim(pieces[i])) + "\"";
      }
      return std::nullopt;
    }
    codes.push_back(*code);
  }
  return codes;
}

std::vector<std::string> CheckCodes(const std::vector<int>& codes, int mapIndex) {
  std::vector<std::string> problems;
  const Board board(codes);

  for (size_t i = 0; i < codes.size(); ++i) {
    Cell cell{static_cast<int>(i) / kCols, static_cast<int>(i) % kCols};
    if (!IsValidCode(codes[i])) {
      problems.push_back("code " + std::to_string(codes[i]) + " at " + CellName(cell) +
                         " is not 0, 10-17 or 20-27");
    }
  }

  if (codes.size() > static_cast<size_t>(kMaxCodes)) {
    problems.push_back(std::to_string(codes.size()) + " codes, but rows 0 to 10 hold at most " +
                       std::to_string(kMaxCodes));
  }
  for (int r = kPlayableRows; r < board.Rows(); ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (codes.size() > static_cast<size_t>(r * kCols + c) && board.At(r, c) != 0) {
        problems.push_back("row " + std::to_string(r) +
                           " has bubbles, but it starts below the loss line (rows 0 to 10 only)");
        break;
      }
    }
  }

  for (int r = 1; r < board.Rows(); r += 2) {
    if (board.At(r, kCols - 1) != 0) {
      problems.push_back("row " + std::to_string(r) +
                         " is an odd (shifted) row, so its column 7 must be 0, not " +
                         std::to_string(board.At(r, kCols - 1)));
    }
  }

  int fish = 0;
  for (int code : codes) fish += IsFish(code) ? 1 : 0;
  if (fish == 0) problems.push_back("no fish bubble (codes 20-27): the level would clear at once");

  for (const auto& group : board.FloatingGroups()) {
    problems.push_back(std::to_string(group.size()) + " bubble" + (group.size() == 1 ? "" : "s") +
                       " not connected to row 0 (first at " + CellName(group.front()) + ")");
  }

  if (mapIndex >= 0 && mapIndex <= kLastGentleMap) {
    std::vector<int> depth = board.Depths();
    for (int r = 0; r < board.Rows(); ++r) {
      for (int c = 0; c < kCols; ++c) {
        if (!IsFish(board.At(r, c))) continue;
        int d = depth[static_cast<size_t>(r) * kCols + static_cast<size_t>(c)];
        if (d < 0 || d > kGentleMaxDepth) {
          problems.push_back("fish at " + CellName({r, c}) + " is " +
                             (d < 0 ? std::string("sealed off") : std::to_string(d) + " bubbles deep") +
                             "; maps 0 to " + std::to_string(kLastGentleMap) + " allow at most " +
                             std::to_string(kGentleMaxDepth));
        }
      }
    }
  }
  return problems;
}

int MapIndexFromName(const std::string& fileName) {
  static const std::string kPrefix = "map_";
  static const std::string kSuffix = ".xml";
  if (fileName.size() <= kPrefix.size() + kSuffix.size()) return -1;
  if (fileName.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  if (fileName.compare(fileName.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return -1;
  std::string digits = fileName.substr(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size());
  if (digits.empty() || digits.size() > 6) return -1;
  if (digits.size() > 1 && digits[0] == '0') return -1;  // the game asks for "map_7", never "map_07"
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return -1;
  }
  return std::stoi(digits);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the file";
    return std::nullopt;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  return buf.str();
}

std::vector<Problem> CheckMapFile(const std::filesystem::path& path) {
  std::vector<Problem> problems;
  const std::string name = path.filename().string();
  std::string error;
  std::optional<std::string> text = ReadWholeFile(path, error);
  if (!text) return {{name, error}};
  std::optional<std::vector<int>> codes = ParsePattern(*text, error);
  if (!codes) return {{name, error}};
  for (std::string& message : CheckCodes(*codes, MapIndexFromName(name))) {
    problems.push_back({name, std::move(message)});
  }
  return problems;
}

std::vector<Problem> CheckMapFolder(const std::filesystem::path& folder, int expectedCount) {
  std::vector<Problem> problems;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    return {{folder.string(), "not a folder"}};
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".xml") files.push_back(entry.path());
  }
  if (ec) return {{folder.string(), "cannot list the folder: " + ec.message()}};
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    int ia = MapIndexFromName(a.filename().string());
    int ib = MapIndexFromName(b.filename().string());
    if (ia != ib) return ia < ib;
    return a.filename() < b.filename();
  });

  std::set<int> indices;
  for (const auto& file : files) {
    int index = MapIndexFromName(file.filename().string());
    if (index >= 0) indices.insert(index);
    auto found = CheckMapFile(file);
    problems.insert(problems.end(), found.begin(), found.end());
  }
  if (!indices.empty()) {
    for (int i = 0; i < expectedCount; ++i) {
      if (!indices.count(i)) problems.push_back({"map_" + std::to_string(i) + ".xml", "missing"});
    }
    for (int i : indices) {
      if (i >= expectedCount) {
        problems.push_back({"map_" + std::to_string(i) + ".xml",
                            "beyond the last map index " + std::to_string(expectedCount - 1)});
      }
    }
  }
  return problems;
}

std::vector<std::string> CheckTranslations(std::string_view text) {
  std::vector<std::string> problems;
  pugi::xml_document doc;
  std::string error;
  auto root = FirstElement(doc, text, error);
  if (!root) return {error};

  // One "Kor" and one "Eng" child of `parent`, each `count` entries, none empty
  // or padded; `tables` receives each table's entries after its "Kor: " or "Eng: ".
  auto checkTables = [&problems](pugi::xml_node parent, const std::string& prefix, int count,
                                 std::vector<std::pair<std::string, std::vector<std::string>>>& tables) {
    for (const char* language : {"Kor", "Eng"}) {
      int found = 0;
      for (pugi::xml_node child : parent.children(language)) {
        ++found;
        std::string content;
        xml_text::AppendInnerText(child, content);
        std::vector<std::string> entries = Split(content, '|');
        const std::string where = prefix + language + ": ";
        if (entries.size() != static_cast<size_t>(count)) {
          problems.push_back(where + std::to_string(entries.size()) + " entries, expected " + std::to_string(count));
        }
        for (size_t i = 0; i < entries.size(); ++i) {
          const std::string& e = entries[i];
          if (e.empty()) {
            problems.push_back(where + "entry " + std::to_string(i) + " is empty");
          } else if (IsSpace(e.front()) || IsSpace(e.back())) {
            problems.push_back(where + "entry " + std::to_string(i) +
                               " starts or ends with white space (the table must be one line)");
          }
        }
        tables.emplace_back(where, std::move(entries));
      }
      if (found == 0) problems.push_back(prefix + "no <" + language + "> element");
      if (found > 1) problems.push_back(prefix + "more than one <" + language + "> element");
    }
  };

  std::vector<std::pair<std::string, std::vector<std::string>>> tables;
  checkTables(*root, "", kTextCount, tables);
  for (const auto& [where, entries] : tables) {
    if (entries.size() > 2) {
      const std::string& count = entries[2];
      size_t placeholders = 0;
      for (size_t at = count.find("{0}"); at != std::string::npos; at = count.find("{0}", at + 3)) {
        ++placeholders;
      }
      size_t braces = std::count(count.begin(), count.end(), '{') + std::count(count.begin(), count.end(), '}');
      if (placeholders != 1 || braces != 2) {
        problems.push_back(where + "entry 2 must hold exactly one \"{0}\" and no other braces: \"" + count + "\"");
      }
    }
    if (entries.size() > 10 && entries[10].find(".NEWLINE.") == std::string::npos) {
      problems.push_back(where + "entry 10 (the share text) has no \".NEWLINE.\" marker");
    }
  }
  // The screens' labels are optional in a table, complete when present.
  if (pugi::xml_node labels = root->child("Labels")) {
    std::vector<std::pair<std::string, std::vector<std::string>>> labelTables;
    checkTables(labels, "Labels/", kLabelCount, labelTables);
  }
  return problems;
}

}  // namespace mapcheck
