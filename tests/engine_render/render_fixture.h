// Shared pieces of the drawing tests: a temporary folder, inline SVG
// sprites and reading back the pixels of a saved frame.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace rtest {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

inline std::ostream& operator<<(std::ostream& os, Rgb c) {
  return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// Within a few steps per channel (filtering and rounding at edges).
inline bool Near(Rgb a, Rgb b) {
  constexpr int tol = 6;
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// A saved frame, read back from its PNG.
class Shot {
 public:
  explicit Shot(const std::string& path) {
    if (SDL_Surface* s = IMG_Load(path.c_str())) {
      surf_ = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(s);
    }
  }
  ~Shot() {
    if (surf_) SDL_FreeSurface(surf_);
  }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;
  bool ok() const { return surf_ != nullptr; }
  int w() const { return surf_ ? surf_->w : 0; }
  int h() const { return surf_ ? surf_->h : 0; }
  // Pixel at image coordinates (origin top left).
  Rgb At(int x, int y) const {
    if (!surf_ || x < 0 || y < 0 || x >= surf_->w || y >= surf_->h) return {-1, -1, -1};
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surf_->pixels) + y * surf_->pitch);
    uint32_t p = row[x];
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
  }
  // Pixel under a world point, for the default 540x960 frame and a camera at
  // the origin with orthographic size 6.4 (75 pixels per unit).
  Rgb AtWorld(float x, float y) const {
    return At(static_cast<int>(270.f + x * 75.f), static_cast<int>(480.f - y * 75.f));
  }

 private:
  SDL_Surface* surf_ = nullptr;
};

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "reefpop-render-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::string p = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

 private:
  std::string path_;
};

// An SVG of w x h pixels with the given body.
inline std::string Svg(int w, int h, const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" + std::to_string(h) +
         "' viewBox='0 0 " + std::to_string(w) + " " + std::to_string(h) + "'>" + body + "</svg>";
}

inline std::string Rect(int x, int y, int w, int h, const std::string& fill) {
  return "<rect x='" + std::to_string(x) + "' y='" + std::to_string(y) + "' width='" + std::to_string(w) +
         "' height='" + std::to_string(h) + "' fill='" + fill + "'/>";
}

}  // namespace rtest
