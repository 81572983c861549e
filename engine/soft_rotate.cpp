// Rotated copies drawn in software without SDL's temporary surfaces: the
// same smooth rotation SDL's software renderer makes (bilinear in 16.16
// fixed point, placed as SDL places it), worked out only for the pixels a
// region needs, into one reused buffer, then blended by SDL's own blitter.
// The pixels are SDL's, so a copy drawn this way and one kept as a texture
// (or drawn by SDL) look the same.
#include <cstring>

#include "engine/detail/render_state.h"

namespace engine::detail {
namespace {

// Where SDL puts a rotated copy and how it walks the source.
struct Turn {
  int fx = 0, fy = 0;      // the copy's corner, whole pixels
  SDL_Rect box{};          // the rotated picture, relative to that corner
  int isin = 0, icos = 0;  // sine and cosine, 16.16
  double centreX = 0, centreY = 0;
  bool flipX = false, flipY = false;
};

void Turned(double x, double y, double sn, double cs, double centreX, double centreY, double& ox, double& oy) {
  x -= centreX;
  y -= centreY;
  ox = cs * x - sn * y + centreX;
  oy = sn * x + cs * y + centreY;
}

Turn MakeTurn(const DrawCmd& c) {
  Turn t;
  const int w = static_cast<int>(c.dst.w), h = static_cast<int>(c.dst.h);
  t.fx = static_cast<int>(c.dst.x);
  t.fy = static_cast<int>(c.dst.y);
  t.centreX = static_cast<double>(c.dst.w / 2.0f);
  t.centreY = static_cast<double>(c.dst.h / 2.0f);
  const double rad = c.angle * (M_PI / 180.0);
  const double sn = std::sin(rad), cs = std::cos(rad);
  double x[4], y[4];
  Turned(0.5, 0.5, sn, cs, t.centreX, t.centreY, x[0], y[0]);
  Turned(w - 0.5, 0.5, sn, cs, t.centreX, t.centreY, x[1], y[1]);
  Turned(0.5, h - 0.5, sn, cs, t.centreX, t.centreY, x[2], y[2]);
  Turned(w - 0.5, h - 0.5, sn, cs, t.centreX, t.centreY, x[3], y[3]);
  const int minX = static_cast<int>(std::floor(std::min(std::min(x[0], x[1]), std::min(x[2], x[3]))));
  const int maxX = static_cast<int>(std::ceil(std::max(std::max(x[0], x[1]), std::max(x[2], x[3]))));
  const int minY = static_cast<int>(std::floor(std::min(std::min(y[0], y[1]), std::min(y[2], y[3]))));
  const int maxY = static_cast<int>(std::ceil(std::max(std::max(y[0], y[1]), std::max(y[2], y[3]))));
  t.box = {minX, minY, maxX - minX, maxY - minY};
  // The walk goes back from the frame to the source: the other way round.
  t.isin = static_cast<int>(-sn * 65536.0);
  t.icos = static_cast<int>(cs * 65536.0);
  t.flipX = (c.flip & SDL_FLIP_HORIZONTAL) != 0;
  t.flipY = (c.flip & SDL_FLIP_VERTICAL) != 0;
  return t;
}

struct Source {
  const uint32_t* pixels = nullptr;
  int pitch = 0;  // in pixels
  int w = 0, h = 0;
};

// The texture's pixels for the copy (software textures made to be read).
bool Lock(const DrawCmd& c, Source& out) {
  void* p = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(c.tex, nullptr, &p, &pitch) != 0) return false;
  SDL_UnlockTexture(c.tex);  // nothing is written: the pixels stay where they are
  out.pitch = pitch / 4;
  out.pixels = static_cast<const uint32_t*>(p);
  if (c.wholeSrc) {
    SDL_QueryTexture(c.tex, nullptr, nullptr, &out.w, &out.h);
  } else {
    out.pixels += c.src.y * out.pitch + c.src.x;
    out.w = c.src.w;
    out.h = c.src.h;
  }
  return true;
}

inline uint32_t Channel(uint32_t c00, uint32_t c01, uint32_t c10, uint32_t c11, int shift, int ex, int ey) {
  const int a00 = (c00 >> shift) & 0xff, a01 = (c01 >> shift) & 0xff;
  const int a10 = (c10 >> shift) & 0xff, a11 = (c11 >> shift) & 0xff;
  const int t1 = ((((a01 - a00) * ex) >> 16) + a00) & 0xff;
  const int t2 = ((((a11 - a10) * ex) >> 16) + a10) & 0xff;
  return static_cast<uint32_t>(static_cast<uint8_t>((((t2 - t1) * ey) >> 16) + t1)) << shift;
}

// The rotated pixels of `area` (frame pixels, inside the turn's box) into
// out (area.w × area.h, pitch in pixels); nothing is blended yet.
void Rotate(const Turn& t, const Source& src, const SDL_Rect& area, uint32_t* out, int pitch) {
  const int cx = static_cast<int>(t.centreX * 65536.0), cy = static_cast<int>(t.centreY * 65536.0);
  const int fpHalf = 1 << 15;
  const int sw = src.w - 1, sh = src.h - 1;
  const int skip = area.x - (t.fx + t.box.x);
  for (int row = 0; row < area.h; ++row) {
    const int y = area.y + row - (t.fy + t.box.y);
    const double srcX = static_cast<double>(t.box.x) + 0 + 0.5 - t.centreX;
    const double srcY = static_cast<double>(t.box.y) + y + 0.5 - t.centreY;
    int sdx = static_cast<int>((t.icos * srcX - t.isin * srcY) + cx - fpHalf) + skip * t.icos;
    int sdy = static_cast<int>((t.isin * srcX + t.icos * srcY) + cy - fpHalf) + skip * t.isin;
    uint32_t* o = out + static_cast<ptrdiff_t>(row) * pitch;
    for (int x = 0; x < area.w; ++x, sdx += t.icos, sdy += t.isin) {
      int dx = sdx >> 16, dy = sdy >> 16;
      if (t.flipX) dx = sw - dx;
      if (t.flipY) dy = sh - dy;
      if (dx < 0 || dy < 0 || dx >= sw || dy >= sh) {
        o[x] = 0;
        continue;
      }
      const uint32_t* sp = src.pixels + static_cast<ptrdiff_t>(dy) * src.pitch + dx;
      uint32_t c00 = sp[0], c01 = sp[1], c10 = sp[src.pitch], c11 = sp[src.pitch + 1];
      if ((c00 | c01 | c10 | c11) == 0) {  // clear all round: clear
        o[x] = 0;
        continue;
      }
      if (t.flipX) std::swap(c00, c01), std::swap(c10, c11);
      if (t.flipY) std::swap(c00, c10), std::swap(c01, c11);
      const int ex = sdx & 0xffff, ey = sdy & 0xffff;
      o[x] = Channel(c00, c01, c10, c11, 0, ex, ey) | Channel(c00, c01, c10, c11, 8, ex, ey) |
             Channel(c00, c01, c10, c11, 16, ex, ey) | Channel(c00, c01, c10, c11, 24, ex, ey);
    }
  }
}

// The picture SDL's software renderer draws into now.
SDL_Surface* FrameSurface() {
  State& s = S();
  if (SDL_GetRenderTarget(s.renderer)) return nullptr;
  if (s.target) return s.target;
  return s.window ? SDL_GetWindowSurface(s.window) : nullptr;
}

}  // namespace

bool OwnRotation(const DrawCmd& c) {
  State& s = S();
  if (!s.software || !c.tex || !c.ex) return false;
  Uint32 format = 0;
  int access = 0, w = 0, h = 0;
  if (SDL_QueryTexture(c.tex, &format, &access, &w, &h) != 0) return false;
  if (format != SDL_PIXELFORMAT_ARGB8888 || access != SDL_TEXTUREACCESS_STREAMING) return false;
  if (!c.wholeSrc) w = c.src.w, h = c.src.h;
  // Drawn at its own size (SDL would stretch it first otherwise), and not a
  // quarter turn (SDL copies those).
  if (w != static_cast<int>(c.dst.w) || h != static_cast<int>(c.dst.h) || w < 2 || h < 2) return false;
  const int quarter = static_cast<int>(c.angle / 90);
  return quarter != c.angle / 90;
}

SDL_Rect RotatedBox(const DrawCmd& c) {
  Turn t = MakeTurn(c);
  return {t.fx + t.box.x, t.fy + t.box.y, t.box.w, t.box.h};
}

bool RotateInto(const DrawCmd& c, const SDL_Rect& area, uint32_t* out, int pitch) {
  Source src;
  if (!Lock(c, src)) return false;
  Rotate(MakeTurn(c), src, area, out, pitch);
  return true;
}

bool DrawRotated(const DrawCmd& c, const SDL_Rect& clip) {
  State& s = S();
  SDL_Surface* frame = FrameSurface();
  if (!frame) return false;
  SDL_Rect box = RotatedBox(c), area{}, within{};
  const SDL_Rect whole{0, 0, frame->w, frame->h};
  if (SDL_IntersectRect(&box, &clip, &within) != SDL_TRUE) return true;
  if (SDL_IntersectRect(&within, &whole, &area) != SDL_TRUE) return true;
  Source src;
  if (!Lock(c, src)) return false;
  const size_t need = static_cast<size_t>(area.w) * static_cast<size_t>(area.h);
  if (s.rotateBuffer.size() < need) s.rotateBuffer.resize(need);
  Rotate(MakeTurn(c), src, area, s.rotateBuffer.data(), area.w);
  SDL_Surface* part = SDL_CreateRGBSurfaceWithFormatFrom(s.rotateBuffer.data(), area.w, area.h, 32, area.w * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (!part) return false;
  // What SDL queued before this copy goes first; then SDL's blend, as for
  // any other copy.
  SDL_RenderFlush(s.renderer);
  SDL_SetSurfaceBlendMode(part, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceColorMod(part, c.r, c.g, c.b);
  SDL_SetSurfaceAlphaMod(part, c.a);
  SDL_SetClipRect(frame, &area);
  SDL_Rect to = area;
  SDL_BlitSurface(part, nullptr, frame, &to);
  SDL_FreeSurface(part);
  return true;
}

}  // namespace engine::detail
