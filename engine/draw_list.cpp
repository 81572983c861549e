// The draw list: a frame's graphics collected from the loaded scenes, sorted
// (sortingOrder, then further z first, then creation order) and drawn;
// sprites (upright, rotated or tiled), images with a fill amount and
// textured lines. Text labels draw themselves (text.cpp).
#include <cstring>

#include "engine/detail/render_state.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace engine::detail {
namespace {

constexpr Color kBarColor = Color::Hex(0x050d14);
constexpr Color kDefaultBackground = Color::Hex(0x0b3a5a);  // a camera's own default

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
  int flip = FlipFlags((pl.scale.x < 0.f) != sr.flipX, (pl.scale.y < 0.f) != sr.flipY);
  float angle = -pl.rot;
  Vector2 ts = sr.textureScale, to = sr.textureOffset;
  bool tiled = (ts.x != 1.f || ts.y != 1.f || to.x != 0.f || to.y != 0.f) && ts.x > 1e-3f && ts.y > 1e-3f &&
               ts.x * ts.y <= 4096.f;
  if (!tiled) {
    Vector2 centre = LocalToPixel(pl, {0.f, 0.f});
    if (angle == 0.f) {
      // Rasterised at exactly the whole pixels it covers: a plain copy.
      SDL_Rect r = UprightRect(centre, wPx, hPx);
      if (r.w <= 0 || r.h <= 0) return;
      TexRef t = SpriteTexture(*sr.sprite->impl, static_cast<float>(r.w), static_cast<float>(r.h), true);
      if (t.tex) Blit(t, nullptr, centre, wPx, hPx, angle, flip, sr.color);
      return;
    }
    // Rotated: SDL takes whole pixels of the size; a texture of exactly
    // that size is rotated as it is, without a stretch first.
    float w = std::max(1.f, std::trunc(wPx)), h = std::max(1.f, std::trunc(hPx));
    TexRef t = SpriteTexture(*sr.sprite->impl, w, h, true);
    if (t.tex) Blit(t, nullptr, centre, w, h, angle, flip, sr.color);
    return;
  }
  // Repeating texture: cut the quad where the texture coordinate crosses a
  // whole number and draw each piece from the matching part of one tile.
  TexRef t = SpriteTexture(*sr.sprite->impl, wPx / ts.x, hPx / ts.y);
  if (!t.tex) return;
  float mirrorX = sr.flipX ? -1.f : 1.f, mirrorY = sr.flipY ? -1.f : 1.f;
  float ux0 = to.x, ux1 = to.x + ts.x, vy0 = to.y, vy1 = to.y + ts.y;
  for (float kx = std::floor(ux0); kx < ux1; kx += 1.f) {
    float a = std::max(ux0, kx), b = std::min(ux1, kx + 1.f);
    if (b - a < 1e-5f) continue;
    float u0 = (a - ux0) / ts.x, u1 = (b - ux0) / ts.x;
    for (float ky = std::floor(vy0); ky < vy1; ky += 1.f) {
      float c = std::max(vy0, ky), d = std::min(vy1, ky + 1.f);
      if (d - c < 1e-5f) continue;
      float w0 = (c - vy0) / ts.y, w1 = (d - vy0) / ts.y;
      // Texture rows run top down, texture v bottom up.
      SDL_Rect src = SourceRect((a - kx) * t.w, (1.f - (d - ky)) * t.h, (b - kx) * t.w, (1.f - (c - ky)) * t.h);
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
  const bool upright = pl.rot == 0.f && fill >= 1.f;
  const bool plain = !im.sprite || !im.sprite->impl;
  if (plain && pl.rot == 0.f) {
    // A plain upright rectangle is a fill, not a stretched texture.
    Vector2 local{};
    float dw = wPx, dh = hPx;
    if (fill < 1.f && im.fillMethod == FillMethod::Horizontal) {
      local.x = -im.size.x * 0.5f * (1.f - fill);
      dw = wPx * fill;
    } else if (fill < 1.f) {
      local.y = -im.size.y * 0.5f * (1.f - fill);
      dh = hPx * fill;
    }
    Blit(TexRef{}, nullptr, LocalToPixel(pl, local), dw, dh, 0.f, SDL_FLIP_NONE, im.color);
    return;
  }
  TexRef t;
  if (plain) {
    t = WhiteTexture();
  } else if (upright) {
    SDL_Rect r = UprightRect(LocalToPixel(pl, {}), wPx, hPx);
    if (r.w <= 0 || r.h <= 0) return;
    t = SpriteTexture(*im.sprite->impl, static_cast<float>(r.w), static_cast<float>(r.h), true);
  } else {
    t = SpriteTexture(*im.sprite->impl, wPx, hPx);
  }
  if (!t.tex) return;
  int flip = FlipFlags(pl.scale.x < 0.f, pl.scale.y < 0.f);
  Vector2 local{};
  SDL_Rect src{0, 0, t.w, t.h};
  float dw = wPx, dh = hPx;
  if (fill < 1.f) {
    if (im.fillMethod == FillMethod::Horizontal) {
      local.x = -im.size.x * 0.5f * (1.f - fill);
      dw = wPx * fill;
      src = SourceRect(0.f, 0.f, t.w * fill, static_cast<float>(t.h));
    } else {
      local.y = -im.size.y * 0.5f * (1.f - fill);
      dh = hPx * fill;
      src = SourceRect(0.f, t.h * (1.f - fill), static_cast<float>(t.w), static_cast<float>(t.h));
    }
  }
  Blit(t, &src, LocalToPixel(pl, local), dw, dh, -pl.rot, flip, im.color);
}

void DrawLine(LineRenderer& lr) {
  const View& v = S().view;
  if (lr.points.size() < 2 || lr.width <= 0.f) return;
  float total = 0.f;
  for (size_t i = 1; i < lr.points.size(); ++i) total += Vector2::Distance(lr.points[i - 1].xy(), lr.points[i].xy());
  if (total < 1e-5f) return;
  float repeats = lr.repeat && lr.textureScale.x > 1e-3f ? lr.textureScale.x : 1.f;
  float tileLen = std::max(total / repeats, total / 4096.f);
  float widthPx = lr.width * v.ppu;
  TexRef t = lr.texture && lr.texture->impl ? SpriteTexture(*lr.texture->impl, tileLen * v.ppu, widthPx) : WhiteTexture();
  if (!t.tex) return;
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
      if (phase >= tileLen - 1e-5f) phase = 0.f;
    }
  }
}

void SetDrawColor(Color c) {
  SDL_SetRenderDrawColor(S().renderer, ToByte(c.r), ToByte(c.g), ToByte(c.b), 255);
}

}  // namespace

SDL_Rect UprightRect(Vector2 centre, float w, float h) {
  float x = centre.x - w * 0.5f, y = centre.y - h * 0.5f;
  float x0 = std::round(x), y0 = std::round(y);
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::round(x + w) - x0),
          static_cast<int>(std::round(y + h) - y0)};
}

void Blit(const TexRef& t, const SDL_Rect* src, Vector2 centre, float w, float h, float angle, int flip, Color c) {
  State& s = S();
  Color k = Shade(c);
  DrawCmd cmd;
  cmd.tex = t.tex;
  cmd.r = ToByte(k.r);
  cmd.g = ToByte(k.g);
  cmd.b = ToByte(k.b);
  cmd.a = ToByte(k.a);
  cmd.dst = {centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
  if (angle == 0.f) {
    // Upright pictures land on whole pixels, so a texture rasterised at its
    // on-screen size maps one to one (no filtering blur) and neighbouring
    // pieces of a tiled picture share their edges exactly.
    SDL_Rect r = UprightRect(centre, w, h);
    if (r.w <= 0 || r.h <= 0) return;
    cmd.dst = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h)};
  }
  if (src) {
    cmd.wholeSrc = false;
    cmd.src = *src;
  }
  cmd.ex = !(angle == 0.f && flip == SDL_FLIP_NONE);
  cmd.angle = angle;
  cmd.flip = flip;
  s.cmds.push_back(cmd);
}

int FlipFlags(bool h, bool v) { return (h ? SDL_FLIP_HORIZONTAL : 0) | (v ? SDL_FLIP_VERTICAL : 0); }

namespace {

uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdull;
}

uint64_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

uint64_t Bits(double d) {
  uint64_t u = 0;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// Bounds and key of a recorded copy.
void Finish(DrawCmd& c) {
  const TexInfo* info = InfoOf(c.tex);
  if (!c.tex) {
    c.bounds = {static_cast<int>(c.dst.x), static_cast<int>(c.dst.y), static_cast<int>(c.dst.w), static_cast<int>(c.dst.h)};
    c.exact = true;
  } else if (!c.ex) {
    // SDL takes whole pixels of an upright copy's rectangle.
    c.bounds = {static_cast<int>(c.dst.x), static_cast<int>(c.dst.y), static_cast<int>(c.dst.w), static_cast<int>(c.dst.h)};
    int sw = 0, sh = 0;
    if (c.wholeSrc) SDL_QueryTexture(c.tex, nullptr, nullptr, &sw, &sh);
    else sw = c.src.w, sh = c.src.h;
    c.exact = sw == c.bounds.w && sh == c.bounds.h;
  } else {
    // The rotated rectangle's box, with room for the rotation's rounding.
    double r = c.angle * 3.14159265358979323846 / 180.0;
    double cs = std::fabs(std::cos(r)), sn = std::fabs(std::sin(r));
    double hw = (c.dst.w * cs + c.dst.h * sn) * 0.5, hh = (c.dst.w * sn + c.dst.h * cs) * 0.5;
    double cx = std::trunc(c.dst.x) + c.dst.w * 0.5, cy = std::trunc(c.dst.y) + c.dst.h * 0.5;
    int x0 = static_cast<int>(std::floor(cx - hw)) - 3, y0 = static_cast<int>(std::floor(cy - hh)) - 3;
    int x1 = static_cast<int>(std::ceil(cx + hw)) + 3, y1 = static_cast<int>(std::ceil(cy + hh)) + 3;
    c.bounds = {x0, y0, x1 - x0, y1 - y0};
    c.exact = false;
  }
  uint64_t h = Mix(0, info ? info->id : reinterpret_cast<uintptr_t>(c.tex));
  h = Mix(h, c.wholeSrc ? ~0ull : (uint64_t(uint32_t(c.src.x)) << 32 | uint32_t(c.src.y)));
  h = Mix(h, c.wholeSrc ? ~0ull : (uint64_t(uint32_t(c.src.w)) << 32 | uint32_t(c.src.h)));
  h = Mix(h, Bits(c.dst.w) << 32 | Bits(c.dst.h));
  h = Mix(h, Bits(c.angle));
  h = Mix(h, uint64_t(c.flip) << 1 | uint64_t(c.ex));
  c.shape = h;
  h = Mix(h, Bits(c.dst.x) << 32 | Bits(c.dst.y));
  h = Mix(h, uint64_t(c.r) << 24 | uint64_t(c.g) << 16 | uint64_t(c.b) << 8 | c.a);
  c.key = h;
}

void Execute(const DrawCmd& c) {
  SDL_Renderer* rd = S().renderer;
  if (!c.tex) {
    SDL_SetRenderDrawBlendMode(rd, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(rd, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(rd, &c.dst);
    return;
  }
  SDL_SetTextureColorMod(c.tex, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(c.tex, c.a);
  // An opaque picture blended is the picture copied: copy it (a row copy,
  // not a test of every pixel's alpha).
  const TexInfo* info = InfoOf(c.tex);
  const bool copy = info && info->opaque && c.a == 255 && !c.ex;
  if (copy) SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_NONE);
  const SDL_Rect* src = c.wholeSrc ? nullptr : &c.src;
  if (!c.ex) {
    SDL_RenderCopyF(rd, c.tex, src, &c.dst);
  } else {
    SDL_RenderCopyExF(rd, c.tex, src, &c.dst, c.angle, nullptr, static_cast<SDL_RendererFlip>(c.flip));
  }
  if (copy) SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_BLEND);
}

bool Intersects(const SDL_Rect& a, const SDL_Rect& b) { return SDL_HasIntersection(&a, &b) == SDL_TRUE; }

bool Contains(const SDL_Rect& outer, const SDL_Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

double Area(const SDL_Rect& r) { return static_cast<double>(r.w) * r.h; }

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect u;
  SDL_UnionRect(&a, &b, &u);
  return u;
}

// Starts a region of the frame: the bars' colour outside the viewport, the
// camera's background inside it, unless the first copy is an opaque
// picture that covers it anyway.
void ClearRegion(const SDL_Rect& region, Color background) {
  State& s = S();
  SDL_Rect inView{};
  bool anyView = SDL_IntersectRect(&region, &s.viewport, &inView) == SDL_TRUE;
  SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_NONE);
  if (!anyView || !Contains(s.viewport, region)) {
    SDL_RenderSetClipRect(s.renderer, &region);
    SetDrawColor(kBarColor);
    SDL_RenderFillRect(s.renderer, &region);
  }
  if (!anyView) return;
  SDL_RenderSetClipRect(s.renderer, &inView);
  for (const DrawCmd& c : s.cmds) {
    if (!Intersects(c.bounds, inView)) continue;
    const TexInfo* info = InfoOf(c.tex);
    if (c.exact && c.a == 255 && (!c.tex || (info && info->opaque)) && Contains(c.bounds, inView)) return;
    break;
  }
  SetDrawColor(background);
  SDL_RenderFillRect(s.renderer, &inView);
}

void DrawRegion(const SDL_Rect& region, Color background) {
  State& s = S();
  ClearRegion(region, background);
  SDL_Rect inView{};
  if (SDL_IntersectRect(&region, &s.viewport, &inView) != SDL_TRUE) return;
  SDL_RenderSetClipRect(s.renderer, &inView);
  for (const DrawCmd& c : s.cmds)
    if (Intersects(c.bounds, inView)) Execute(c);
}

// Where this frame's copies differ from the last frame's: the boxes of the
// copies that are new or gone (a moved or changed copy is both).
std::vector<SDL_Rect> Changes() {
  State& s = S();
  std::vector<std::pair<uint64_t, uint32_t>> now, before;
  now.reserve(s.cmds.size());
  before.reserve(s.prevCmds.size());
  for (uint32_t i = 0; i < s.cmds.size(); ++i) now.emplace_back(s.cmds[i].key, i);
  for (uint32_t i = 0; i < s.prevCmds.size(); ++i) before.emplace_back(s.prevCmds[i].key, i);
  std::sort(now.begin(), now.end());
  std::sort(before.begin(), before.end());
  std::vector<SDL_Rect> rects;
  size_t i = 0, j = 0;
  while (i < now.size() || j < before.size()) {
    if (j >= before.size() || (i < now.size() && now[i].first < before[j].first)) {
      rects.push_back(s.cmds[now[i++].second].bounds);
    } else if (i >= now.size() || before[j].first < now[i].first) {
      rects.push_back(s.prevCmds[before[j++].second].bounds);
    } else {
      ++i;
      ++j;
    }
  }
  return rects;
}

// Both hold the whole of one rotated copy that is rotated as it is drawn:
// one region then rotates it once.
bool ShareAWholeRotation(const SDL_Rect& a, const SDL_Rect& b) {
  for (const DrawCmd& c : S().cmds)
    if (c.ex && Contains(a, c.bounds) && Contains(b, c.bounds)) return true;
  return false;
}

// Clipped to the frame, grown to hold whole every scaled or rotated copy
// they touch (SDL samples a clipped stretch differently, and a rotation is
// made whole however little of it is drawn: once is enough), and merged
// where that draws no more pixels.
std::vector<SDL_Rect> Normalise(std::vector<SDL_Rect> rects) {
  State& s = S();
  const SDL_Rect frame{0, 0, s.outW, s.outH};
  bool changed = true;
  while (changed) {
    changed = false;
    for (SDL_Rect& r : rects)
      for (const DrawCmd& c : s.cmds)
        if (!c.exact && Intersects(c.bounds, r) && !Contains(r, c.bounds)) {
          r = Union(r, c.bounds);
          changed = true;
        }
    std::vector<SDL_Rect> merged;
    for (const SDL_Rect& r : rects) {
      SDL_Rect c{};
      if (SDL_IntersectRect(&r, &frame, &c) != SDL_TRUE) continue;
      // Two overlapping regions become one only when that draws no more
      // pixels (a region drawn twice where they overlap looks the same).
      bool joined = false;
      for (SDL_Rect& m : merged) {
        SDL_Rect u = Union(m, c);
        if (Intersects(m, c) && (Area(u) <= Area(m) + Area(c) || ShareAWholeRotation(m, c))) {
          m = u;
          joined = true;
          changed = true;
          break;
        }
      }
      if (!joined) merged.push_back(c);
    }
    rects.swap(merged);
  }
  return rects;
}

// A rotation drawn more than once (again in this frame, or as in the last
// frame) is made once into a texture of its own; one that changes every
// frame (the aim while it moves) is cheaper rotated straight onto the frame.
void KeepRepeatedRotations() {
  State& s = S();
  std::vector<uint64_t> shapes;
  for (const DrawCmd& c : s.cmds)
    if (c.ex && c.tex) shapes.push_back(c.shape);
  std::sort(shapes.begin(), shapes.end());
  for (DrawCmd& c : s.cmds) {
    if (!c.ex || !c.tex) continue;
    auto [lo, hi] = std::equal_range(shapes.begin(), shapes.end(), c.shape);
    bool repeated = hi - lo > 1 || std::binary_search(s.prevRotations.begin(), s.prevRotations.end(), c.shape) ||
                    HasRotated(c.shape);
    if (repeated) PreRotate(c, c.shape);
  }
  s.prevRotations.swap(shapes);
}

constexpr size_t kMaxRegions = 48;
constexpr double kWholeFrameShare = 0.6;  // past this share of the frame, redraw it whole

}  // namespace

void RenderScene(bool incremental) {
  State& s = S();
  if (s.window) UpdateSizes();
  ++s.frame;
  s.rasterPixels = 0;
  s.measured.clear();
  Camera* cam = Camera::main();
  s.view = MakeView(cam);
  s.grey = cam && cam->grayscale;
  const Color background = Shade(cam ? cam->backgroundColor : kDefaultBackground);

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
  std::sort(s.items.begin(), s.items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.z != b.z) return a.z > b.z;  // further away first
    return a.seq < b.seq;
  });
  // Record the frame's copies.
  s.cmds.clear();
  s.recording = true;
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
  for (DrawCmd& c : s.cmds) Finish(c);
  if (incremental) KeepRepeatedRotations();

  // Draw it: whole, or only where it changed.
  uint64_t frameKey = Mix(Mix(Mix(0, uint64_t(uint32_t(s.outW)) << 32 | uint32_t(s.outH)),
                              uint64_t(uint32_t(s.viewport.x)) << 32 | uint32_t(s.viewport.y)),
                          PackRgba(background));
  s.dirty.clear();
  s.dirtyAll = !incremental || s.invalid || frameKey != s.prevFrameKey;
  if (!s.dirtyAll) {
    s.dirty = Normalise(Changes());
    double area = 0;
    for (const SDL_Rect& r : s.dirty) area += static_cast<double>(r.w) * r.h;
    s.dirtyAll = s.dirty.size() > kMaxRegions || area > kWholeFrameShare * s.outW * s.outH;
  }
  if (s.dirtyAll) {
    s.dirty.assign(1, SDL_Rect{0, 0, s.outW, s.outH});
    DrawRegion(s.dirty[0], background);
  } else {
    for (const SDL_Rect& r : s.dirty) DrawRegion(r, background);
  }
  SDL_RenderSetClipRect(s.renderer, nullptr);
  s.recording = false;
  s.prevCmds.swap(s.cmds);
  s.prevFrameKey = frameKey;
  s.invalid = !incremental;
  if (s.frame % 120 == 0) PurgeLabels();
  EnforceBudget();
  FreeDeferred();
}

}  // namespace engine::detail
