// Sprites: loading a picture file (SVG kept as text and rasterised later,
// bitmaps decoded once) and the per-size textures drawn from it.
#include "engine/sprite.h"

#include <SDL_image.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/detail/render_state.h"
#include "engine/file_in.h"
#include "engine/log.h"
#include "engine/svg_budget.h"

namespace engine {

using namespace detail;

namespace {

constexpr size_t kMaxEntriesPerSprite = 6;
// Small pictures drawn at many sizes (the title's rising bubbles each get a
// size of their own) keep more: a few kilobytes each, where rasterising one
// again costs a frame's worth of drawing.
constexpr size_t kMaxSmallEntriesPerSprite = 32;
constexpr long kSmallEntryPixels = 64 * 64;
// Rasterising is the slow part of a frame; when a frame has already done this
// many pixels, a sprite whose size keeps changing (a zoom tween) is drawn from
// its nearest cached texture and caught up on the next frame.
constexpr long kRasterPixelsPerFrame = 4'000'000;
constexpr int kMaxTextureSide = 4096;

// A sprite's texture is at most a few times the window, whatever its size on
// screen asks for.
int MaxTextureSide() {
  const State& s = S();
  return std::clamp(4 * std::max(s.outW, s.outH), 256, kMaxTextureSide);
}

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
  float scale = std::max(wantW / nw, wantH / nh);
  const int most = MaxTextureSide();
  float limit = most / std::max(nw, nh);
  // Past the raster budget a picture of many elements is made smaller (and
  // drawn scaled up): its cost stays what its file was allowed.
  const double cost = static_cast<double>(std::max<size_t>(1, im.svgElements)) * nw * nh;
  limit = std::min(limit, static_cast<float>(std::sqrt(SvgBudget{}.maxRasterCost / cost)));
  scale = std::min(scale, limit);
  w = std::clamp(static_cast<int>(std::ceil(nw * scale - 1e-3f)), 1, most);
  h = std::clamp(static_cast<int>(std::ceil(nh * scale - 1e-3f)), 1, most);
}

// The picture stretched (bilinear, once) to exactly w × h.
SDL_Surface* StretchTo(SDL_Surface* surf, int w, int h) {
  if (!surf || (surf->w == w && surf->h == h)) return surf;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (out && SDL_SoftStretchLinear(surf, nullptr, out, nullptr) != 0) {
    SDL_FreeSurface(out);
    out = nullptr;
  }
  SDL_FreeSurface(surf);
  return out;
}

SDL_Surface* RasterizeEntry(const Sprite::Impl& im, const Sprite::Impl::Entry& e) {
  SDL_Surface* surf = nullptr;
  if (!im.svg) {
    if (!im.source) return nullptr;
    surf = SDL_ConvertSurfaceFormat(im.source, SDL_PIXELFORMAT_ARGB8888, 0);
  } else {
    int w = 0, h = 0;
    SvgRasterSize(im, e.keyW, e.keyH, w, h);
    surf = RasterizeSvg(im, w, h);
  }
  return e.exact ? StretchTo(surf, e.keyW, e.keyH) : surf;
}

}  // namespace

namespace detail {

TexRef SpriteTexture(Sprite::Impl& im, float wantW, float wantH, bool exact) {
  State& s = S();
  if (!s.renderer) return {};
  int kw = 0, kh = 0;
  if (im.svg || exact) {
    kw = std::clamp(static_cast<int>(std::lround(wantW)), 1, MaxTextureSide());
    kh = std::clamp(static_cast<int>(std::lround(wantH)), 1, MaxTextureSide());
  }
  Sprite::Impl::Entry* e = nullptr;
  for (auto& cand : im.entries)
    if (cand.keyW == kw && cand.keyH == kh && cand.exact == exact) e = &cand;
  if (!e && im.svg && s.rasterPixels > kRasterPixelsPerFrame && !im.entries.empty()) {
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
    const size_t cap = static_cast<long>(kw) * kh <= kSmallEntryPixels ? kMaxSmallEntriesPerSprite : kMaxEntriesPerSprite;
    while (im.entries.size() >= cap) {
      auto lru = std::min_element(im.entries.begin(), im.entries.end(),
                                  [](const auto& a, const auto& b) { return a.lastUsed < b.lastUsed; });
      FreeTexture(lru->tex);
      FreeTexture(lru->grey);
      im.entries.erase(lru);
    }
    Sprite::Impl::Entry fresh;
    fresh.keyW = kw;
    fresh.keyH = kh;
    fresh.exact = exact;
    SDL_Surface* surf = RasterizeEntry(im, fresh);
    if (!surf) {
      Debug::LogError("Cannot rasterise sprite " + im.resourcePath + ": " + IMG_GetError());
      return {};
    }
    s.rasterPixels += static_cast<long>(surf->w) * surf->h;
    fresh.texW = surf->w;
    fresh.texH = surf->h;
    fresh.tex = MakeTexture(surf);
    SDL_FreeSurface(surf);
    if (!fresh.tex) return {};
    im.entries.push_back(fresh);
    e = &im.entries.back();
  }
  e->lastUsed = s.frame;
  if (!s.grey) return {e->tex, e->texW, e->texH};
  if (!e->grey) {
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

}  // namespace detail

Sprite::Impl::Impl() { S().sprites.push_back(this); }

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

std::shared_ptr<Sprite> LoadSpriteFile(const std::string& filePath, const std::string& resourcePath) {
  FileRead read = ReadFileBounded(filePath);
  if (!read.bytes || read.bytes->empty()) {
    Debug::LogError("Cannot read sprite " + resourcePath + " (" + filePath + ")" +
                    (read.bytes ? std::string() : ": " + read.why));
    return nullptr;
  }
  std::string bytes = std::move(*read.bytes);
  auto impl = std::make_shared<Sprite::Impl>();
  impl->resourcePath = resourcePath;
  impl->filePath = filePath;
  std::string ext = filePath.size() > 4 ? filePath.substr(filePath.size() - 4) : "";
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  size_t first = 0;
  while (first < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[first]))) ++first;
  impl->svg = ext == ".svg" || (first < bytes.size() && bytes[first] == '<');
  // An SVG is first held to what a sprite may cost (a sprite over budget is
  // missing, like a missing file); then it is only checked by a tiny
  // rasterisation, the real ones happen at draw time at the size on screen.
  int declaredW = 0, declaredH = 0;
  if (impl->svg) {
    SvgCheck check = CheckSvg(bytes,
                              "Sprite " + resourcePath + " (" + filePath + ")");
    if (check.error) {
      Debug::LogError(*check.error);
      return nullptr;
    }
    declaredW = std::max(1, static_cast<int>(std::lround(check.width)));
    declaredH = std::max(1, static_cast<int>(std::lround(check.height)));
    impl->svgElements = std::max<size_t>(1, check.elements);
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* surf = impl->svg ? IMG_LoadSizedSVG_RW(rw, 4, 4) : IMG_Load_RW(rw, 0);
  SDL_RWclose(rw);
  if (!surf || surf->w <= 0 || surf->h <= 0) {
    Debug::LogError("Cannot decode sprite " + resourcePath + " (" + filePath + "): " + IMG_GetError());
    if (surf) SDL_FreeSurface(surf);
    return nullptr;
  }
  impl->naturalW = impl->svg ? declaredW : surf->w;
  impl->naturalH = impl->svg ? declaredH : surf->h;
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
  sprite->width = impl->naturalW / 100.f;
  sprite->height = impl->naturalH / 100.f;
  sprite->impl = std::move(impl);
  return sprite;
}

void PrepareSprite(const Sprite& sprite) {
  if (!sprite.impl || !S().renderer) return;
  const float ppu = static_cast<float>(S().viewport.h) / (2.f * kDefaultOrthographicSize);
  SpriteTexture(*sprite.impl, sprite.width * ppu, sprite.height * ppu, true);
}

Vector2 SpriteRenderer::DrawSize() const {
  if (size.x != 0.f || size.y != 0.f) return size;
  if (sprite) return {sprite->width, sprite->height};
  return {};
}

}  // namespace engine
