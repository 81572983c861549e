/*
 * Turns a resource path into a file by trying each root folder in turn, then hands back its text,
 * or a sprite or clip kept in a cache. Text is read afresh on each call, while sprites and clips
 * are loaded once per path, failures included. The roots, both caches and the set of paths already
 * reported share one process-wide state without a lock. Roots have to be set before the first
 * load, since an empty list finds nothing and that miss is cached until UnloadAll.
 */
#include "engine/resources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "engine/audio.h"
#include "engine/file_in.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/sprite.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct ResourceState {
  std::vector<std::string> roots;
  // Keyed by the path as asked, so "a" and "a.png" are two entries even when both lead to one
  // file.
  std::map<std::string, std::shared_ptr<Sprite>> sprites;  // null: missing or unreadable
  std::map<std::string, std::shared_ptr<AudioClip>> clips;
  std::set<std::string> reported;  // paths already logged as missing
};

ResourceState& State() {
  static ResourceState state;
  return state;
}

// The order decides between files that differ only in extension: with x.xml and x.png in one root,
// "x" gives x.xml.
const std::vector<std::string> kAllExtensions = {".xml", ".txt", ".svg", ".png", ".wav", ".ogg"};
const std::vector<std::string> kSpriteExtensions = {".svg", ".png"};
const std::vector<std::string> kClipExtensions = {".wav", ".ogg"};

// Resource paths name files inside the resource folders, never outside them.
bool Acceptable(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  fs::path p(path);
  // Joining a root with an absolute path would drop the root, so such paths have to be refused
  // before Find joins them.
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::optional<std::string> Find(const std::string& path, const std::vector<std::string>& extensions) {
  if (!Acceptable(path)) {
    Debug::LogError("Resource path rejected: " + path);
    return std::nullopt;
  }
  // The root outranks the extension: "a" as a.ogg in the first root wins over a.wav in the second.
  for (const std::string& root : State().roots) {
    fs::path base = fs::path(root) / path;
    if (IsFile(base)) return base.string();
    for (const std::string& ext : extensions) {
      fs::path candidate = base;
      // Appends rather than replaces, so "map.v2" becomes "map.v2.xml".
      candidate += ext;
      if (IsFile(candidate)) return candidate.string();
    }
  }
  return std::nullopt;
}

void ReportMissing(const std::string& path) {
  // insert tells whether the path is new, so text, sprite and clip lookups together log it once.
  if (State().reported.insert(path).second) Debug::LogError("Resource not found: " + path);
}

std::string Extension(const std::string& file) {
  std::string ext = fs::path(file).extension().string();
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF.
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ext;
}

bool Contains(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// Leaves the caches alone: paths already loaded or missed keep their old result until UnloadAll.
void Resources::SetRoots(std::vector<std::string> roots) { State().roots = std::move(roots); }

const std::vector<std::string>& Resources::roots() { return State().roots; }

std::optional<std::string> Resources::Locate(const std::string& path) { return Find(path, kAllExtensions); }

std::optional<std::string> Resources::LoadText(const std::string& path, std::string* why) {
  auto file = Locate(path);
  if (!file) {
    if (why) *why = "not found";
    else if (Acceptable(path)) ReportMissing(path);
    return std::nullopt;
  }
  FileRead read = ReadFileBounded(*file);
  if (!read.bytes) {
    if (why) *why = *file + ": " + read.why;
    else Debug::LogError("Cannot read resource " + path + " (" + *file + "): " + read.why);
  }
  return std::move(read.bytes);
}

const Sprite* Resources::LoadSprite(const std::string& path) {
  auto& cache = State().sprites;
  if (auto it = cache.find(path); it != cache.end()) return it->second.get();
  std::shared_ptr<Sprite> sprite;
  if (auto file = Find(path, kSpriteExtensions)) {
    sprite = LoadSpriteFile(*file, path);
  } else if (Acceptable(path)) {
    ReportMissing(path);
  }
  // A null is stored too, so a failed path is neither searched for nor decoded again.
  cache[path] = sprite;
  return sprite.get();
}

const AudioClip* Resources::LoadClip(const std::string& path) {
  auto& cache = State().clips;
  if (auto it = cache.find(path); it != cache.end()) return it->second.get();
  std::shared_ptr<AudioClip> clip;
  if (auto file = Find(path, kClipExtensions)) {
    clip = LoadClipFile(*file, path);
  } else if (Acceptable(path)) {
    ReportMissing(path);
  }
  cache[path] = clip;
  return clip.get();
}

void Resources::Preload(const std::string& path) {
  std::string ext = Extension(path);
  if (Contains(kClipExtensions, ext)) {
    LoadClip(path);
    return;
  }
  if (Contains(kSpriteExtensions, ext)) {
    LoadSprite(path);
    return;
  }
  // No extension: what the file turns out to be.
  auto file = Locate(path);
  if (!file) {
    if (Acceptable(path)) ReportMissing(path);
    return;
  }
  // Only the kind is taken from the located file; the loader searches again with its own
  // extensions and caches under the path given.
  std::string found = Extension(*file);
  if (Contains(kClipExtensions, found)) {
    LoadClip(path);
  } else if (Contains(kSpriteExtensions, found)) {
    LoadSprite(path);
  }
}

void Resources::Prepare(const std::string& path) {
  Preload(path);
  // Looks in the cache instead of calling LoadSprite, which would report a clip or text path as a
  // missing sprite.
  auto it = State().sprites.find(path);
  if (it != State().sprites.end() && it->second) PrepareSprite(*it->second);
}

std::vector<std::string> Resources::SpritePaths() {
  std::vector<std::string> out;
  for (auto& [path, sprite] : State().sprites) out.push_back(path);
  return out;
}

// Drops the caches' ownership, so pointers handed out earlier must no longer be used; the roots
// stay set.
void Resources::UnloadAll() {
  ResourceState& s = State();
  s.sprites.clear();
  s.clips.clear();
  s.reported.clear();
}

}  // namespace engine
