// The draw list: a frame's graphics collected from the loaded scenes, sorted
// (sortingOrder, then further z first, then creation order) and recorded as
// copies: sprites (upright, rotated or tiled), images with a fill amount and
// textured lines. Text labels record themselves (text.cpp); the recorded
// frame is drawn by frame_redraw.cpp.
#include "engine/detail/render_state.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace engine::detail {
namespace {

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
  if (angle == 0.f && flip == SDL_FLIP_NONE && ts.x == 1.f && ts.y == 1.f && to.x == 0.f) {
    // One picture repeating top to bottom (a scrolling background): moved
    // by whole rows of a texture rasterised at exactly its size, in steps
    // of a 480th of its height (two rows of 960), so that a slow drift is
    // drawn again some 24 times a second rather than at every frame.
    Vector2 centre = LocalToPixel(pl, {0.f, 0.f});
    SDL_Rect r = UprightRect(centre, wPx, hPx);
    if (r.w <= 0 || r.h <= 0) return;
    TexRef t = SpriteTexture(*sr.sprite->impl, static_cast<float>(r.w), static_cast<float>(r.h), true);
    if (!t.tex || t.h <= 0) return;
    // A picture larger than a texture may be (a window of thousands of
    // pixels) has a smaller texture: its rows are not the frame's, so it
    // is drawn scaled, as any repeating texture is, below.
    if (t.w == r.w && t.h == r.h) {
      const int step = std::max(1, static_cast<int>(std::lround(t.h / 480.0)));
      const double moved = (to.y - std::floor(to.y)) * t.h / step;
      const int rows = static_cast<int>(std::floor(moved + 1e-3)) * step % t.h;
      BlitScrolled(t, centre, wPx, hPx, rows, sr.color);
      return;
    }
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
  cmd.angle = angle == 0.f ? 0.0 : angle;  // -0 too: the same copy has the same key
  cmd.flip = flip;
  s.cmds.push_back(cmd);
}

void BlitScrolled(const TexRef& t, Vector2 centre, float w, float h, int rows, Color c) {
  State& s = S();
  const size_t before = s.cmds.size();
  Blit(t, nullptr, centre, w, h, 0.f, SDL_FLIP_NONE, c);
  if (s.cmds.size() > before) s.cmds.back().scroll = rows;
}

int FlipFlags(bool h, bool v) { return (h ? SDL_FLIP_HORIZONTAL : 0) | (v ? SDL_FLIP_VERTICAL : 0); }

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
        if (obj->IsDestroyPending() || !obj->activeInHierarchy() || obj->graphics().empty()) continue;
        for (Graphic* g : obj->graphics()) {
          ++seq;
          if (!g->visible || g->IsDestroyPending() || g->color.a <= 0.f || g->kind() == GraphicKind::None) continue;
          s.items.push_back({g, g->kind(), g->sortingOrder, obj->transform().position().z, seq});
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
      case GraphicKind::Sprite: DrawSprite(*static_cast<SpriteRenderer*>(it.graphic)); break;
      case GraphicKind::Text: DrawText(*static_cast<TextLabel*>(it.graphic)); break;
      case GraphicKind::Image: DrawImage(*static_cast<Image*>(it.graphic)); break;
      case GraphicKind::Line: DrawLine(*static_cast<LineRenderer*>(it.graphic)); break;
      case GraphicKind::None: break;
    }
  }
  DrawRecorded(incremental, background);
  if (s.frame % 120 == 0) PurgeLabels();
  EnforceBudget();
  FreeDeferred();
}

}  // namespace engine::detail
