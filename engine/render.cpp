/*
 * Draws the loaded scenes through SDL as a sorted list of 2D graphics, and converts between world,
 * screen and window coordinates for cameras, buttons and input. RenderScene picks the camera,
 * gathers and sorts the visible graphics, then draws each one through Blit, with textures taken
 * from per-sprite and per-label caches held under a common byte budget. It all shares the State
 * behind S(): the view and the grey flag set by RenderScene are what the draw functions read. Init
 * has to succeed before anything is drawn, and textures must be freed before the renderer that
 * made them.
 */
#include "engine/render.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "engine/detail/render_internal.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace engine {

// Source of a sprite plus the textures rasterised from it, one per on-screen
// pixel size (SVG) or one at the file's own size (bitmaps, scaled by SDL).
struct Sprite::Impl {
  // One cached size of the sprite. The key is the size asked for, while texW and texH are what the
  // rasteriser delivered, which differs when the aspect does. The grey texture is made only when a
  // grey view first needs it.
  struct Entry {
    int keyW = 0, keyH = 0;  // requested pixel size (0 for bitmaps)
    int texW = 0, texH = 0;
    SDL_Texture* tex = nullptr;
    SDL_Texture* grey = nullptr;
    uint64_t lastUsed = 0;
  };
  std::string resourcePath;
  std::string filePath;
  bool svg = false;
  std::vector<unsigned char> bytes;  // SVG text
  SDL_Surface* source = nullptr;     // decoded bitmap, ARGB8888
  int naturalW = 0, naturalH = 0;
  std::vector<Entry> entries;

  Impl();
  ~Impl();
  void DropTextures();
};

namespace {

// Each size may hold a colour and a grey texture, so one sprite can own up to twelve. A seventh
// size pushes out the least recently used one.
constexpr int kMaxEntriesPerSprite = 6;
// 256 MiB, counted at 4 bytes per pixel: a single 4096 x 4096 texture takes 64 MiB of it.
constexpr size_t kTextureBudgetBytes = size_t{256} << 20;
// Rasterising is the slow part of a frame; when a frame has already done this
// many pixels, a sprite whose size keeps changing (a zoom tween) is drawn from
// its nearest cached texture and caught up on the next frame.
constexpr long kRasterPixelsPerFrame = 4'000'000;
constexpr int kMaxTextureSide = 4096;
constexpr int kMaxFontPixels = 512;
constexpr float kDefaultOrthographicSize = 6.4f;
constexpr Color kBarColor = Color::Hex(0x050d14);
constexpr float kViewAspect = 9.f / 16.f;
constexpr Color kDefaultBackground = Color::Hex(0x0b3a5a);  // a camera's own default

// Everything that is baked into a label's texture. When the key compares equal the texture is
// reused, so a new property that changes the rendered pixels must be added here or labels will
// keep showing the old picture.
struct LabelKey {
  std::string text;
  int pixelSize = 0;
  bool bold = false;
  int outlinePx = 0;
  uint32_t outlineRgba = 0;
  uint32_t fillRgb = 0;  // baked only when outlined
  int wrapPx = 0;
  TextAlign align = TextAlign::Center;
  bool operator==(const LabelKey&) const = default;
};

// The cached picture of one label. The canvas is kept next to the texture because the grey copy is
// made from it later and its size is the drawn size including the outline margin. `alive` is the
// owner's token, which can be read after the label itself is gone.
struct LabelEntry {
  std::shared_ptr<const bool> alive;
  LabelKey key;
  SDL_Surface* canvas = nullptr;
  SDL_Texture* tex = nullptr;
  SDL_Texture* grey = nullptr;
  int textW = 0, textH = 0;  // pixels, without the outline margin
  uint64_t lastUsed = 0;
};

enum class Kind { Sprite, Text, Image, Line };

// One visible graphic of the frame. The kind is settled while collecting, so drawing can use a
// static_cast, and seq records the order in which graphics were met, as the last tie-breaker of
// the sort.
struct DrawItem {
  Graphic* graphic;
  Kind kind;
  int order;
  float z;
  uint32_t seq;
};

// Maps world units to renderer pixels for one camera. The defaults fit a 540 x 960 frame showing
// 12.8 units of height.
struct View {
  float ppu = 75.f;        // pixels per world unit
  float cx = 270.f, cy = 480.f;  // viewport centre, pixels from the top left
  Vector2 cam{};
};

// A borrowed texture with its real pixel size. The cache keeps ownership, so it is meant for the
// draw at hand and not for storing; a null tex means there is nothing to draw.
struct TexRef {
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
};

// Everything the renderer keeps between calls. `sprites` holds plain pointers that each Impl adds
// and removes itself, and `labels` is keyed by address, so neither keeps its objects alive. The
// owns flags record which subsystems were started here and therefore have to be stopped here.
struct State {
  bool initialized = false;
  bool headless = false;
  bool ownsVideo = false;
  bool ownsTtf = false;
  bool vsync = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Surface* target = nullptr;  // headless frame
  int outW = 540, outH = 960;     // renderer pixels
  int winW = 540, winH = 960;     // window points
  SDL_Rect viewport{0, 0, 540, 960};
  uint64_t frame = 0;
  long rasterPixels = 0;
  size_t textureBytes = 0;
  std::vector<Sprite::Impl*> sprites;
  std::unordered_map<const TextLabel*, LabelEntry> labels;
  SDL_Texture* white = nullptr;
  // Fonts: one file, a regular and a (synthetic) bold face sharing its bytes.
  std::string fontPath;
  int fontIndex = 0;
  std::vector<unsigned char> fontData;
  TTF_Font* font = nullptr;
  TTF_Font* boldFont = nullptr;
  int fontPt = 0, boldPt = 0;
  float heightRatio = 1.2f;  // line height / point size
  // Per frame.
  View view;
  bool grey = false;
  std::vector<DrawItem> items;
  std::vector<std::pair<TextLabel*, Vector2>> measured;
};

State& S() {
  static State* s = new State();  // never destroyed: sprites may outlive static destruction
  return *s;
}

// ---- small helpers --------------------------------------------------------

Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

uint32_t PackRgba(Color c) {
  return (uint32_t{ToByte(c.r)} << 24) | (uint32_t{ToByte(c.g)} << 16) | (uint32_t{ToByte(c.b)} << 8) | ToByte(c.a);
}

float Luminance(float r, float g, float b) { return 0.3f * r + 0.59f * g + 0.11f * b; }

// Greys a tint with the same weights GreyCopy uses on pixels. Picture and tint are greyed
// separately and then multiplied by SDL, so in a grey view both have to be grey or colour would
// come back in.
Color Shade(Color c) {
  if (!S().grey) return c;
  float l = Luminance(c.r, c.g, c.b);
  return {l, l, l, c.a};
}

void ComputeViewport() {
  State& s = S();
  int w = s.outW, h = s.outH;
  // Compares the shapes by cross-multiplying. A 1920 x 1080 output is too wide: the height stays
  // 1080, the width becomes 608 and x is 656, leaving bars at the sides. A 1080 x 2400 output
  // keeps its width, gets a height of 1920 and y is 240, with bars above and below.
  if (static_cast<double>(w) * 16.0 > static_cast<double>(h) * 9.0) {
    s.viewport.h = h;
    s.viewport.w = std::max(1, static_cast<int>(std::lround(h * kViewAspect)));
  } else {
    s.viewport.w = w;
    s.viewport.h = std::max(1, static_cast<int>(std::lround(w / kViewAspect)));
  }
  s.viewport.x = (w - s.viewport.w) / 2;
  s.viewport.y = (h - s.viewport.h) / 2;
}

View MakeView(const Camera* cam) {
  State& s = S();
  float ortho = cam ? cam->orthographicSize : kDefaultOrthographicSize;
  // Written as a negated comparison so that NaN is replaced too, along with zero and negative
  // sizes; each of them would spoil the division below.
  if (!(ortho > 1e-4f)) ortho = kDefaultOrthographicSize;
  View v;
  // orthographicSize is half the visible height. With a viewport 960 pixels high and a size of 6.4
  // this gives 960 / 12.8 = 75 pixels per unit.
  v.ppu = static_cast<float>(s.viewport.h) / (2.f * ortho);
  v.cx = static_cast<float>(s.viewport.x) + static_cast<float>(s.viewport.w) * 0.5f;
  v.cy = static_cast<float>(s.viewport.y) + static_cast<float>(s.viewport.h) * 0.5f;
  if (cam) v.cam = cam->transform().position().xy();
  return v;
}

Vector2 WorldToPixel(const View& v, Vector2 w) {
  // World y grows upwards and pixel y downwards, hence the minus. With 75 pixels per unit, centre
  // (270, 480) and the camera at the origin, world (1, 2) lands on pixel (345, 330).
  return {v.cx + (w.x - v.cam.x) * v.ppu, v.cy - (w.y - v.cam.y) * v.ppu};
}

Vector2 Rotate(Vector2 v, float degrees) {
  float r = degrees * mathf::Deg2Rad;
  float c = std::cos(r), sn = std::sin(r);
  return {v.x * c - v.y * sn, v.x * sn + v.y * c};
}

// World placement of a graphic's object, flattened to 2D.
struct Placement {
  Vector2 pos;
  float rot;
  Vector2 scale;
};

Placement Place(const Transform& t) {
  Vector3 p = t.position();
  Vector3 sc = t.lossyScale();
  return {p.xy(), t.rotation(), {sc.x, sc.y}};
}

// A point given in the object's own (unscaled) units, in frame pixels.
Vector2 LocalToPixel(const Placement& pl, Vector2 local) {
  // Scale first, then rotation, then position; another order would skew rotated objects that have
  // uneven scale. A negative scale mirrors the offset here, while the picture itself is mirrored
  // by the flip flags given to Blit.
  Vector2 w = pl.pos + Rotate({local.x * pl.scale.x, local.y * pl.scale.y}, pl.rot);
  return WorldToPixel(S().view, w);
}

// Takes over the surface it is given: it comes back unchanged when the format already fits and is
// freed otherwise, even when the conversion fails. Callers must go on with the result only.
SDL_Surface* ToArgb(SDL_Surface* surf) {
  if (!surf) return nullptr;
  if (surf->format->format == SDL_PIXELFORMAT_ARGB8888) return surf;
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surf);
  return conv;
}

// Grey copy of an ARGB8888 surface by luminance, alpha kept.
SDL_Surface* GreyCopy(SDL_Surface* src) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, src->w, src->h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  for (int y = 0; y < src->h; ++y) {
    auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) + y * src->pitch);
    auto* o = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < src->w; ++x) {
      uint32_t p = in[x];
      uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and pure red
      // becomes 77.
      uint32_t l = (r * 300 + g * 590 + b * 110 + 500) / 1000;
      o[x] = (p & 0xff000000u) | (l << 16) | (l << 8) | l;
    }
  }
  return out;
}

// Copies the surface into a texture; the caller still owns the surface. The size is added to
// textureBytes, so a texture made here has to be released through FreeTexture to keep the budget
// right.
SDL_Texture* MakeTexture(SDL_Surface* surf) {
  State& s = S();
  if (!surf || !s.renderer) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(s.renderer, surf);
  if (!t) {
    Debug::LogError(std::string("Cannot create a texture: ") + SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  s.textureBytes += static_cast<size_t>(surf->w) * static_cast<size_t>(surf->h) * 4;
  return t;
}

void FreeTexture(SDL_Texture*& t) {
  if (!t) return;
  int w = 0, h = 0;
  SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  State& s = S();
  // Stops at zero, because the unsigned total would otherwise wrap to a huge number and make
  // EnforceBudget throw out everything it can.
  s.textureBytes = s.textureBytes > bytes ? s.textureBytes - bytes : 0;
  SDL_DestroyTexture(t);
  t = nullptr;
}

void FreeLabel(LabelEntry& e) {
  FreeTexture(e.tex);
  FreeTexture(e.grey);
  if (e.canvas) SDL_FreeSurface(e.canvas);
  e.canvas = nullptr;
}

// Empties the caches but keeps the sprites' sources, from which textures are rebuilt at the next
// draw. The white texture is not part of this and Shutdown frees it separately.
void DropAllTextures() {
  State& s = S();
  for (Sprite::Impl* im : s.sprites) im->DropTextures();
  for (auto& [label, e] : s.labels) FreeLabel(e);
  s.labels.clear();
}

// Frees the least recently used textures (not used this frame) until the
// total fits the budget again.
void EnforceBudget() {
  State& s = S();
  while (s.textureBytes > kTextureBudgetBytes) {
    Sprite::Impl* victim = nullptr;
    size_t victimIndex = 0;
    // Starting at the current frame with a strict comparison leaves out whatever was drawn this
    // frame.
    uint64_t oldest = s.frame;
    for (Sprite::Impl* im : s.sprites)
      for (size_t i = 0; i < im->entries.size(); ++i)
        if (im->entries[i].lastUsed < oldest) {
          oldest = im->entries[i].lastUsed;
          victim = im;
          victimIndex = i;
        }
    const TextLabel* labelVictim = nullptr;
    for (auto& [label, e] : s.labels)
      if (e.lastUsed < oldest) {
        oldest = e.lastUsed;
        labelVictim = label;
      }
    // `oldest` carries over from the sprite search, so a label is chosen only when it is older
    // than every sprite entry. A label victim is therefore the oldest of all and goes first.
    if (labelVictim) {
      FreeLabel(s.labels[labelVictim]);
      s.labels.erase(labelVictim);
    } else if (victim) {
      auto& e = victim->entries[victimIndex];
      FreeTexture(e.tex);
      FreeTexture(e.grey);
      victim->entries.erase(victim->entries.begin() + static_cast<long>(victimIndex));
    } else {
      break;  // everything is in use this frame
    }
  }
}

// ---- sprites ----------------------------------------------------------------

SDL_Surface* RasterizeSvg(const Sprite::Impl& im, int w, int h) {
  SDL_RWops* rw = SDL_RWFromConstMem(im.bytes.data(), static_cast<int>(im.bytes.size()));
  if (!rw) return nullptr;
  SDL_Surface* surf = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  return ToArgb(surf);
}

// The SVG rasteriser keeps the picture's aspect; for a stretched draw it is
// rasterised at the larger of the two scales and SDL squeezes the other axis.
void SvgRasterSize(const Sprite::Impl& im, int wantW, int wantH, int& w, int& h) {
  float nw = static_cast<float>(std::max(1, im.naturalW)), nh = static_cast<float>(std::max(1, im.naturalH));
  // A picture of 100 x 50 wanted at 200 x 200 needs scales 2 and 4; taking 4 gives a raster of 400
  // x 200, and Blit squeezes the width to 200. The smaller scale would leave the height blurred.
  float scale = std::max(wantW / nw, wantH / nh);
  float limit = kMaxTextureSide / std::max(nw, nh);
  scale = std::min(scale, limit);
  // The small subtraction keeps float noise from adding a pixel: 200.0001 stays 200 instead of
  // being rounded up to 201.
  w = std::clamp(static_cast<int>(std::ceil(nw * scale - 1e-3f)), 1, kMaxTextureSide);
  h = std::clamp(static_cast<int>(std::ceil(nh * scale - 1e-3f)), 1, kMaxTextureSide);
}

// The result belongs to the caller in both branches. A bitmap is therefore copied even though its
// source already has the right format, or the caller's free would destroy the source.
SDL_Surface* RasterizeEntry(const Sprite::Impl& im, const Sprite::Impl::Entry& e) {
  if (!im.svg) {
    if (!im.source) return nullptr;
    return SDL_ConvertSurfaceFormat(im.source, SDL_PIXELFORMAT_ARGB8888, 0);
  }
  int w = 0, h = 0;
  SvgRasterSize(im, e.keyW, e.keyH, w, h);
  return RasterizeSvg(im, w, h);
}

// Finds or makes the texture for a wanted on-screen size, in pixels, and marks it as used in this
// frame. Bitmaps always use key 0 x 0, so they have one entry that SDL scales, while an SVG gets
// an entry per rounded size. An empty result means there is no renderer or the picture could not
// be made, and the caller draws nothing.
TexRef SpriteTexture(Sprite::Impl& im, float wantW, float wantH) {
  State& s = S();
  if (!s.renderer) return {};
  int kw = 0, kh = 0;
  if (im.svg) {
    kw = std::clamp(static_cast<int>(std::lround(wantW)), 1, kMaxTextureSide);
    kh = std::clamp(static_cast<int>(std::lround(wantH)), 1, kMaxTextureSide);
  }
  Sprite::Impl::Entry* e = nullptr;
  for (auto& cand : im.entries)
    if (cand.keyW == kw && cand.keyH == kh) e = &cand;
  // The limit looks at pixels already done, so one big sprite may overshoot it. A sprite with no
  // entry yet is rasterised regardless, since there is nothing to stand in for it.
  if (!e && im.svg && s.rasterPixels > kRasterPixelsPerFrame && !im.entries.empty()) {
    // Nearest means closest in area. Blit stretches the borrowed texture to the size wanted, so
    // the sprite keeps its place and is only less sharp for the moment.
    long want = static_cast<long>(kw) * kh, best = -1;
    for (auto& cand : im.entries) {
      long d = std::labs(static_cast<long>(cand.keyW) * cand.keyH - want);
      if (best < 0 || d < best) {
        best = d;
        e = &cand;
      }
    }
  }
  if (!e) {
    if (static_cast<int>(im.entries.size()) >= kMaxEntriesPerSprite) {
      auto lru = std::min_element(im.entries.begin(), im.entries.end(),
                                  [](const auto& a, const auto& b) { return a.lastUsed < b.lastUsed; });
      FreeTexture(lru->tex);
      FreeTexture(lru->grey);
      im.entries.erase(lru);
    }
    Sprite::Impl::Entry fresh;
    fresh.keyW = kw;
    fresh.keyH = kh;
    SDL_Surface* surf = RasterizeEntry(im, fresh);
    if (!surf) {
      Debug::LogError("Cannot rasterise sprite " + im.resourcePath + ": " + IMG_GetError());
      return {};
    }
    // Counted by what was really produced, and for bitmaps as well; RenderScene sets the count
    // back to zero at the start of each frame.
    s.rasterPixels += static_cast<long>(surf->w) * surf->h;
    fresh.texW = surf->w;
    fresh.texH = surf->h;
    fresh.tex = MakeTexture(surf);
    SDL_FreeSurface(surf);
    if (!fresh.tex) return {};
    im.entries.push_back(fresh);
    // Points into the vector, so nothing may be added to or erased from entries while e is still
    // in use below.
    e = &im.entries.back();
  }
  e->lastUsed = s.frame;
  if (!s.grey) return {e->tex, e->texW, e->texH};
  if (!e->grey) {
    // Rasterises a second time because the surface behind the colour texture was not kept. If any
    // step fails the colour texture is drawn instead, so the sprite does not vanish from a grey
    // view.
    SDL_Surface* surf = RasterizeEntry(im, *e);
    if (surf) {
      s.rasterPixels += static_cast<long>(surf->w) * surf->h;
      SDL_Surface* g = GreyCopy(surf);
      SDL_FreeSurface(surf);
      if (g) {
        e->grey = MakeTexture(g);
        SDL_FreeSurface(g);
      }
    }
    if (!e->grey) return {e->tex, e->texW, e->texH};
  }
  return {e->grey, e->texW, e->texH};
}

TexRef WhiteTexture() {
  State& s = S();
  return {s.white, 4, 4};
}

// The one place where pictures reach SDL. The centre and size are in renderer pixels, and the
// angle is clockwise as SDL wants it, so callers negate their counter-clockwise rotation. A null
// src means the whole texture.
void Blit(const TexRef& t, const SDL_Rect* src, Vector2 centre, float w, float h, float angle, int flip, Color c) {
  State& s = S();
  Color k = Shade(c);
  // The modulation stays on the texture after the draw, and textures are shared between graphics,
  // so it must be set for each draw or the previous tint would show.
  SDL_SetTextureColorMod(t.tex, ToByte(k.r), ToByte(k.g), ToByte(k.b));
  SDL_SetTextureAlphaMod(t.tex, ToByte(k.a));
  SDL_FRect dst{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
  if (angle == 0.f) {
    // Upright pictures land on whole pixels, so a texture rasterised at its
    // on-screen size maps one to one (no filtering blur) and neighbouring
    // pieces of a tiled picture share their edges exactly.
    float x0 = std::round(dst.x), y0 = std::round(dst.y);
    // Rounds both edges and takes the difference, rather than rounding the width. A piece from 7.8
    // to 12.8 covers 8 to 13, and its neighbour starting at 12.8 also begins at 13, with no gap or
    // overlap.
    dst = {x0, y0, std::round(dst.x + w) - x0, std::round(dst.y + h) - y0};
    if (dst.w <= 0.f || dst.h <= 0.f) return;
  }
  if (angle == 0.f && flip == SDL_FLIP_NONE) {
    SDL_RenderCopyF(s.renderer, t.tex, src, &dst);
  } else {
    SDL_RenderCopyExF(s.renderer, t.tex, src, &dst, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
  }
}

int FlipFlags(bool h, bool v) { return (h ? SDL_FLIP_HORIZONTAL : 0) | (v ? SDL_FLIP_VERTICAL : 0); }

// Whole source pixels covering the given span, at least one each way. The tolerance absorbs float
// noise, so a tile from 31.9995 to 64.0004 gives 32 to 64 and does not pick up a strip of the
// neighbouring pixels.
SDL_Rect SourceRect(float x0, float y0, float x1, float y1) {
  int ix0 = static_cast<int>(std::floor(x0 + 1e-3f)), iy0 = static_cast<int>(std::floor(y0 + 1e-3f));
  int ix1 = static_cast<int>(std::ceil(x1 - 1e-3f)), iy1 = static_cast<int>(std::ceil(y1 - 1e-3f));
  return {ix0, iy0, std::max(1, ix1 - ix0), std::max(1, iy1 - iy0)};
}

void DrawSprite(SpriteRenderer& sr) {
  if (!sr.sprite || !sr.sprite->impl) return;
  const View& v = S().view;
  Placement pl = Place(sr.transform());
  Vector2 size = sr.DrawSize();
  float wPx = std::fabs(size.x * pl.scale.x) * v.ppu, hPx = std::fabs(size.y * pl.scale.y) * v.ppu;
  if (wPx < 0.5f || hPx < 0.5f) return;
  // A negative scale and the flip flag cancel each other, so a sprite with both is drawn the right
  // way round.
  int flip = FlipFlags((pl.scale.x < 0.f) != sr.flipX, (pl.scale.y < 0.f) != sr.flipY);
  float angle = -pl.rot;
  Vector2 ts = sr.textureScale, to = sr.textureOffset;
  // Only a scale or offset that differs from the plain 1, 1, 0, 0 takes the tiling path. Scales
  // near zero would break the divisions below, and more than 4096 repeats would mean as many
  // draws, so both fall back to one stretched picture.
  bool tiled = (ts.x != 1.f || ts.y != 1.f || to.x != 0.f || to.y != 0.f) && ts.x > 1e-3f && ts.y > 1e-3f &&
               ts.x * ts.y <= 4096.f;
  if (!tiled) {
    TexRef t = SpriteTexture(*sr.sprite->impl, wPx, hPx);
    if (t.tex) Blit(t, nullptr, LocalToPixel(pl, {0.f, 0.f}), wPx, hPx, angle, flip, sr.color);
    return;
  }
  // Repeating texture: cut the quad where the texture coordinate crosses a
  // whole number and draw each piece from the matching part of one tile.
  TexRef t = SpriteTexture(*sr.sprite->impl, wPx / ts.x, hPx / ts.y);
  if (!t.tex) return;
  // Only the renderer's own flip is applied here, to put the pieces in mirrored order. A negative
  // object scale reorders them by itself in LocalToPixel, so counting it here as well would undo
  // it.
  float mirrorX = sr.flipX ? -1.f : 1.f, mirrorY = sr.flipY ? -1.f : 1.f;
  float ux0 = to.x, ux1 = to.x + ts.x, vy0 = to.y, vy1 = to.y + ts.y;
  for (float kx = std::floor(ux0); kx < ux1; kx += 1.f) {
    // With offset 0.25 and scale 1.5 the coordinate runs from 0.25 to 1.75. The first piece takes
    // 0.25 to 1 of a tile and fills the left half of the quad; the second takes 0 to 0.75 of the
    // next and fills the right half.
    float a = std::max(ux0, kx), b = std::min(ux1, kx + 1.f);
    if (b - a < 1e-5f) continue;
    float u0 = (a - ux0) / ts.x, u1 = (b - ux0) / ts.x;
    for (float ky = std::floor(vy0); ky < vy1; ky += 1.f) {
      float c = std::max(vy0, ky), d = std::min(vy1, ky + 1.f);
      if (d - c < 1e-5f) continue;
      float w0 = (c - vy0) / ts.y, w1 = (d - vy0) / ts.y;
      // Texture rows run top down, texture v bottom up.
      SDL_Rect src = SourceRect((a - kx) * t.w, (1.f - (d - ky)) * t.h, (b - kx) * t.w, (1.f - (c - ky)) * t.h);
      // The centre of the piece in unscaled units, as LocalToPixel expects. For a sprite 2 units
      // wide, a piece over its left half has its centre at (0.25 - 0.5) * 2 = -0.5.
      Vector2 local{((u0 + u1) * 0.5f - 0.5f) * size.x * mirrorX, ((w0 + w1) * 0.5f - 0.5f) * size.y * mirrorY};
      Blit(t, &src, LocalToPixel(pl, local), (u1 - u0) * wPx, (w1 - w0) * hPx, angle, flip, sr.color);
    }
  }
}

void DrawImage(Image& im) {
  const View& v = S().view;
  Placement pl = Place(im.transform());
  float wPx = std::fabs(im.size.x * pl.scale.x) * v.ppu, hPx = std::fabs(im.size.y * pl.scale.y) * v.ppu;
  float fill = mathf::Clamp01(im.fillAmount);
  if (wPx < 0.5f || hPx < 0.5f || fill <= 0.f) return;
  // Asks for the texture at the full size whatever the fill is, so a bar that is filling keeps
  // using one cache entry instead of rasterising a new size at each step.
  TexRef t = im.sprite && im.sprite->impl ? SpriteTexture(*im.sprite->impl, wPx, hPx) : WhiteTexture();
  if (!t.tex) return;
  int flip = FlipFlags(pl.scale.x < 0.f, pl.scale.y < 0.f);
  Vector2 local{};
  SDL_Rect src{0, 0, t.w, t.h};
  float dw = wPx, dh = hPx;
  if (fill < 1.f) {
    if (im.fillMethod == FillMethod::Horizontal) {
      // Keeps the left edge in place. For a width of 4 and a fill of 0.25 the centre moves to -1.5
      // and the visible part runs from -2 to -1, showing the left quarter of the picture.
      local.x = -im.size.x * 0.5f * (1.f - fill);
      dw = wPx * fill;
      src = SourceRect(0.f, 0.f, t.w * fill, static_cast<float>(t.h));
    } else {
      // The same with the bottom edge fixed: the centre moves down in world terms, and the source
      // rows start at 1 - fill because texture rows are counted from the top.
      local.y = -im.size.y * 0.5f * (1.f - fill);
      dh = hPx * fill;
      src = SourceRect(0.f, t.h * (1.f - fill), static_cast<float>(t.w), static_cast<float>(t.h));
    }
  }
  Blit(t, &src, LocalToPixel(pl, local), dw, dh, -pl.rot, flip, im.color);
}

// Draws a polyline as rotated rectangles, one or more per segment. The points are used as world
// coordinates; the object's own transform is not applied to them. Without a texture the same path
// draws a plain coloured band.
void DrawLine(LineRenderer& lr) {
  const View& v = S().view;
  if (lr.points.size() < 2 || lr.width <= 0.f) return;
  float total = 0.f;
  for (size_t i = 1; i < lr.points.size(); ++i) total += Vector2::Distance(lr.points[i - 1].xy(), lr.points[i].xy());
  if (total < 1e-5f) return;
  float repeats = lr.repeat && lr.textureScale.x > 1e-3f ? lr.textureScale.x : 1.f;
  // The second term caps the line at 4096 tiles over its whole length, however large the texture
  // scale is.
  float tileLen = std::max(total / repeats, total / 4096.f);
  float widthPx = lr.width * v.ppu;
  TexRef t = lr.texture && lr.texture->impl ? SpriteTexture(*lr.texture->impl, tileLen * v.ppu, widthPx) : WhiteTexture();
  if (!t.tex) return;
  // Kept from one segment to the next, so the pattern runs on round corners. With segments of 3
  // and 2 and a tile of 2.5, the pieces are 2.5 and 0.5, then 2, which completes the second tile.
  float phase = 0.f;  // distance already covered inside the current tile
  for (size_t i = 1; i < lr.points.size(); ++i) {
    Vector2 a = lr.points[i - 1].xy(), b = lr.points[i].xy();
    float len = Vector2::Distance(a, b);
    if (len < 1e-6f) continue;
    Vector2 dir = (b - a) / len;
    float angle = -std::atan2(dir.y, dir.x) * mathf::Rad2Deg;
    float done = 0.f;
    while (done < len - 1e-6f) {
      float piece = std::min(tileLen - phase, len - done);
      SDL_Rect src = SourceRect(phase / tileLen * t.w, 0.f, (phase + piece) / tileLen * t.w, static_cast<float>(t.h));
      Vector2 centre = WorldToPixel(v, a + dir * (done + piece * 0.5f));
      Blit(t, &src, centre, piece * v.ppu, widthPx, angle, SDL_FLIP_NONE, lr.color);
      done += piece;
      phase += piece;
      // The tolerance ends a tile that is complete but for float noise; otherwise the next piece
      // would be a sliver almost without length.
      if (phase >= tileLen - 1e-5f) phase = 0.f;
    }
  }
}

// ---- text ---------------------------------------------------------------

bool FamilyMatches(FcPattern* font, const std::string& wanted) {
  FcChar8* fam = nullptr;
  // A font can list several family names, such as one per language, so all of them are compared,
  // ignoring case.
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
    std::string f = reinterpret_cast<const char*>(fam);
    if (f.size() == wanted.size() &&
        std::equal(f.begin(), f.end(), wanted.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); }))
      return true;
  }
  return false;
}

bool HasHangul(FcPattern* font) {
  FcCharSet* cs = nullptr;
  // U+AC00 is the first Hangul syllable and stands as a sample for the rest.
  return FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) == FcResultMatch && FcCharSetHasChar(cs, 0xAC00);
}

// Tries the preferred families in order, then takes any listed font file that has the sample
// syllable. The index picks the face inside a collection file and stays 0 when fontconfig gives
// none.
bool FindFontFile(std::string& path, int& index) {
  if (!FcInit()) return false;
  static const char* const kWanted[] = {"NanumGothic:bold", "NanumBarunGothic", "NanumSquareRound"};
  for (const char* want : kWanted) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(want));
    if (!pat) continue;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!match) continue;
    std::string family(want, std::strcspn(want, ":"));
    FcChar8* file = nullptr;
    int idx = 0;
    // FcFontMatch returns the nearest font it has, even when the requested family is not
    // installed, so the family has to be checked. The file string belongs to the pattern and is
    // copied before that is destroyed.
    bool ok = FamilyMatches(match, family) && HasHangul(match) &&
              FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
      path = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(match, FC_INDEX, 0, &idx);
      index = idx;
    }
    FcPatternDestroy(match);
    if (ok) return true;
  }
  // Any font that can show Hangul.
  FcPattern* pat = FcPatternCreate();
  FcCharSet* cs = FcCharSetCreate();
  FcCharSetAddChar(cs, 0xAC00);
  FcPatternAddCharSet(pat, FC_CHARSET, cs);
  FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
  bool found = false;
  if (set) {
    for (int i = 0; i < set->nfont && !found; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      std::string f = reinterpret_cast<const char*>(file);
      std::string ext = f.size() > 4 ? f.substr(f.size() - 4) : "";
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
      int idx = 0;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &idx);
      path = f;
      index = idx;
      found = true;
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcCharSetDestroy(cs);
  FcPatternDestroy(pat);
  return found;
}

void CloseFonts() {
  State& s = S();
  // The open fonts read their glyphs from fontData, so they are closed before it is cleared, and
  // both come before TTF_Quit.
  if (s.font) TTF_CloseFont(s.font);
  if (s.boldFont) TTF_CloseFont(s.boldFont);
  s.font = s.boldFont = nullptr;
  s.fontPt = s.boldPt = 0;
  s.fontData.clear();
  if (s.ownsTtf) TTF_Quit();
  s.ownsTtf = false;
}

// Opens a face straight from fontData without copying it. The bytes must not move or change while
// the font is open; the stream object itself is closed by SDL_ttf along with the font.
TTF_Font* OpenFace(int pt) {
  State& s = S();
  SDL_RWops* rw = SDL_RWFromConstMem(s.fontData.data(), static_cast<int>(s.fontData.size()));
  return rw ? TTF_OpenFontIndexRW(rw, 1, pt, s.fontIndex) : nullptr;
}

bool OpenFonts() {
  State& s = S();
  std::string path;
  int index = 0;
  if (!FindFontFile(path, index)) {
    Debug::LogError("No font with Korean glyphs found (install fonts-nanum)");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.empty()) {
    Debug::LogError("Cannot read font file: " + path);
    return false;
  }
  if (!TTF_WasInit()) {
    if (TTF_Init() != 0) {
      Debug::LogError(std::string("Cannot start SDL_ttf: ") + TTF_GetError());
      return false;
    }
    // Set only when the library was started here, so that CloseFonts does not stop it under
    // another user.
    s.ownsTtf = true;
  }
  s.fontData = std::move(data);
  s.fontIndex = index;
  // Two separate faces, because style and size are settings of the font object; one shared face
  // would have to switch both whenever bold and regular labels alternate.
  s.font = OpenFace(100);
  s.boldFont = OpenFace(100);
  if (!s.font || !s.boldFont) {
    Debug::LogError("Cannot open font file " + path + ": " + TTF_GetError());
    CloseFonts();
    return false;
  }
  TTF_SetFontStyle(s.boldFont, TTF_STYLE_BOLD);
  TTF_SetFontHinting(s.font, TTF_HINTING_LIGHT);
  TTF_SetFontHinting(s.boldFont, TTF_HINTING_LIGHT);
  s.fontPt = s.boldPt = 100;
  // Line height per point, measured at 100 points. FontFor divides by it, hence the lower bound. A
  // height of 115 gives 1.15, and a label asking for 46 pixels is then opened at 40 points.
  s.heightRatio = std::max(0.5f, TTF_FontHeight(s.font) / 100.f);
  s.fontPath = path;
  static bool logged = false;
  if (!logged) {
    Debug::Log("Font: " + path);
    logged = true;
  }
  return true;
}

// Takes the wanted line height in pixels, not a point size, and resizes the shared face only when
// the size changes. The returned font keeps that size only until the next call for the same face.
TTF_Font* FontFor(bool bold, int pixelHeight) {
  State& s = S();
  TTF_Font* f = bold ? s.boldFont : s.font;
  int& current = bold ? s.boldPt : s.fontPt;
  int pt = std::max(1, static_cast<int>(std::lround(pixelHeight / s.heightRatio)));
  if (pt != current) {
    TTF_SetFontSize(f, pt);
    current = pt;
  }
  return f;
}

// Bytes taken by the first `chars` characters. Bytes of the form 10xxxxxx continue a character, so
// a Hangul syllable, three bytes long, is never cut in the middle. Stops at the end of a shorter
// string.
size_t Utf8Advance(const std::string& s, int chars) {
  size_t i = 0;
  while (i < s.size() && chars > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --chars;
  }
  return i;
}

void WrapParagraph(TTF_Font* f, const std::string& para, int wrapPx, std::vector<std::string>& out) {
  // An empty paragraph still adds a line, so blank lines keep their height and RenderLabel has at
  // least one line to lay out.
  if (wrapPx <= 0 || para.empty()) {
    out.push_back(para);
    return;
  }
  std::string rest = para;
  while (!rest.empty()) {
    int extent = 0, count = 0;
    if (TTF_MeasureUTF8(f, rest.c_str(), wrapPx, &extent, &count) != 0) {
      out.push_back(rest);
      return;
    }
    size_t fit = Utf8Advance(rest, count);
    if (fit >= rest.size()) {
      out.push_back(rest);
      return;
    }
    // Includes the position just past the last fitting character, so a word that fits exactly is
    // kept. For "ab cd" with four characters fitting, the space at 2 is found: the line is "ab"
    // and "cd" goes on.
    size_t cut = rest.rfind(' ', fit);
    size_t next;
    if (cut != std::string::npos && cut > 0) {
      next = cut + 1;
    } else {
      // Takes at least one character even when none fits, since otherwise the rest would not
      // shrink and the loop would not end.
      cut = std::max(fit, Utf8Advance(rest, 1));  // a word wider than the line breaks anywhere
      next = cut;
    }
    std::string line = rest.substr(0, cut);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
    rest.erase(0, next);
    size_t lead = rest.find_first_not_of(' ');
    rest.erase(0, lead == std::string::npos ? rest.size() : lead);
  }
}

// Straight-alpha "over" of an ARGB8888 glyph surface onto the canvas.
void BlitOver(SDL_Surface* src, SDL_Surface* dst, int dx, int dy, float alphaScale) {
  if (!src) return;
  SDL_Surface* s = src->format->format == SDL_PIXELFORMAT_ARGB8888
                       ? src
                       : SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!s) return;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    int ty = y + dy;
    if (ty < 0 || ty >= dst->h) continue;
    auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + ty * dst->pitch);
    for (int x = 0; x < s->w; ++x) {
      int tx = x + dx;
      if (tx < 0 || tx >= dst->w) continue;
      uint32_t p = in[x];
      float sa = ((p >> 24) & 0xff) / 255.f * alphaScale;
      // Skipping transparent pixels also keeps oa above zero for the division below.
      if (sa <= 0.f) continue;
      uint32_t q = out[tx];
      float da = ((q >> 24) & 0xff) / 255.f;
      float oa = sa + da * (1.f - sa);
      auto mix = [&](int shift) {
        float sc = ((p >> shift) & 0xff) / 255.f, dc = ((q >> shift) & 0xff) / 255.f;
        // Colours are stored without being multiplied by alpha, so they are weighted by coverage
        // here and divided by the resulting alpha. A half-covered glyph pixel over an opaque
        // outline gives an even mix of both colours with alpha 1.
        return static_cast<uint32_t>(ToByte((sc * sa + dc * da * (1.f - sa)) / oa)) << shift;
      };
      out[tx] = (static_cast<uint32_t>(ToByte(oa)) << 24) | mix(16) | mix(8) | mix(0);
    }
  }
  SDL_UnlockSurface(s);
  if (s != src) SDL_FreeSurface(s);
}

// Lays the label out line by line (explicit breaks, then wrapping) and renders
// it: white glyphs when plain (tinted at draw time), baked colours when outlined.
bool RenderLabel(const LabelKey& key, Color fill, Color outline, LabelEntry& e) {
  TTF_Font* f = FontFor(key.bold, key.pixelSize);
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = key.text.find('\n', start);
    std::string para = key.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!para.empty() && para.back() == '\r') para.pop_back();
    WrapParagraph(f, para, key.wrapPx, lines);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  int o = key.outlinePx;
  int lineSkip = TTF_FontLineSkip(f), height = TTF_FontHeight(f);
  std::vector<int> widths(lines.size(), 0);
  int textW = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty()) TTF_SizeUTF8(f, lines[i].c_str(), &widths[i], nullptr);
    textW = std::max(textW, widths[i]);
  }
  // The skip applies between lines and the last one counts with its full height: three lines with
  // a skip of 24 and a height of 23 need 71 pixels.
  int textH = static_cast<int>(lines.size() - 1) * lineSkip + height;
  SDL_Surface* canvas =
      SDL_CreateRGBSurfaceWithFormat(0, std::max(1, textW + 2 * o), std::max(1, textH + 2 * o), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!canvas) return false;
  SDL_FillRect(canvas, nullptr, 0);
  // A plain label is rendered in white, so a change of its colour costs only a new tint. With an
  // outline two colours share one texture and a tint would alter both, so they are baked in.
  SDL_Color fillColor = o > 0 ? SDL_Color{ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), 255} : SDL_Color{255, 255, 255, 255};
  SDL_Color outlineColor{ToByte(outline.r), ToByte(outline.g), ToByte(outline.b), 255};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    int x = o;
    if (key.align == TextAlign::Center) x += (textW - widths[i]) / 2;
    if (key.align == TextAlign::Right) x += textW - widths[i];
    int y = o + static_cast<int>(i) * lineSkip;
    if (o > 0) {
      // The outlined glyphs are larger by the outline on each side, which is why they are placed o
      // pixels further up and left. The setting stays on the shared font, so it is put back to 0
      // before the fill is rendered.
      TTF_SetFontOutline(f, o);
      SDL_Surface* os = TTF_RenderUTF8_Blended(f, lines[i].c_str(), outlineColor);
      TTF_SetFontOutline(f, 0);
      BlitOver(os, canvas, x - o, y - o, outline.a);
      if (os) SDL_FreeSurface(os);
    }
    SDL_Surface* fs = TTF_RenderUTF8_Blended(f, lines[i].c_str(), fillColor);
    BlitOver(fs, canvas, x, y, 1.f);
    if (fs) SDL_FreeSurface(fs);
  }
  // Releases the old picture, its grey copy included, so that a grey view makes a new one from the
  // new canvas. The canvas now belongs to the entry.
  FreeLabel(e);
  e.canvas = canvas;
  e.tex = MakeTexture(canvas);
  e.textW = textW;
  e.textH = textH;
  e.key = key;
  return e.tex != nullptr;
}

void DrawText(TextLabel& label) {
  State& s = S();
  if (label.text.empty()) {
    // Reports a size of zero, so a label whose text was cleared does not keep its previous
    // measurement.
    s.measured.emplace_back(&label, Vector2{});
    return;
  }
  Placement pl = Place(label.transform());
  float sx = std::fabs(pl.scale.x), sy = std::fabs(pl.scale.y);
  if (sy < 1e-6f || sx < 1e-6f || label.fontSize <= 0.f || !s.font) return;
  float pxPerUnit = s.view.ppu * sy;  // font pixels per unit of the label's own space
  // A font size of 0.5 at 75 pixels per unit gives 37.5 and is rounded to 38. The size is capped,
  // and larger text is enlarged from the capped picture when drawn.
  int pixelSize = std::min(kMaxFontPixels, static_cast<int>(std::lround(label.fontSize * pxPerUnit)));
  if (pixelSize < 2) return;
  // In the example 38 / 0.5 = 76 font pixels per unit. Outline, wrapping and measuring all use
  // this rounded rate, so a text 152 pixels wide measures exactly 2 units.
  float fontPxPerUnit = pixelSize / label.fontSize;  // after rounding the size
  LabelKey key;
  key.text = label.text;
  key.pixelSize = pixelSize;
  key.bold = label.bold;
  if (label.outlineWidth > 0.f && label.outlineColor.a > 0.f) {
    key.outlinePx = std::max(1, static_cast<int>(std::lround(label.outlineWidth * fontPxPerUnit)));
    key.outlineRgba = PackRgba(label.outlineColor);
    key.fillRgb = PackRgba(Color{label.color.r, label.color.g, label.color.b, 1.f});
  }
  if (label.maxWidth > 0.f) key.wrapPx = std::max(1, static_cast<int>(std::lround(label.maxWidth * fontPxPerUnit)));
  key.align = label.alignment;

  LabelEntry& e = s.labels[&label];
  if (e.alive != label.AliveToken()) {  // a new label at a dead one's address
    FreeLabel(e);
    e = LabelEntry{};
    e.alive = label.AliveToken();
  }
  // A plain label's colour is not part of the key, so fading or recolouring it does not come
  // through here.
  if (!e.tex || !(e.key == key)) {
    if (!RenderLabel(key, label.color, label.outlineColor, e)) return;
  }
  e.lastUsed = s.frame;
  s.measured.emplace_back(&label, Vector2{e.textW / fontPxPerUnit, e.textH / fontPxPerUnit});

  TexRef t{e.tex, e.canvas->w, e.canvas->h};
  if (s.grey) {
    if (!e.grey) {
      if (SDL_Surface* g = GreyCopy(e.canvas)) {
        e.grey = MakeTexture(g);
        SDL_FreeSurface(g);
      }
    }
    if (e.grey) t.tex = e.grey;
  }
  // Outlined text already holds its colours, so only the label's alpha is passed on, and it fades
  // fill and outline together.
  Color tint = key.outlinePx > 0 ? Color{1.f, 1.f, 1.f, label.color.a} : label.color;
  // Undoes the rounding of the font size, 75 / 76 in the example, so the text grows smoothly with
  // the zoom. Glyphs are sized by the vertical scale; the horizontal one comes in as a stretch of
  // sx / sy.
  float scaleToScreen = pxPerUnit / fontPxPerUnit;
  float w = t.w * scaleToScreen * sx / sy, h = t.h * scaleToScreen;
  float blockW = e.textW / fontPxPerUnit;
  Vector2 local{};
  // Blit wants the centre, while the object's position marks the edge the text is aligned to, so
  // the block is shifted by half its width. The outline margin is the same on both sides and does
  // not count.
  if (label.alignment == TextAlign::Left) local.x = blockW * 0.5f;
  if (label.alignment == TextAlign::Right) local.x = -blockW * 0.5f;
  Blit(t, nullptr, LocalToPixel(pl, local), w, h, -pl.rot, FlipFlags(pl.scale.x < 0.f, pl.scale.y < 0.f), tint);
}

void PurgeLabels() {
  State& s = S();
  for (auto it = s.labels.begin(); it != s.labels.end();) {
    // Reads only the token the entry holds and never the label's address, which may belong to
    // freed memory by now.
    bool dead = !it->second.alive || !*it->second.alive;
    bool stale = s.frame - it->second.lastUsed > 600;  // hidden for ten seconds
    if (dead || stale) {
      FreeLabel(it->second);
      it = s.labels.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- the frame --------------------------------------------------------------

void UpdateSizes() {
  State& s = S();
  int ow = s.outW, oh = s.outH;
  if (s.window && s.renderer) {
    SDL_GetRendererOutputSize(s.renderer, &s.outW, &s.outH);
    SDL_GetWindowSize(s.window, &s.winW, &s.winH);
  } else if (s.target) {
    s.outW = s.winW = s.target->w;
    s.outH = s.winH = s.target->h;
  }
  s.outW = std::max(1, s.outW);
  s.outH = std::max(1, s.outH);
  ComputeViewport();
  if (ow != s.outW || oh != s.outH) DropAllTextures();  // every size is different now
}

void SetDrawColor(Color c) {
  SDL_SetRenderDrawColor(S().renderer, ToByte(c.r), ToByte(c.g), ToByte(c.b), 255);
}

void RenderScene() {
  State& s = S();
  if (s.window) UpdateSizes();
  // Advanced before any drawing, because lastUsed is compared with this number to tell what the
  // current frame needs.
  ++s.frame;
  s.rasterPixels = 0;
  s.measured.clear();
  Camera* cam = Camera::main();
  s.view = MakeView(cam);
  // Set before the background is filled, so a grey camera greys its background whatever the order
  // threshold is.
  s.grey = cam && cam->grayscale;

  SDL_RenderSetClipRect(s.renderer, nullptr);
  SetDrawColor(kBarColor);
  // Paints the whole output in the bar colour; the viewport is then filled over it and clipping
  // keeps the graphics out of the bars.
  SDL_RenderClear(s.renderer);
  SDL_RenderSetClipRect(s.renderer, &s.viewport);
  SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_NONE);
  SetDrawColor(Shade(cam ? cam->backgroundColor : kDefaultBackground));
  SDL_RenderFillRect(s.renderer, &s.viewport);

  s.items.clear();
  uint32_t seq = 0;
  if (Runtime* rt = Runtime::Current()) {
    for (Scene* scene : rt->loadedScenes()) {
      if (!scene) continue;
      for (auto& obj : scene->objects()) {
        if (obj->IsDestroyPending() || !obj->activeInHierarchy()) continue;
        for (auto& comp : obj->components()) {
          auto* g = dynamic_cast<Graphic*>(comp.get());
          if (!g) continue;
          // Counted before the visibility test, so hiding one graphic does not change the order of
          // the others.
          ++seq;
          if (!g->visible || g->IsDestroyPending() || g->color.a <= 0.f) continue;
          Kind kind;
          if (dynamic_cast<SpriteRenderer*>(g)) kind = Kind::Sprite;
          else if (dynamic_cast<TextLabel*>(g)) kind = Kind::Text;
          else if (dynamic_cast<Image*>(g)) kind = Kind::Image;
          else if (dynamic_cast<LineRenderer*>(g)) kind = Kind::Line;
          else continue;
          s.items.push_back({g, kind, g->sortingOrder, obj->transform().position().z, seq});
        }
      }
    }
  }
  // Lower order first, then the larger z, then the order in which they were met. The last step
  // matters because std::sort may swap equal items, which would make overlapping graphics flicker.
  std::sort(s.items.begin(), s.items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.z != b.z) return a.z > b.z;  // further away first
    return a.seq < b.seq;
  });
  const bool greyView = s.grey;
  for (const DrawItem& it : s.items) {
    // The grey camera draws the world; the overlay on top keeps its colours.
    s.grey = greyView && it.order < (cam ? cam->grayscaleBelowOrder : 0);
    switch (it.kind) {
      case Kind::Sprite: DrawSprite(*static_cast<SpriteRenderer*>(it.graphic)); break;
      case Kind::Text: DrawText(*static_cast<TextLabel*>(it.graphic)); break;
      case Kind::Image: DrawImage(*static_cast<Image*>(it.graphic)); break;
      case Kind::Line: DrawLine(*static_cast<LineRenderer*>(it.graphic)); break;
    }
  }
  SDL_RenderSetClipRect(s.renderer, nullptr);
  if (s.frame % 120 == 0) PurgeLabels();
  // Run after the last draw, when lastUsed is up to date for everything on screen.
  EnforceBudget();
}

}  // namespace

// ---- Sprite ---------------------------------------------------------------------

Sprite::Impl::Impl() { S().sprites.push_back(this); }

// Also works after Shutdown, which has emptied the entries by then, so no texture of a destroyed
// renderer is touched. Leaving the list matters because DropAllTextures and EnforceBudget follow
// its plain pointers.
Sprite::Impl::~Impl() {
  DropTextures();
  if (source) SDL_FreeSurface(source);
  auto& list = S().sprites;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Sprite::Impl::DropTextures() {
  for (auto& e : entries) {
    FreeTexture(e.tex);
    FreeTexture(e.grey);
  }
  entries.clear();
}

namespace {

// The size an SVG declares on its root (width/height in pixels, else the
// viewBox), so loading a sprite need not rasterise it. 0 when not given.
bool SvgDeclaredSize(const std::vector<unsigned char>& bytes, int& w, int& h) {
  pugi::xml_document doc;
  if (!doc.load_buffer(bytes.data(), bytes.size())) return false;
  pugi::xml_node svg = doc.child("svg");
  if (!svg) return false;
  // Accepts plain numbers and px, so "48" and "48px" both give 48. "100%" or "2em" gives 0, which
  // sends the caller to the viewBox.
  auto pixels = [](const char* text) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    bool unitless = end != text && (*end == '\0' || std::strcmp(end, "px") == 0);
    return unitless && v > 0 && v < 100000 ? static_cast<int>(std::lround(v)) : 0;
  };
  w = pixels(svg.attribute("width").as_string());
  h = pixels(svg.attribute("height").as_string());
  if (w <= 0 || h <= 0) {
    double x = 0, y = 0, vw = 0, vh = 0;
    // Expects four numbers separated by spaces. Anything else counts as no declared size, and
    // LoadSpriteFile then takes it from a full rasterisation.
    if (std::sscanf(svg.attribute("viewBox").as_string(), "%lf %lf %lf %lf", &x, &y, &vw, &vh) != 4) return false;
    w = static_cast<int>(std::lround(vw));
    h = static_cast<int>(std::lround(vh));
  }
  return w > 0 && h > 0;
}

}  // namespace

// Reads and checks a picture once, so a broken file is reported at load time and not while
// drawing. Returns null after logging; a half-built Impl is freed on that way out and removes
// itself from the sprite list.
std::shared_ptr<Sprite> LoadSpriteFile(const std::string& filePath, const std::string& resourcePath) {
  std::ifstream in(filePath, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) bytes.clear();
  if (bytes.empty()) {
    Debug::LogError("Cannot read sprite " + resourcePath + " (" + filePath + ")");
    return nullptr;
  }
  auto impl = std::make_shared<Sprite::Impl>();
  impl->resourcePath = resourcePath;
  impl->filePath = filePath;
  std::string ext = filePath.size() > 4 ? filePath.substr(filePath.size() - 4) : "";
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  size_t first = 0;
  while (first < bytes.size() && std::isspace(bytes[first])) ++first;
  // Content counts as well as the name: a file whose first visible character is '<' is treated as
  // SVG under any extension.
  impl->svg = ext == ".svg" || (first < bytes.size() && bytes[first] == '<');
  // An SVG that declares its size is only checked by a tiny rasterisation;
  // the real ones happen at draw time, at the size on screen.
  int declaredW = 0, declaredH = 0;
  bool declared = impl->svg && SvgDeclaredSize(bytes, declaredW, declaredH);
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  // None of the three loaders closes the stream, so it is closed once below.
  SDL_Surface* surf = !impl->svg  ? IMG_Load_RW(rw, 0)
                      : declared ? IMG_LoadSizedSVG_RW(rw, 4, 4)
                                 : IMG_LoadSVG_RW(rw);
  SDL_RWclose(rw);
  if (!surf || surf->w <= 0 || surf->h <= 0) {
    Debug::LogError("Cannot decode sprite " + resourcePath + " (" + filePath + "): " + IMG_GetError());
    if (surf) SDL_FreeSurface(surf);
    return nullptr;
  }
  impl->naturalW = declared ? declaredW : surf->w;
  impl->naturalH = declared ? declaredH : surf->h;
  // An SVG keeps its text, to be rasterised again at any size, and the small test picture is
  // dropped. A bitmap keeps the decoded surface, and its file bytes go when the function returns.
  if (impl->svg) {
    SDL_FreeSurface(surf);
    impl->bytes = std::move(bytes);
  } else {
    impl->source = ToArgb(surf);
    if (!impl->source) {
      Debug::LogError("Cannot convert sprite " + resourcePath + ": " + SDL_GetError());
      return nullptr;
    }
  }
  auto sprite = std::make_shared<Sprite>();
  sprite->path = resourcePath;
  // 100 picture pixels make one world unit, so a 256 x 128 picture measures 2.56 x 1.28.
  sprite->width = impl->naturalW / 100.f;
  sprite->height = impl->naturalH / 100.f;
  sprite->impl = std::move(impl);
  return sprite;
}

Vector2 SpriteRenderer::DrawSize() const {
  // One non-zero side is enough to count as an explicit size, so {2, 0} is returned as it is and
  // DrawSprite skips it for its missing height.
  if (size.x != 0.f || size.y != 0.f) return size;
  if (sprite) return {sprite->width, sprite->height};
  return {};
}

// The size from the last frame or screenshot that drew the label. A text changed since then is not
// measured until the next draw.
Vector2 TextLabel::MeasuredSize() const { return measured_; }

// ---- Camera ------------------------------------------------------------------

Camera* Camera::main() {
  Runtime* rt = Runtime::Current();
  if (!rt) return nullptr;
  Camera* fallback = nullptr;
  for (Scene* scene : rt->loadedScenes()) {
    if (!scene) continue;
    for (auto& obj : scene->objects()) {
      bool named = obj->name == "Main Camera";
      // Once some usable camera is known, only an object with the preferred name can still change
      // the answer, so the others are passed over.
      if (!named && fallback) continue;
      if (obj->IsDestroyPending() || !obj->activeInHierarchy()) continue;
      for (auto& comp : obj->components()) {
        auto* cam = dynamic_cast<Camera*>(comp.get());
        if (!cam || !cam->enabled || cam->IsDestroyPending()) continue;
        if (named) return cam;
        fallback = cam;
        break;
      }
    }
  }
  return fallback;
}

Vector3 Camera::ScreenToWorldPoint(Vector2 screen) const {
  // Builds the view afresh instead of using the one of the last frame, so the answer fits the
  // camera's present position and also works when nothing has been drawn.
  View v = MakeView(this);
  // Screen y counts from the bottom and pixels from the top. In a 540 x 960 frame at 75 pixels per
  // unit with the camera at the origin, (345, 630) becomes 330 from the top and gives world (1,
  // 2).
  float top = static_cast<float>(S().outH) - screen.y;
  return {v.cam.x + (screen.x - v.cx) / v.ppu, v.cam.y + (v.cy - top) / v.ppu, 0.f};
}

Vector2 Camera::WorldToScreenPoint(Vector3 world) const {
  View v = MakeView(this);
  Vector2 p = WorldToPixel(v, world.xy());
  return {p.x, static_cast<float>(S().outH) - p.y};
}

float Camera::aspect() const { return kViewAspect; }

// ---- Button ----------------------------------------------------------------------

bool Button::Contains(Vector2 world) const {
  // A button without a size takes that of the sprite or image on the same object, in that order;
  // with neither it cannot be hit.
  Vector2 area = size;
  if (area.x == 0.f && area.y == 0.f) {
    if (auto* sr = gameObject().GetComponent<SpriteRenderer>()) area = sr->DrawSize();
    else if (auto* im = gameObject().GetComponent<Image>()) area = im->size;
    else return false;
  }
  const Transform& t = transform();
  // Tests in the object's own space, where the box is centred on the origin. Using the object's
  // own z leaves only x and y to matter, and the edges count as inside.
  Vector3 local = t.InverseTransformPoint({world.x, world.y, t.position().z});
  return std::fabs(local.x) <= std::fabs(area.x) * 0.5f && std::fabs(local.y) <= std::fabs(area.y) * 0.5f;
}

int Button::Order() const {
  // Zero means not set, in which case the button takes the order of the graphic beside it.
  if (sortingOrder != 0) return sortingOrder;
  if (auto* g = gameObject().GetComponent<Graphic>()) return g->sortingOrder;
  return 0;
}

// ---- Renderer --------------------------------------------------------------------

namespace {

// The renderer, window, off-screen surface, video subsystem and fonts, as
// a failed start-up or a shutdown leaves them: gone.
void ReleaseDevice(State& s) {
  // The renderer goes first because it draws into the window or the off-screen surface. Clearing
  // the pointers makes a second call harmless.
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  if (s.target) SDL_FreeSurface(s.target);
  s.renderer = nullptr;
  s.window = nullptr;
  s.target = nullptr;
  if (s.ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  s.ownsVideo = false;
  CloseFonts();
}

// A Linux machine without any GPU device: asking for OpenGL would only load
// Mesa's software implementation (tens of megabytes of libraries) to draw
// slower than SDL's own software renderer.
bool NoGpu() {
#ifdef __linux__
  // The error_code form does not throw; a failed check reads as not found and leads to software
  // drawing.
  std::error_code ec;
  if (!std::filesystem::exists("/dev/dri", ec)) return true;
#endif
  return false;
}

// True when the renderer's OpenGL is a software implementation (Mesa's
// llvmpipe or softpipe): the GL renderer leaves its context current.
bool IsSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  // The prefix takes in the OpenGL ES renderers, whose names begin the same way. Other backends
  // have no GL context to ask.
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto glGetString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!glGetString) return false;
  const unsigned char* name = glGetString(0x1F01);  // GL_RENDERER
  if (!name) return false;
  std::string text(reinterpret_cast<const char*>(name));
  return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos ||
         text.find("Software Rasterizer") != std::string::npos;
}

}  // namespace

// Brings up fonts, then the device, then the sizes and the white texture. Each failure logs one
// line and releases what was started, so Init can be tried again; a second successful call
// replaces the first setup.
bool Renderer::Init(const Options& options) {
  State& s = S();
  if (s.initialized) Shutdown();
  s.fontPath.clear();
  if (!OpenFonts()) return false;
  // SDL reads this hint when a texture is created, so it must be set before the first one.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  int w = std::max(1, options.width), h = std::max(1, options.height);
  s.headless = options.headless;
  // The message is put together before the call, so it holds SDL's error text from before the
  // cleanup, which could overwrite it.
  auto fail = [&s](const std::string& message) {
    Debug::LogError(message);
    ReleaseDevice(s);
    return false;
  };
  if (s.headless) {
    s.target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    s.renderer = s.target ? SDL_CreateSoftwareRenderer(s.target) : nullptr;
    if (!s.renderer) return fail(std::string("Cannot create the off-screen renderer: ") + SDL_GetError());
    s.vsync = false;
  } else {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("No display available: ") + SDL_GetError());
    // Set right away, so a failure in the steps below also stops the video subsystem.
    s.ownsVideo = true;
    s.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!s.window) return fail(std::string("No display available: ") + SDL_GetError());
    const bool gpu = !NoGpu();
    if (gpu) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!gpu) {
      Debug::Log("No GPU device here: drawing in software");
      // Or SDL would put the software picture on screen through OpenGL.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    } else if (!s.renderer) {
      Debug::LogWarning(std::string("No hardware renderer (") + SDL_GetError() + "), drawing in software");
      s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!s.renderer) return fail(std::string("Cannot create a renderer: ") + SDL_GetError());
    if (IsSoftwareGl(s.renderer)) {
      // Mesa's software GL (no GPU) costs over a gigabyte of raster buffers on
      // a many-core machine and is slower than SDL's own software renderer,
      // which draws this 2D picture easily.
      Debug::Log("OpenGL runs in software here; drawing with SDL's software renderer instead");
      SDL_DestroyRenderer(s.renderer);
      s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
      if (!s.renderer) return fail(std::string("Cannot create a renderer: ") + SDL_GetError());
    }
    SDL_RendererInfo info{};
    // Asked only now, since the renderer may have been replaced above; vsync must describe the one
    // that is kept.
    SDL_GetRendererInfo(s.renderer, &info);
    s.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    Debug::Log(std::string("Renderer: ") + (info.name ? info.name : "?"));
  }
  s.initialized = true;
  // A headless run has its sizes set here only, as RenderScene measures again just for windows.
  UpdateSizes();
  // Images and lines without a picture are drawn by tinting this texture, so they go through the
  // same Blit. If it cannot be made they are skipped.
  if (SDL_Surface* white = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_FillRect(white, nullptr, 0xffffffffu);
    s.white = MakeTexture(white);
    SDL_FreeSurface(white);
  }
  return true;
}

void Renderer::Shutdown() {
  State& s = S();
  if (!s.initialized) return;
  // Textures go first: destroying the renderer frees them inside SDL, and FreeTexture would then
  // work on dead pointers.
  DropAllTextures();
  FreeTexture(s.white);
  ReleaseDevice(s);
  s.items.clear();
  s.measured.clear();
  s.textureBytes = 0;
  s.initialized = false;
  // Conversions keep working without a renderer, on the default frame.
  s.outW = s.winW = 540;
  s.outH = s.winH = 960;
  ComputeViewport();
}

bool Renderer::initialized() { return S().initialized; }

void Renderer::DrawFrame() {
  State& s = S();
  // Headless frames draw nothing: a screenshot draws the state it saves.
  if (!s.initialized || s.headless) return;
  RenderScene();
  // Hands out the sizes gathered by DrawText. Labels that were not drawn keep their earlier size.
  for (auto& [label, size] : s.measured) label->measured_ = size;
  SDL_RenderPresent(s.renderer);
}

bool Renderer::SaveScreenshot(const std::string& path) {
  State& s = S();
  if (!s.initialized) {
    Debug::LogError("Cannot save screenshot " + path + ": no renderer");
    return false;
  }
  // Draws the scene anew, so the picture shows the present state, and reads it back without
  // presenting, since the back buffer is not reliable after a present.
  RenderScene();
  for (auto& [label, size] : s.measured) label->measured_ = size;
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, s.viewport.w, s.viewport.h, 32, SDL_PIXELFORMAT_ARGB8888);
  // Reads the viewport only, so the saved picture leaves out the bars.
  bool ok = shot && SDL_RenderReadPixels(s.renderer, &s.viewport, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
  if (ok && IMG_SavePNG(shot, path.c_str()) != 0) ok = false;
  if (ok) {
    Debug::Log("Screenshot saved: " + path);
  } else {
    Debug::LogError("Cannot save screenshot " + path + ": " + SDL_GetError());
  }
  if (shot) SDL_FreeSurface(shot);
  return ok;
}

Vector2 Renderer::viewportSize() {
  const State& s = S();
  return {static_cast<float>(s.viewport.w), static_cast<float>(s.viewport.h)};
}

// The whole output including the bars, unlike viewportSize.
Vector2 Renderer::screenSize() {
  const State& s = S();
  return {static_cast<float>(s.outW), static_cast<float>(s.outH)};
}

void Renderer::OnResize() {
  if (S().initialized) UpdateSizes();
}

std::string Renderer::fontPath() { return S().fontPath; }

// ---- the event pump's view ---------------------------------------------------

namespace detail {

// Turns window points, counted from the top left, into screen pixels counted from the bottom left.
// With a 540 x 960 window and a 1080 x 1920 output, the point (100, 100) becomes (200, 1720).
Vector2 WindowPointToScreen(int x, int y) {
  const State& s = S();
  float kx = s.winW > 0 ? static_cast<float>(s.outW) / s.winW : 1.f;
  float ky = s.winH > 0 ? static_cast<float>(s.outH) / s.winH : 1.f;
  return {x * kx, static_cast<float>(s.outH) - y * ky};
}

// Touch positions arrive as fractions of the window, so they are multiplied by the pixel size
// directly, without going through points.
Vector2 FingerToScreen(float nx, float ny) {
  const State& s = S();
  return {nx * s.outW, static_cast<float>(s.outH) - ny * s.outH};
}

Vector2 WorldToScreenMain(Vector2 world) {
  if (Camera* cam = Camera::main()) return cam->WorldToScreenPoint(world);
  // With no usable camera the default view applies, centred on the world origin, so input still
  // has a position to work with.
  Vector2 p = WorldToPixel(MakeView(nullptr), world);
  return {p.x, static_cast<float>(S().outH) - p.y};
}

Vector2 ScreenToWorldMain(Vector2 screen) {
  if (Camera* cam = Camera::main()) return cam->ScreenToWorldPoint(screen).xy();
  View v = MakeView(nullptr);
  float top = static_cast<float>(S().outH) - screen.y;
  return {v.cam.x + (screen.x - v.cx) / v.ppu, v.cam.y + (v.cy - top) / v.ppu};
}

// Null in a headless run, where there is no window.
SDL_Window* RendererWindow() { return S().window; }

bool RendererHasVsync() { return S().vsync; }

}  // namespace detail

}  // namespace engine
