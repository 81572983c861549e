// reefpop-svgpreview: renders the game's SVG sprites with the rasteriser the
// game uses (SDL_image's nanosvg), so what you see here is what ships.
//
//   reefpop-svgpreview IN.svg OUT.png [scale]    one sprite, optionally scaled
//   reefpop-svgpreview --sheet DIR OUT.png        every DIR/*.svg on one dark sheet
//   reefpop-svgpreview --mock DIR MAP.xml OUT.png a game screen built from the
//                                                 sprites and a map pattern
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include "engine/file_in.h"
#include "tools/mapcheck/map_rules.h"

namespace {

constexpr float kPixelsPerUnit = 100.f;

// Returns an ARGB8888 surface that the caller frees, or nullptr. The stream reads straight from
// `file`'s bytes without copying them, so `file` has to outlive it.
SDL_Surface* LoadSvg(const std::string& path, float scale) {
  const engine::FileRead file = engine::ReadFileBounded(path);
  if (!file.bytes) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), file.why.c_str());
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(file.bytes->data(), static_cast<int>(file.bytes->size()));
  SDL_Surface* surface = nullptr;
  // The 1 passed here makes the loader close the stream. The other branch reads the stream twice,
  // so it passes 0 and closes it itself.
  if (scale == 1.f) {
    surface = IMG_LoadTyped_RW(rw, 1, "SVG");
  } else {
    // The natural size comes from a first plain load.
    SDL_Surface* natural = IMG_LoadTyped_RW(rw, 0, "SVG");
    if (natural) {
      // Rounds to whole pixels but never below one: 20 wide at 0.01 is 0.2, which rounds to 0 and
      // is raised to 1.
      int w = std::max(1, static_cast<int>(std::lround(natural->w * scale)));
      int h = std::max(1, static_cast<int>(std::lround(natural->h * scale)));
      SDL_FreeSurface(natural);
      // The first load moved the stream position, so it goes back to the start before the drawing
      // is rasterised again at the new size.
      SDL_RWseek(rw, 0, RW_SEEK_SET);
      surface = IMG_LoadSizedSVG_RW(rw, w, h);
    }
    SDL_RWclose(rw);
  }
  if (!surface) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), IMG_GetError());
    return nullptr;
  }
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surface);
  return converted;
}

SDL_Surface* NewCanvas(int w, int h, Uint8 r, Uint8 g, Uint8 b) {
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(canvas, nullptr, SDL_MapRGBA(canvas->format, r, g, b, 255));
  return canvas;
}

// Draws `sprite` centred on (cx, cy), blended.
void BlitCentred(SDL_Surface* sprite, SDL_Surface* canvas, int cx, int cy) {
  // Blending lets the canvas show through transparent pixels; a plain copy would overwrite it with
  // them.
  SDL_SetSurfaceBlendMode(sprite, SDL_BLENDMODE_BLEND);
  SDL_Rect dst{cx - sprite->w / 2, cy - sprite->h / 2, sprite->w, sprite->h};
  SDL_BlitSurface(sprite, nullptr, canvas, &dst);
}

// Takes the first candidate that exists and opens. With none it returns nullptr, which Label
// accepts by drawing nothing, so a sheet still comes out, without captions.
TTF_Font* OpenLabelFont(int size) {
  const char* candidates[] = {"/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  for (const char* path : candidates) {
    if (std::filesystem::exists(path)) {
      if (TTF_Font* font = TTF_OpenFont(path, size)) return font;
    }
  }
  return nullptr;
}

// `cx` is the middle of the text, but `y` is its top edge.
void Label(TTF_Font* font, SDL_Surface* canvas, const std::string& text, int cx, int y) {
  if (!font) return;
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{220, 230, 240, 255});
  if (!rendered) return;
  SDL_Rect dst{cx - rendered->w / 2, y, rendered->w, rendered->h};
  SDL_BlitSurface(rendered, nullptr, canvas, &dst);
  SDL_FreeSurface(rendered);
}

int Single(const std::string& in, const std::string& out, float scale) {
  SDL_Surface* s = LoadSvg(in, scale);
  if (!s) return 1;
  int rc = IMG_SavePNG(s, out.c_str()) == 0 ? 0 : 1;
  if (rc) std::fprintf(stderr, "%s: %s\n", out.c_str(), IMG_GetError());
  SDL_FreeSurface(s);
  return rc;
}

// Every sprite scaled to fit a cell, small ones shown at their real size,
// on a dark sea colour with a checker so transparency shows.
int Sheet(const std::string& dir, const std::string& out) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".svg") files.push_back(e.path());
  }
  // Directory order is unspecified; sorting gives the same layout on each run.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no .svg files in %s\n", dir.c_str());
    return 1;
  }
  const int cell = 240, labelH = 22, cols = 8;
  // Rounds up, so a partly filled last row counts: 17 files give (17 + 7) / 8 = 3 rows.
  const int rows = static_cast<int>((files.size() + cols - 1) / cols);
  SDL_Surface* canvas = NewCanvas(cols * cell, rows * (cell + labelH), 18, 28, 42);
  for (int y = 0; y < canvas->h; y += 16) {
    for (int x = 0; x < canvas->w; x += 16) {
      // Paints only the squares whose column and row numbers add up to an odd number; the others
      // keep the canvas colour.
      if (((x / 16) + (y / 16)) % 2) {
        SDL_Rect r{x, y, 16, 16};
        SDL_FillRect(canvas, &r, SDL_MapRGBA(canvas->format, 24, 36, 52, 255));
      }
    }
  }
  TTF_Font* font = OpenLabelFont(14);
  int failures = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // The load at natural size supplies the dimensions for both the caption and the scale. A file
    // that fails leaves its cell empty, because positions follow the index `i`.
    SDL_Surface* natural = LoadSvg(files[i].string(), 1.f);
    if (!natural) {
      ++failures;
      continue;
    }
    const int limit = cell - 16;
    // Fits the longer side into 224 pixels and never enlarges: 448x112 gives min(0.5, 2) = 0.5,
    // while 100x50 stays at 1.
    float scale = std::min(1.f, std::min(static_cast<float>(limit) / natural->w, static_cast<float>(limit) / natural->h));
    // Built before `natural` may be freed, so the caption gives the natural size even when the
    // sprite is shown smaller.
    std::string label = files[i].stem().string() + " " + std::to_string(natural->w) + "x" + std::to_string(natural->h);
    // `sprite` shares the surface with `natural` unless it is reloaded below, so exactly one of
    // the two is left to free at the end of the pass.
    SDL_Surface* sprite = natural;
    if (scale < 1.f) {
      SDL_FreeSurface(natural);
      sprite = LoadSvg(files[i].string(), scale);
      if (!sprite) {
        ++failures;
        continue;
      }
    }
    // File 10 lands in column 2, row 1: cx = 2 * 240 + 120 = 600 and top = 262.
    int cx = static_cast<int>(i % cols) * cell + cell / 2;
    int top = static_cast<int>(i / cols) * (cell + labelH);
    BlitCentred(sprite, canvas, cx, top + cell / 2);
    Label(font, canvas, label, cx, top + cell);
    SDL_FreeSurface(sprite);
  }
  if (font) TTF_CloseFont(font);
  int rc = IMG_SavePNG(canvas, out.c_str()) == 0 ? 0 : 1;
  SDL_FreeSurface(canvas);
  // The sheet is written even when some sprites failed, but the exit code still reports them.
  return rc || failures ? 1 : 0;
}

// A still of the game screen: 7.2 x 12.8 world units at 100 px per unit.
int Mock(const std::string& dir, const std::string& mapFile, const std::string& out) {
  std::string error;
  auto text = mapcheck::ReadWholeFile(mapFile, error);
  std::optional<std::vector<int>> codes;
  // Parsing runs only if the file was read, so an empty `codes` covers both failures and `error`
  // holds the message of whichever happened.
  if (text) codes = mapcheck::ParsePattern(*text, error);
  if (!codes) {
    std::fprintf(stderr, "%s: %s\n", mapFile.c_str(), error.c_str());
    return 1;
  }
  SDL_Surface* canvas = NewCanvas(720, 1280, 0, 0, 0);
  // World (0, 0) is the canvas centre and y points up: x = -3.16 maps to 44, y = 5.8 to 60.
  auto px = [](float x) { return static_cast<int>(std::lround(360.f + x * kPixelsPerUnit)); };
  auto py = [](float y) { return static_cast<int>(std::lround(640.f - y * kPixelsPerUnit)); };
  auto put = [&](const std::string& name, float x, float y, float scale = 1.f) {
    SDL_Surface* s = LoadSvg(dir + "/" + name + ".svg", scale);
    // A sprite that does not load is left out and the rest of the screen is still drawn; LoadSvg
    // has already printed why.
    if (!s) return;
    BlitCentred(s, canvas, px(x), py(y));
    SDL_FreeSurface(s);
  };
  // Order is depth here: each sprite covers those put before it, so the background comes first.
  put("background", 0, 0);
  put("wall_left", -3.16f, 0);
  put("wall_right", 3.16f, 0);
  // Bubble sprites by colour code 10..17.
  const char* names[] = {"yellow", "orange", "red", "brown", "green", "blue", "purple", "silver"};
  // Rows are packed like a honeycomb. With odd rows shifted by half an interval, a row step of
  // about 0.641 keeps touching neighbours 0.74 apart along the diagonal too.
  const float interval = 0.74f, intervalY = std::sqrt(interval * interval - interval * interval / 4.f);
  for (size_t i = 0; i < codes->size(); ++i) {
    int code = (*codes)[i];
    if (!mapcheck::IsBubble(code)) continue;
    // Codes run row by row, 8 to a row. Index 13 is row 1, column 5: x = -2.59 + 3.7 + 0.37 =
    // 1.48, y = 4.38 - 0.641 = 3.739.
    int row = static_cast<int>(i) / 8, col = static_cast<int>(i) % 8;
    float x = -2.59f + interval * col + (row % 2 ? interval / 2 : 0.f);
    float y = 4.38f - intervalY * row;
    // The order of `names` has to follow the colour codes: 12 - 10 = 2 picks "red".
    put(std::string("bubble_") + names[mapcheck::ColourOf(code) - 10], x, y);
    // Drawn over the bubble just placed, 4 pixels lower.
    if (mapcheck::IsFish(code)) put("baby_crab", x, y - 0.04f);
  }
  // Comes after the bubbles so that the roof and the bar cover any they overlap.
  put("roof", 0, 5.7f);
  put("top_bar", 0, 5.8f);
  put("icon_crab", -0.5f, 5.85f);
  put("btn_pause", 2.9f, 5.85f);
  put("ghost_bubble", 0.9f, -1.2f);
  // The dots climb from (0.25, -3.0) to (0.67, -1.8), in line with the ghost bubble at (0.9,
  // -1.2).
  for (int k = 0; k < 3; ++k) put("dot", 0.25f + 0.21f * k, -3.0f + 0.6f * k, 1.f);
  put("launcher", 0, -4.05f);
  put("aim_pivot_arrow", 0, -3.5f);
  put("bubble_blue", 0, -3.8f, 0.9f);
  put("bubble_red", -1.2f, -4.48f, 0.9f);
  put("wheel", 1.25f, -4.45f);
  put("shoot_crab_aim", 2.15f, -4.3f);
  put("moving_crab", -2.3f, -5.5f, 0.6f);
  put("fish_a", -1.6f, -1.9f, 0.7f);
  int rc = IMG_SavePNG(canvas, out.c_str()) == 0 ? 0 : 1;
  SDL_FreeSurface(canvas);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: reefpop-svgpreview IN.svg OUT.png [scale]\n"
                 "       reefpop-svgpreview --sheet DIR OUT.png\n"
                 "       reefpop-svgpreview --mock DIR MAP.xml OUT.png\n");
    return 2;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  if (IMG_Init(IMG_INIT_PNG) == 0) std::fprintf(stderr, "IMG_Init: %s\n", IMG_GetError());
  TTF_Init();
  // Stays 2, the code for bad usage, when no mode matches or the scale is refused; the modes
  // themselves return 0 or 1.
  int rc = 2;
  std::string mode = argv[1];
  if (mode == "--sheet" && argc == 4) {
    rc = Sheet(argv[2], argv[3]);
  } else if (mode == "--mock" && argc == 5) {
    rc = Mock(argv[2], argv[3], argv[4]);
  } else if (mode[0] != '-') {
    float scale = argc > 3 ? std::strtof(argv[3], nullptr) : 1.f;
    // Written as a negated range so that NaN is refused too. Text that is no number reads as 0 and
    // fails the same test.
    if (!(scale > 0.f && scale < 64.f)) {
      std::fprintf(stderr, "scale must be between 0 and 64\n");
    } else {
      rc = Single(argv[1], argv[2], scale);
    }
  }
  TTF_Quit();
  IMG_Quit();
  return rc;
}
