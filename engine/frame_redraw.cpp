// Drawing a recorded frame: whole, or only where it differs from the last
// frame drawn.
//
//   keys and bounds  each copy's key (texture id, source, place, angle,
//                    flip, colour) and the box of pixels it may touch
//   regions          the boxes of copies new or gone since the last frame,
//                    grown to hold scaled and rotated copies whole, merged
//                    where that draws no more pixels
//   drawing          a region: bars and background (unless an opaque
//                    picture covers it), then every copy touching it, clipped
//   rotations        ours are worked out once per shape and frame (and their
//                    bounds are the pixels they do not leave clear); SDL's,
//                    when drawn again, are kept as textures of their own
#include <cstring>

#include "engine/detail/render_state.h"

namespace engine::detail {
namespace {

constexpr Color kBarColor = Color::Hex(0x050d14);  // outside the 9:16 view

void SetDrawColor(Color c) {
  SDL_SetRenderDrawColor(S().renderer, ToByte(c.r), ToByte(c.g), ToByte(c.b), 255);
}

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

uint64_t Shape(const DrawCmd& c) {
  const TexInfo* info = InfoOf(c.tex);
  uint64_t h = Mix(0, info ? info->id : reinterpret_cast<uintptr_t>(c.tex));
  h = Mix(h, c.wholeSrc ? ~0ull : (uint64_t(uint32_t(c.src.x)) << 32 | uint32_t(c.src.y)));
  h = Mix(h, c.wholeSrc ? ~0ull : (uint64_t(uint32_t(c.src.w)) << 32 | uint32_t(c.src.h)));
  h = Mix(h, Bits(c.dst.w) << 32 | Bits(c.dst.h));
  h = Mix(h, Bits(c.angle));
  return Mix(h, uint64_t(c.flip) << 1 | uint64_t(c.ex));
}

// Drawn at the size of its source.
bool Unscaled(const DrawCmd& c) {
  int w = 0, h = 0;
  if (c.wholeSrc) SDL_QueryTexture(c.tex, nullptr, nullptr, &w, &h);
  else w = c.src.w, h = c.src.h;
  return w == static_cast<int>(c.dst.w) && h == static_cast<int>(c.dst.h);
}

// Bounds and key of a recorded copy (its shape already worked out). A
// rotation of ours seen once (not again in this frame, nor in the last one)
// is rotated straight onto the frame; others are worked out once and kept.
void Finish(DrawCmd& c, bool repeated) {
  c.key = Mix(Mix(c.shape, Bits(c.dst.x) << 32 | Bits(c.dst.y)),
              uint64_t(c.r) << 24 | uint64_t(c.g) << 16 | uint64_t(c.b) << 8 | c.a);
  c.turn = -1;
  c.once = false;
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
  } else if (!repeated && (c.r & c.g & c.b & c.a) == 255 && OwnRotation(c) && Unscaled(c)) {
    // Our rotation, its exact box; the same pixels however clipped.
    c.once = true;
    c.bounds = RotatedBox(c);
    c.exact = true;
  } else if ((c.turn = PrepareTurn(c, c.shape)) >= 0) {
    // Our rotation: exactly the pixels it does not leave clear, and the
    // same pixels however clipped.
    c.bounds = TurnBounds(c);
    c.exact = true;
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
}

void Execute(const DrawCmd& c, const SDL_Rect& clip);

// A scrolled copy is two plain ones: the texture's top part below the
// moved rows, and its bottom part above them (when ours cannot draw it).
void ExecuteScrolled(const DrawCmd& c, const SDL_Rect& clip) {
  const int w = c.bounds.w, h = c.bounds.h, rows = c.scroll;
  DrawCmd part = c;
  part.scroll = -1;
  part.wholeSrc = false;
  part.exact = true;
  if (rows < h) {
    part.src = {0, 0, w, h - rows};
    part.bounds = {c.bounds.x, c.bounds.y + rows, w, h - rows};
    part.dst = {float(part.bounds.x), float(part.bounds.y), float(w), float(h - rows)};
    Execute(part, clip);
  }
  if (rows > 0) {
    part.src = {0, h - rows, w, rows};
    part.bounds = {c.bounds.x, c.bounds.y, w, rows};
    part.dst = {float(part.bounds.x), float(part.bounds.y), float(w), float(rows)};
    Execute(part, clip);
  }
}

// A copy many times the size of the frame (a sprite drawn far larger than
// the window): only the part of its texture that lands in `clip`, rounded
// out to whole texels, goes to SDL, which would otherwise stretch (and
// rotate) the whole of it into a picture of the copy's size at every frame.
// A turned copy's part is turned about the whole copy's centre. Copies of the
// frame's size or so (all the game draws) go whole, as ever.
bool CopyVisiblePart(const DrawCmd& c, const SDL_Rect& clip) {
  const State& s = S();
  if (!FarLargerThanFrame(c)) return false;
  SDL_Rect whole{};
  if (c.wholeSrc) SDL_QueryTexture(c.tex, nullptr, nullptr, &whole.w, &whole.h);
  else whole = c.src;
  if (whole.w <= 0 || whole.h <= 0 || c.dst.w <= 0.f || c.dst.h <= 0.f) return false;
  const double kx = whole.w / static_cast<double>(c.dst.w), ky = whole.h / static_cast<double>(c.dst.h);
  // The clip's corners in the copy's own (unturned) frame: SDL turns it
  // clockwise about its centre by c.angle.
  const double cx = c.dst.x + c.dst.w * 0.5, cy = c.dst.y + c.dst.h * 0.5;
  const double r = (c.ex ? c.angle : 0.0) * 3.14159265358979323846 / 180.0, cs = std::cos(r), sn = std::sin(r);
  // A few pixels more all round: the edge of SDL's turned part is smoothed.
  constexpr double kMargin = 4;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int k = 0; k < 4; ++k) {
    const double px = (k & 1 ? clip.x + clip.w + kMargin : clip.x - kMargin) - cx;
    const double py = (k & 2 ? clip.y + clip.h + kMargin : clip.y - kMargin) - cy;
    const double qx = cx + px * cs + py * sn, qy = cy - px * sn + py * cs;
    x0 = std::min(x0, qx), x1 = std::max(x1, qx), y0 = std::min(y0, qy), y1 = std::max(y1, qy);
  }
  x0 = std::max<double>(x0, c.dst.x), y0 = std::max<double>(y0, c.dst.y);
  x1 = std::min<double>(x1, c.dst.x + c.dst.w), y1 = std::min<double>(y1, c.dst.y + c.dst.h);
  if (x0 >= x1 || y0 >= y1) return true;  // nothing of it lands there
  // Offsets from the copy's left and top edge, mirrored where it is flipped.
  const bool flipX = c.ex && (c.flip & SDL_FLIP_HORIZONTAL), flipY = c.ex && (c.flip & SDL_FLIP_VERTICAL);
  const double a0 = flipX ? c.dst.x + c.dst.w - x1 : x0 - c.dst.x, a1 = flipX ? c.dst.x + c.dst.w - x0 : x1 - c.dst.x;
  const double b0 = flipY ? c.dst.y + c.dst.h - y1 : y0 - c.dst.y, b1 = flipY ? c.dst.y + c.dst.h - y0 : y1 - c.dst.y;
  const int sx0 = std::clamp(static_cast<int>(std::floor(a0 * kx)), 0, whole.w - 1);
  const int sy0 = std::clamp(static_cast<int>(std::floor(b0 * ky)), 0, whole.h - 1);
  const int sx1 = std::clamp(static_cast<int>(std::ceil(a1 * kx)), sx0 + 1, whole.w);
  const int sy1 = std::clamp(static_cast<int>(std::ceil(b1 * ky)), sy0 + 1, whole.h);
  const SDL_Rect part{whole.x + sx0, whole.y + sy0, sx1 - sx0, sy1 - sy0};
  const double pw = part.w / kx, ph = part.h / ky;
  const double left = flipX ? c.dst.x + c.dst.w - sx1 / kx : c.dst.x + sx0 / kx;
  const double top = flipY ? c.dst.y + c.dst.h - sy1 / ky : c.dst.y + sy0 / ky;
  const SDL_FRect at{static_cast<float>(left), static_cast<float>(top), static_cast<float>(pw), static_cast<float>(ph)};
  if (!c.ex) {
    SDL_RenderCopyF(s.renderer, c.tex, &part, &at);
  } else {
    const SDL_FPoint centre{static_cast<float>(cx - left), static_cast<float>(cy - top)};
    SDL_RenderCopyExF(s.renderer, c.tex, &part, &at, c.angle, &centre, static_cast<SDL_RendererFlip>(c.flip));
  }
  return true;
}

void Execute(const DrawCmd& c, const SDL_Rect& clip) {
  if (c.scroll >= 0) {
    if (!DrawScrolled(c, clip)) ExecuteScrolled(c, clip);
    return;
  }
  SDL_Renderer* rd = S().renderer;
  if (!c.tex) {
    SDL_SetRenderDrawBlendMode(rd, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(rd, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(rd, &c.dst);
    return;
  }
  if (c.ex ? (c.once && DrawRotatedOnce(c, clip)) || (c.turn >= 0 && DrawRotated(c, clip))
           : DrawUpright(c, clip) || DrawTinted(c, clip))
    return;
  SDL_SetTextureColorMod(c.tex, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(c.tex, c.a);
  // An opaque picture blended is the picture copied: copy it (a row copy,
  // not a test of every pixel's alpha).
  const TexInfo* info = InfoOf(c.tex);
  const bool copy = info && info->opaque && c.a == 255 && !c.ex;
  if (copy) SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_NONE);
  const SDL_Rect* src = c.wholeSrc ? nullptr : &c.src;
  if (CopyVisiblePart(c, clip)) {
    // drawn: only the part the frame shows
  } else if (!c.ex) {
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
  size_t first = 0;
  if (s.backdrop.used) {
    // The picture and the scrolled copy over it, as they were composed
    // (or drawn as ever, should the frame not take the copy).
    SDL_Rect part{};
    if (SDL_IntersectRect(&inView, &s.cmds[0].bounds, &part) != SDL_TRUE || CopyToFrame(s.backdrop.surface, part))
      first = 2;
  }
  for (size_t i = first; i < s.cmds.size(); ++i)
    if (Intersects(s.cmds[i].bounds, inView)) Execute(s.cmds[i], inView);
}

// Where a scrolled copy changed when only its rows moved: the boxes where
// its picture varies from row to row, from where they were to where they
// are now (the shorter way round). The whole copy when its picture cannot
// be read.
void ScrollChanges(const DrawCmd& now, int after, int before, std::vector<SDL_Rect>& rects) {
  const std::vector<SDL_Rect>* boxes = VaryingBoxes(now.tex);
  if (!boxes) {
    rects.push_back(now.bounds);
    return;
  }
  const int h = now.bounds.h;
  const int down = ((after - before) % h + h) % h;
  if (down == 0) return;
  // A row y of the picture that differs from the one above it shows on the
  // screen rows between y + the rows moved before and after.
  const int from = down <= h - down ? before : after, by = std::min(down, h - down);
  for (const SDL_Rect& b : *boxes) {
    const int start = (b.y + from) % h, length = std::min(h, b.h - 1 + by);
    const int first = std::min(length, h - start);
    rects.push_back({now.bounds.x + b.x, now.bounds.y + start, b.w, first});
    if (length > first) rects.push_back({now.bounds.x + b.x, now.bounds.y, b.w, length - first});
  }
}

// Whether the frame starts with an opaque picture and a scrolled copy over
// it, both covering the same place inside the frame and both of the kind we
// draw ourselves.
bool BackdropPair() {
  State& s = S();
  if (!s.software || s.cmds.size() < 2) return false;
  const DrawCmd& a = s.cmds[0];
  const DrawCmd& b = s.cmds[1];
  const TexInfo* info = InfoOf(a.tex);
  const SDL_Rect frame{0, 0, s.outW, s.outH};
  return a.tex && !a.ex && a.exact && a.scroll < 0 && info && info->opaque && (a.r & a.g & a.b & a.a) == 255 &&
         b.tex && b.scroll >= 0 && (b.r & b.g & b.b & b.a) == 255 && SDL_RectEquals(&a.bounds, &b.bounds) &&
         Contains(frame, a.bounds);
}

void DropBackdrop() {
  State::Backdrop& d = S().backdrop;
  if (d.surface) SDL_FreeSurface(d.surface);
  d = State::Backdrop{};
}

// Composes the picture and the scrolled copy into the backdrop within
// `area`, exactly as a region of the frame would draw them.
bool ComposeBackdrop(const SDL_Rect& area) {
  State& s = S();
  SDL_Rect clip{};
  if (SDL_IntersectRect(&area, &s.cmds[0].bounds, &clip) != SDL_TRUE) return true;
  s.drawInto = s.backdrop.surface;
  const bool ok = DrawUpright(s.cmds[0], clip) && DrawScrolled(s.cmds[1], clip);
  s.drawInto = nullptr;
  return ok;
}

// Brings the backdrop up to this frame: whole when the picture, the copy or
// the frame changed, else where the scrolled copy's picture moved. Whether
// this frame's regions can start from it.
bool PrepareBackdrop() {
  State& s = S();
  State::Backdrop& d = s.backdrop;
  if (!BackdropPair()) {
    if (d.surface) DropBackdrop();
    return false;
  }
  const DrawCmd& a = s.cmds[0];
  const DrawCmd& b = s.cmds[1];
  SDL_Surface* frame = SoftFrame();
  if (!frame) return false;
  if (!d.surface || d.surface->w != frame->w || d.surface->h != frame->h ||
      d.surface->format->format != frame->format->format) {
    DropBackdrop();
    d.surface = SDL_CreateRGBSurfaceWithFormat(0, frame->w, frame->h, 32, frame->format->format);
    if (!d.surface) return false;
  }
  std::vector<SDL_Rect>& areas = s.scratch.backdropAreas;
  areas.clear();
  if (!d.valid || d.pictureKey != a.key || d.layerKey != b.key) areas.push_back(a.bounds);
  else if (d.rows != b.scroll) ScrollChanges(b, b.scroll, d.rows, areas);
  d.valid = false;
  for (const SDL_Rect& r : areas)
    if (!ComposeBackdrop(r)) return false;
  d.valid = true;
  d.pictureKey = a.key;
  d.layerKey = b.key;
  d.rows = b.scroll;
  return true;
}

// The pixels a copy may touch, as boxes: one of our rotations worked out
// for the frame is only its parts that are not clear (its slot still holds
// them in the next frame, when it is among the copies gone).
void Touched(const DrawCmd& c, std::vector<SDL_Rect>& rects) {
  const auto& turns = S().turns;
  if (c.turn >= 0 && static_cast<size_t>(c.turn) < turns.size() && turns[static_cast<size_t>(c.turn)].shape == c.shape)
    TurnParts(c, rects);
  else
    rects.push_back(c.bounds);
}

// Where this frame's copies differ from the last frame's: the boxes of the
// copies that are new or gone (a moved or changed copy is both), and where
// a scrolled one's picture moved.
void Changes(std::vector<SDL_Rect>& rects) {
  State& s = S();
  auto& now = s.scratch.now;
  auto& before = s.scratch.before;
  now.clear();
  for (uint32_t i = 0; i < s.cmds.size(); ++i) now.emplace_back(s.cmds[i].key, i);
  std::sort(now.begin(), now.end());
  // The last frame's keys, sorted when it was drawn (unless it was drawn
  // whole, or its copies were let go of since).
  if (!s.scratch.beforeKept || before.size() != s.prevCmds.size()) {
    before.clear();
    for (uint32_t i = 0; i < s.prevCmds.size(); ++i) before.emplace_back(s.prevCmds[i].key, i);
    std::sort(before.begin(), before.end());
  }
  s.scratch.nowSorted = true;
  rects.clear();
  size_t i = 0, j = 0;
  while (i < now.size() || j < before.size()) {
    if (j >= before.size() || (i < now.size() && now[i].first < before[j].first)) {
      Touched(s.cmds[now[i++].second], rects);
    } else if (i >= now.size() || before[j].first < now[i].first) {
      Touched(s.prevCmds[before[j++].second], rects);
    } else {
      const DrawCmd& a = s.cmds[now[i++].second];
      const DrawCmd& b = s.prevCmds[before[j++].second];
      // (A copy not scrolled is one scrolled by no rows.)
      const int after = std::max(a.scroll, 0), was = std::max(b.scroll, 0);
      if (after != was) ScrollChanges(a, after, was, rects);
    }
  }
}

// Both hold the whole of one rotated copy that is rotated as it is drawn:
// one region then rotates it once.
bool ShareAWholeRotation(const SDL_Rect& a, const SDL_Rect& b) {
  for (const DrawCmd& c : S().cmds)
    if (c.ex && !c.exact && Contains(a, c.bounds) && Contains(b, c.bounds)) return true;
  return false;
}

// Clipped to the frame, grown to hold whole every scaled or rotated copy
// they touch (SDL samples a clipped stretch differently, and a rotation is
// made whole however little of it is drawn: once is enough), and merged
// where that draws no more pixels.
void Normalise(std::vector<SDL_Rect>& rects) {
  State& s = S();
  const SDL_Rect frame{0, 0, s.outW, s.outH};
  bool changed = true;
  while (changed) {
    changed = false;
    for (SDL_Rect& r : rects)
      for (const DrawCmd& c : s.cmds) {
        // Only the part of a copy inside the frame can be held whole: a
        // region is clipped to the frame below, so growing it past the edge
        // would never settle.
        SDL_Rect inside{};
        if (c.exact || SDL_IntersectRect(&c.bounds, &frame, &inside) != SDL_TRUE) continue;
        if (Intersects(inside, r) && !Contains(r, inside)) {
          r = Union(r, inside);
          changed = true;
        }
      }
    std::vector<SDL_Rect>& merged = s.scratch.merged;
    merged.clear();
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
}

// A rotation SDL makes that is drawn more than once (again in this frame,
// or as in the last frame) is made once into a texture of its own. Ours are
// worked out once per shape and frame anyway.
void KeepRepeatedRotations() {
  State& s = S();
  std::vector<uint64_t>& shapes = s.scratch.shapes;
  shapes.clear();
  for (const DrawCmd& c : s.cmds)
    if (c.ex && c.tex && c.turn < 0 && !c.once) shapes.push_back(c.shape);
  std::sort(shapes.begin(), shapes.end());
  for (DrawCmd& c : s.cmds) {
    if (!c.ex || !c.tex || c.turn >= 0 || c.once || FarLargerThanFrame(c)) continue;
    auto [lo, hi] = std::equal_range(shapes.begin(), shapes.end(), c.shape);
    bool again = std::binary_search(s.prevRotations.begin(), s.prevRotations.end(), c.shape) || HasRotated(c.shape);
    if (again || hi - lo > 1) PreRotate(c, c.shape);
  }
  s.prevRotations.swap(shapes);
}

constexpr size_t kMaxRegions = 96;
constexpr double kWholeFrameShare = 0.6;  // past this share of the frame, redraw it whole

}  // namespace

void DrawRecorded(bool incremental, Color background) {
  State& s = S();
  // Rotations drawn more than once in this frame, or also in the last one.
  std::vector<uint64_t>& rotations = s.scratch.shapes;
  rotations.clear();
  for (DrawCmd& c : s.cmds) {
    c.shape = Shape(c);
    if (c.ex) rotations.push_back(c.shape);
  }
  std::sort(rotations.begin(), rotations.end());
  for (DrawCmd& c : s.cmds) {
    bool repeated = false;
    if (c.ex) {
      auto [lo, hi] = std::equal_range(rotations.begin(), rotations.end(), c.shape);
      repeated = hi - lo > 1 || std::binary_search(s.prevShapes.begin(), s.prevShapes.end(), c.shape);
    }
    Finish(c, repeated);
  }
  s.prevShapes.swap(rotations);
  if (incremental) KeepRepeatedRotations();

  // Draw it: whole, or only where it changed.
  uint64_t frameKey = Mix(Mix(Mix(0, uint64_t(uint32_t(s.outW)) << 32 | uint32_t(s.outH)),
                              uint64_t(uint32_t(s.viewport.x)) << 32 | uint32_t(s.viewport.y)),
                          PackRgba(background));
  s.dirty.clear();
  s.scratch.nowSorted = false;
  s.dirtyAll = !incremental || s.invalid || frameKey != s.prevFrameKey;
  if (!s.dirtyAll) {
    Changes(s.dirty);
    Normalise(s.dirty);
    double area = 0;
    for (const SDL_Rect& r : s.dirty) area += static_cast<double>(r.w) * r.h;
    s.dirtyAll = s.dirty.size() > kMaxRegions || area > kWholeFrameShare * s.outW * s.outH;
  }
  s.backdrop.used = incremental && PrepareBackdrop();
  if (s.dirtyAll) {
    s.dirty.assign(1, SDL_Rect{0, 0, s.outW, s.outH});
    DrawRegion(s.dirty[0], background);
  } else {
    for (const SDL_Rect& r : s.dirty) DrawRegion(r, background);
  }
  s.backdrop.used = false;
  SDL_RenderSetClipRect(s.renderer, nullptr);
  s.recording = false;
  s.prevCmds.swap(s.cmds);
  // This frame's sorted keys are the next one's "before".
  if (s.scratch.nowSorted) s.scratch.now.swap(s.scratch.before);
  s.scratch.beforeKept = s.scratch.nowSorted;
  s.prevFrameKey = frameKey;
  s.invalid = !incremental;
  PruneTurns();
}

uint64_t ShapeOf(const DrawCmd& c) { return Shape(c); }

bool FarLargerThanFrame(const DrawCmd& c) {
  constexpr double kFrames = 4.0;
  const State& s = S();
  return static_cast<double>(c.dst.w) * c.dst.h > kFrames * s.outW * s.outH;
}

void ForgetBackdrop() { DropBackdrop(); }

}  // namespace engine::detail
