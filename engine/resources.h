// Resources by path without extension ("Data/Map/map_7", "Sprites/bubble_red",
// "Sounds/BUBBLE_POP1"), looked up in the resource folders in order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

class Sprite;
class AudioClip;

class Resources {
 public:
  static void SetRoots(std::vector<std::string> roots);
  static const std::vector<std::string>& roots();
  // The file for a path: tries the path as given, then with .xml, .txt, .svg, .png, .wav, .ogg.
  static std::optional<std::string> Locate(const std::string& path);
  // The whole text (at most kMaxReadBytes); when missing or unreadable,
  // nothing, logged with the path, or with `why` given the reason put there
  // for the caller to say.
  static std::optional<std::string> LoadText(const std::string& path, std::string* why = nullptr);
  // Cached; null (logged once with the path) when missing or unreadable.
  static const Sprite* LoadSprite(const std::string& path);
  static const AudioClip* LoadClip(const std::string& path);
  static void Preload(const std::string& path);
  // Preload, and a sprite is also rasterised for the screen (PrepareSprite):
  // one step of preparing a scene before it is shown.
  static void Prepare(const std::string& path);
  static void UnloadAll();
  // The sprite paths asked for so far (loaded, or found missing), in order.
  static std::vector<std::string> SpritePaths();
};

}  // namespace engine
