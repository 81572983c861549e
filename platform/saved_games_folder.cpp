#include "platform/saved_games_folder.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <map>
#include <string_view>

#include "engine/file_in.h"
#include "engine/file_out.h"
#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "REEFPOP-SAVE 1\n";
constexpr std::string_view kSuffix = ".rsave";
// A saved game is a small record; anything much larger is not one of ours.
constexpr uintmax_t kMostBytes = 16u << 20;

// Descriptions are one line in the header: backslash and newline escaped.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      out += s[i] == 'n' ? '\n' : s[i] == 'r' ? '\r' : s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

bool ParseInt(std::string_view text, int64_t* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool SavedGamesFolder::ValidName(const std::string& name) {
  if (name.empty() || name.size() > 100) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::vector<uint8_t> SavedGamesFolder::Encode(const SavedGameFile& game) {
  std::string head(kMagic);
  head += "name=" + game.name + "\n";
  head += "description=" + Escape(game.description) + "\n";
  head += "played_ms=" + std::to_string(game.playedMs) + "\n";
  head += "modified_ms=" + std::to_string(game.modifiedMs) + "\n";
  head += "size=" + std::to_string(game.bytes.size()) + "\n\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.insert(out.end(), game.bytes.begin(), game.bytes.end());
  return out;
}

std::optional<SavedGameFile> SavedGamesFolder::ReadFile(const std::string& path, bool withBytes, std::string* why) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    *why = "cannot be read: " + ec.message();
    return std::nullopt;
  }
  if (size > kMostBytes) {
    *why = "is " + std::to_string(size) + " bytes, too large for a saved game";
    return std::nullopt;
  }
  engine::FileRead read = engine::ReadFileBounded(path, {.maxBytes = kMostBytes});
  if (!read.bytes) {
    *why = "cannot be read: " + read.why;
    return std::nullopt;
  }
  const std::string data = std::move(*read.bytes);
  if (data.compare(0, kMagic.size(), kMagic) != 0) {
    *why = "is not a saved game of this game";
    return std::nullopt;
  }
  const size_t end = data.find("\n\n", kMagic.size() - 1);
  if (end == std::string::npos) {
    *why = "has no complete header";
    return std::nullopt;
  }
  SavedGameFile game;
  game.path = path;
  std::map<std::string, std::string> fields;
  std::string_view head(data.data() + kMagic.size(), end + 1 - kMagic.size());
  while (!head.empty()) {
    const size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    head.remove_prefix(nl == std::string_view::npos ? head.size() : nl + 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      *why = "has a header line without a value";
      return std::nullopt;
    }
    fields[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  int64_t bytes = -1;
  if (!fields.count("name") || !ParseInt(fields["played_ms"], &game.playedMs) ||
      !ParseInt(fields["modified_ms"], &game.modifiedMs) || !ParseInt(fields["size"], &bytes) || bytes < 0 ||
      game.playedMs < 0) {
    *why = "has a damaged header";
    return std::nullopt;
  }
  const size_t body = end + 2;
  if (data.size() - body != static_cast<uint64_t>(bytes)) {
    *why = "holds " + std::to_string(data.size() - body) + " bytes where its header says " + std::to_string(bytes);
    return std::nullopt;
  }
  game.name = fields["name"];
  game.description = Unescape(fields["description"]);
  if (withBytes) game.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(body), data.end());
  return game;
}

std::vector<std::string> SavedGamesFolder::Versions(const std::string& name) const {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.size() > name.size() + 1 + kSuffix.size() && file.compare(0, name.size() + 1, name + ".") == 0 &&
        file.ends_with(kSuffix))
      out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

SavedGamesFolder::Opened SavedGamesFolder::Open(const std::string& name, bool withBytes) const {
  Opened opened;
  for (const std::string& path : Versions(name)) {
    std::string why;
    std::optional<SavedGameFile> game = ReadFile(path, withBytes, &why);
    if (!game) {
      ++opened.damaged;
      engine::Debug::LogWarning("Saved game " + path + " " + why + "; it is kept and not used");
      continue;
    }
    const bool better = !opened.best || game->playedMs > opened.best->playedMs ||
                        (game->playedMs == opened.best->playedMs && game->modifiedMs > opened.best->modifiedMs);
    if (better) opened.best = std::move(game);
  }
  return opened;
}

std::optional<std::string> SavedGamesFolder::Write(const SavedGameFile& game, const std::string& writer) const {
  if (!ValidName(game.name) || !ValidName(writer)) return std::string("not a valid saved-game or player name");
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return "cannot make the folder " + dir_ + ": " + ec.message();
  const std::vector<uint8_t> bytes = Encode(game);
  const std::string path = (fs::path(dir_) / (game.name + "." + writer + std::string(kSuffix))).string();
  return engine::WriteFileWhole(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool SavedGamesFolder::Delete(const std::string& name) const {
  bool all = true;
  for (const std::string& path : Versions(name)) {
    std::error_code ec;
    if (!fs::remove(path, ec) && ec) all = false;
  }
  return all;
}

std::vector<SavedGameFile> SavedGamesFolder::List() const {
  std::map<std::string, bool> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (!file.ends_with(kSuffix)) continue;
    const size_t dot = file.find('.');
    if (dot != std::string::npos && dot > 0) names[file.substr(0, dot)] = true;
  }
  std::vector<SavedGameFile> out;
  for (const auto& [name, _] : names)
    if (auto best = Open(name, false).best) out.push_back(std::move(*best));
  std::stable_sort(out.begin(), out.end(),
                   [](const SavedGameFile& a, const SavedGameFile& b) { return a.modifiedMs > b.modifiedMs; });
  return out;
}
