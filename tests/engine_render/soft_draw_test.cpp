// Our software drawing against SDL's own: the same copies of a picture with
// soft, half-clear edges drawn once by SDL and once by ours, on the same busy
// background: rotated at several angles, flips, sizes and colours, and
// upright (opaque or not, a part of the picture), in whole and clipped.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/detail/render_state.h"
#include "engine/render.h"

namespace {

using engine::detail::DrawCmd;
using engine::detail::S;

class SoftDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Renderer::Options o;
    o.headless = true;
    if (!engine::Renderer::Init(o)) GTEST_SKIP() << "no off-screen renderer";
  }
  void TearDown() override {
    engine::detail::AllowAvx2(true);
    for (SDL_Texture* t : made_) engine::detail::FreeTexture(t);
    engine::Renderer::Shutdown();
  }

  // A w×h picture: a disc whose alpha falls off towards a clear margin, in
  // colours that change across it (every bilinear weight shows).
  SDL_Texture* Picture(int w, int h, bool opaque = false) {
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
        double d = std::sqrt(dx * dx + dy * dy) * 2;
        int a = opaque || d < 0.6 ? 255 : d >= 0.9 ? 0 : static_cast<int>((0.9 - d) / 0.3 * 255);
        uint32_t r = (x * 255) / w, g = (y * 255) / h, b = ((x ^ y) * 37) & 0xff;
        static_cast<uint32_t*>(surf->pixels)[y * (surf->pitch / 4) + x] = uint32_t(a) << 24 | r << 16 | g << 8 | b;
      }
    SDL_Texture* t = engine::detail::MakeTexture(surf);
    SDL_FreeSurface(surf);
    made_.push_back(t);
    return t;
  }

  // A background no two neighbouring pixels share, its alpha too (the
  // blend changes that of the frame's picture as well).
  static void Background(SDL_Surface* frame) {
    for (int y = 0; y < frame->h; ++y)
      for (int x = 0; x < frame->w; ++x)
        static_cast<uint32_t*>(frame->pixels)[y * (frame->pitch / 4) + x] =
            uint32_t((x * 3 + y) & 0xff) << 24 | uint32_t((x * 7) & 0xff) << 16 | uint32_t((y * 5) & 0xff) << 8 |
            uint32_t((x + y) & 0xff);
  }

  // The pixels that differ between two pictures of the frame, and how many
  // of them lie in none of the boxes.
  struct ChangedPixels {
    size_t all = 0, outside = 0;
  };
  static ChangedPixels Changed(SDL_Surface* frame, const std::vector<uint32_t>& before,
                               const std::vector<uint32_t>& after, const std::vector<SDL_Rect>& boxes) {
    ChangedPixels n;
    for (int y = 0; y < frame->h; ++y)
      for (int x = 0; x < frame->w; ++x) {
        const size_t i = static_cast<size_t>(y) * frame->w + x;
        if (before[i] == after[i]) continue;
        ++n.all;
        bool in = false;
        for (const SDL_Rect& b : boxes) in = in || (x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h);
        n.outside += !in;
      }
    return n;
  }
  static std::vector<uint32_t> Pixels(SDL_Surface* frame) {
    std::vector<uint32_t> out;
    for (int y = 0; y < frame->h; ++y) {
      auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(frame->pixels) + y * frame->pitch);
      out.insert(out.end(), row, row + frame->w);
    }
    return out;
  }

  // Draws the copy by SDL and by `ours` on the same background and counts
  // the pixels that differ (and those ours changed at all).
  template <class Ours>
  void Compare(const std::function<void()>& sdl, Ours ours, const SDL_Rect& clip, size_t& differing, size_t& changed) {
    SDL_Surface* frame = S().target;
    SDL_Renderer* rd = S().renderer;
    Background(frame);
    SDL_RenderSetClipRect(rd, &clip);
    sdl();
    SDL_RenderFlush(rd);
    const std::vector<uint32_t> bySdl = Pixels(frame);
    Background(frame);
    const std::vector<uint32_t> before = Pixels(frame);
    ASSERT_TRUE(ours());
    const std::vector<uint32_t> byUs = Pixels(frame);
    SDL_RenderSetClipRect(rd, nullptr);
    differing = changed = 0;
    for (size_t i = 0; i < bySdl.size(); ++i) {
      differing += bySdl[i] != byUs[i];
      changed += byUs[i] != before[i];
    }
  }

  // The copy as SDL draws it, with its colour and alpha.
  static void BySdl(const DrawCmd& c) {
    SDL_SetTextureColorMod(c.tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(c.tex, c.a);
    const SDL_Rect* src = c.wholeSrc ? nullptr : &c.src;
    if (c.ex) {
      SDL_RenderCopyExF(S().renderer, c.tex, src, &c.dst, c.angle, nullptr, static_cast<SDL_RendererFlip>(c.flip));
    } else {
      SDL_RenderCopyF(S().renderer, c.tex, src, &c.dst);
    }
  }

  std::vector<SDL_Texture*> made_;
};

struct Case {
  int w, h;
  float x, y;
  double angle;
  int flip;
  Uint8 r, g, b, a;
  SDL_Rect clip;      // w == 0: the whole frame
  float dw = 0, dh = 0;  // drawn size, 0: the picture's own
  SDL_Rect src{};     // w == 0: the whole picture
};

TEST_F(SoftDrawTest, OursDrawsThePixelsOfSdlsRotation) {
  const Case cases[] = {
      {56, 56, 200.3f, 300.7f, 1.4, 0, 255, 255, 255, 255, {}},
      {56, 55, 100.f, 120.f, -37.25, 0, 255, 255, 255, 255, {}},
      {120, 64, 250.5f, 400.25f, 63.0, SDL_FLIP_HORIZONTAL, 255, 255, 255, 255, {}},
      {90, 90, 300.f, 500.f, 179.5, SDL_FLIP_VERTICAL, 255, 255, 255, 255, {}},
      {33, 71, 50.9f, 700.1f, -123.7, SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL, 255, 255, 255, 255, {}},
      {64, 64, 400.f, 200.f, 12.0, 0, 200, 120, 40, 255, {}},                     // tinted
      {64, 64, 400.f, 200.f, 300.0, 0, 255, 255, 255, 128, {}},                   // half faded
      {140, 140, 150.f, 150.f, 45.0, 0, 255, 255, 255, 255, {180, 170, 60, 90}},  // clipped to a part
      {140, 140, -40.f, 880.f, 21.0, 0, 255, 255, 255, 255, {}},                  // past the frame's edges
      // Rows of a few pixels (fewer than four, exactly four), odd sizes in
      // every quarter of the turn, a clip that cuts rows anywhere.
      {5, 3, 20.4f, 30.6f, 17.9, 0, 255, 255, 255, 255, {}},
      {47, 9, 77.7f, 640.3f, 250.0, SDL_FLIP_HORIZONTAL, 255, 255, 255, 255, {}},
      {61, 37, 420.2f, 90.9f, 100.0, SDL_FLIP_VERTICAL, 255, 255, 255, 255, {}},
      {82, 82, 300.f, 300.f, -133.7, 0, 255, 255, 255, 255, {309, 301, 37, 63}},
      {30, 90, 480.6f, 850.2f, -301.5, SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL, 255, 255, 255, 255, {}},
      // Scaled: SDL stretches first, then rotates.
      {75, 15, 210.3f, 333.6f, -52.7, 0, 255, 255, 255, 255, {}, 62.4f, 15.f},     // shorter
      {30, 20, 310.f, 600.5f, 71.3, SDL_FLIP_HORIZONTAL, 255, 255, 255, 255, {}, 45.5f, 31.9f},  // larger
      {75, 15, 110.f, 433.f, 128.2, 0, 255, 255, 255, 255, {}, 37.6f, 15.f, {0, 0, 38, 15}},  // a part, stretched
      {75, 15, 410.f, 133.f, 33.3, 0, 255, 255, 255, 180, {}, 21.f, 15.f, {37, 0, 22, 15}},   // a part, faded
  };
  SDL_Surface* frame = S().target;
  ASSERT_NE(frame, nullptr);
  // With AVX2 where the processor has it (eight pixels a step), and without
  // (four a step): the same pixels.
  for (const bool avx2 : {true, false}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " at " << k.angle << " deg, flip " << k.flip
                                      << (avx2 ? "" : ", no AVX2"));
      engine::detail::AllowAvx2(avx2);
      DrawCmd c;
      c.tex = Picture(k.w, k.h);
      c.dst = {k.x, k.y, k.dw ? k.dw : static_cast<float>(k.w), k.dh ? k.dh : static_cast<float>(k.h)};
      if (k.src.w) c.wholeSrc = false, c.src = k.src;
      c.ex = true;
      c.angle = k.angle;
      c.flip = k.flip;
      c.r = k.r, c.g = k.g, c.b = k.b, c.a = k.a;
      ASSERT_TRUE(engine::detail::OwnRotation(c));
      const SDL_Rect clip = k.clip.w ? k.clip : SDL_Rect{0, 0, frame->w, frame->h};

      size_t differing = 0, changed = 0;
      Compare(
          [&] { BySdl(c); },
          [&] { return engine::detail::DrawRotated(c, clip); }, clip, differing, changed);
      // The same pixels, exactly (the tolerance is 0 levels per channel).
      EXPECT_EQ(differing, 0u);
      EXPECT_GT(changed, static_cast<size_t>(k.w));  // the picture was drawn
      // A plain one drawn once goes straight onto the frame: the same pixels.
      const bool plain = (k.r & k.g & k.b & k.a) == 255 && !k.dw && !k.src.w;
      if (!plain) continue;
      Compare([&] { BySdl(c); }, [&] { return engine::detail::DrawRotatedOnce(c, clip); }, clip, differing, changed);
      EXPECT_EQ(differing, 0u);
      EXPECT_GT(changed, static_cast<size_t>(k.w));
    }
  }
}

// The aim guide's dots: one shape at several places, worked out once and
// blended at each, is SDL's rotation at each; and what it changes lies in
// the bounds the redraw takes for it (the pixels it does not leave clear).
TEST_F(SoftDrawTest, OneRotationAtSeveralPlacesIsSdlsAtEach) {
  SDL_Surface* frame = S().target;
  ASSERT_NE(frame, nullptr);
  SDL_Texture* tex = Picture(75, 15);
  const SDL_FRect places[] = {{100.3f, 200.8f, 75, 15}, {140.9f, 250.1f, 75, 15}, {181.5f, 299.5f, 75, 15}};
  std::vector<DrawCmd> copies;
  for (const SDL_FRect& p : places) {
    DrawCmd c;
    c.tex = tex;
    c.dst = p;
    c.ex = true;
    c.angle = -51.3;
    copies.push_back(c);
  }
  const SDL_Rect whole{0, 0, frame->w, frame->h};
  size_t differing = 0, changed = 0;
  Compare(
      [&] {
        for (const DrawCmd& c : copies) SDL_RenderCopyExF(S().renderer, tex, nullptr, &c.dst, c.angle, nullptr, SDL_FLIP_NONE);
      },
      [&] {
        for (DrawCmd& c : copies) {
          c.turn = engine::detail::PrepareTurn(c, engine::detail::ShapeOf(c));
          if (c.turn < 0 || !engine::detail::DrawRotated(c, whole)) return false;
        }
        return true;
      },
      whole, differing, changed);
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(changed, 3u * 75u);
  EXPECT_EQ(copies[0].turn, copies[2].turn) << "one shape, worked out once";

  // Every pixel ours changed is inside one of the copies' bounds, and those
  // are smaller than the rotated boxes (the picture's margin is clear).
  Background(frame);
  const std::vector<uint32_t> before = Pixels(frame);
  for (const DrawCmd& c : copies) ASSERT_TRUE(engine::detail::DrawRotated(c, whole));
  const std::vector<uint32_t> after = Pixels(frame);
  std::vector<SDL_Rect> eachBounds;
  for (const DrawCmd& c : copies) eachBounds.push_back(engine::detail::TurnBounds(c));
  EXPECT_EQ(Changed(frame, before, after, eachBounds).outside, 0u);
  const SDL_Rect bounds = engine::detail::TurnBounds(copies[0]), box = engine::detail::RotatedBox(copies[0]);
  EXPECT_LT(bounds.w * bounds.h, box.w * box.h);
}

// A tile of three dots turned (the aim guide's, in a large window): the
// pixels it changes lie in its parts, one box per dot, which together are
// much less than the one box around all three. A small tile, where the
// parts would leave out few pixels, stays one box.
TEST_F(SoftDrawTest, ATurnedTileOfDotsTouchesOnlyItsDotsParts) {
  SDL_Surface* frame = S().target;
  ASSERT_NE(frame, nullptr);
  auto tile = [&](int scale) {
    const int w = 75 * scale, h = 15 * scale;
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double cx = (12.5 + 25.0 * (x / (25 * scale))) * scale, dx = x + 0.5 - cx, dy = y + 0.5 - 7.5 * scale;
        const bool in = dx * dx + dy * dy < 20.0 * scale * scale;
        static_cast<uint32_t*>(surf->pixels)[y * (surf->pitch / 4) + x] = in ? 0xfff0f8ffu : 0u;
      }
    SDL_Texture* tex = engine::detail::MakeTexture(surf);
    SDL_FreeSurface(surf);
    made_.push_back(tex);
    return tex;
  };
  const SDL_Rect whole{0, 0, frame->w, frame->h};
  struct Case {
    int scale;
    double angle;
    size_t parts;
  };
  for (const Case& k : {Case{3, -63.0, 3}, Case{3, -81.5, 3}, Case{3, 72.2, 3}, Case{1, -63.0, 1}}) {
    SCOPED_TRACE(testing::Message() << "scale " << k.scale << ", " << k.angle << " degrees");
    DrawCmd c;
    c.tex = tile(k.scale);
    c.dst = {150.4f, 200.7f, float(75 * k.scale), float(15 * k.scale)};
    c.ex = true;
    c.angle = k.angle;
    c.shape = engine::detail::ShapeOf(c);
    c.turn = engine::detail::PrepareTurn(c, c.shape);
    ASSERT_GE(c.turn, 0);
    std::vector<SDL_Rect> parts;
    engine::detail::TurnParts(c, parts);
    EXPECT_EQ(parts.size(), k.parts);
    const SDL_Rect tight = engine::detail::TurnBounds(c);
    int area = 0;
    for (const SDL_Rect& p : parts) area += p.w * p.h;
    if (k.parts > 1) {
      EXPECT_LT(area * 2, tight.w * tight.h);
    }

    Background(frame);
    const std::vector<uint32_t> before = Pixels(frame);
    ASSERT_TRUE(engine::detail::DrawRotated(c, whole));
    const std::vector<uint32_t> after = Pixels(frame);
    const ChangedPixels changed = Changed(frame, before, after, parts);
    EXPECT_GT(changed.all, 3u * 40u);
    EXPECT_EQ(changed.outside, 0u);
    engine::detail::PruneTurns();
  }
}

// A scaled picture turned again (the aim guide's dot as the aim moves) is
// stretched once and turned from that: SDL's rotation at each angle, and
// another part or size of the same picture, or another picture, is its own.
TEST_F(SoftDrawTest, AStretchedPictureTurnedAgainIsSdlsAtEachAngle) {
  SDL_Surface* frame = S().target;
  ASSERT_NE(frame, nullptr);
  SDL_Texture* dot = Picture(75, 15);
  SDL_Texture* other = Picture(75, 16);  // (other pixels, stretched to the same size)
  struct Turn {
    SDL_Texture* tex;
    SDL_Rect src;  // w == 0: the whole picture
    float w;
    double angle;
  };
  // One thing changed at a time, back to the first copy in between.
  const Turn turns[] = {
      {dot, {}, 62.4f, -52.7}, {dot, {}, 62.4f, 10.1},  {dot, {}, 50.2f, 10.1}, {dot, {}, 62.4f, 128.2},
      {other, {}, 62.4f, 128.2}, {dot, {}, 62.4f, 33.3}, {dot, {0, 0, 38, 15}, 62.4f, 33.3}, {dot, {}, 62.4f, -71.9},
  };
  const SDL_Rect whole{0, 0, frame->w, frame->h};
  for (const Turn& k : turns) {
    SCOPED_TRACE(testing::Message() << (k.tex == dot ? "dot" : "other") << " part " << k.src.w << " at " << k.w
                                    << " wide, " << k.angle << " deg");
    DrawCmd c;
    c.tex = k.tex;
    if (k.src.w) c.wholeSrc = false, c.src = k.src;
    c.dst = {200.3f, 300.6f, k.w, 15.f};
    c.ex = true;
    c.angle = k.angle;
    size_t differing = 0, changed = 0;
    Compare([&] { BySdl(c); }, [&] { return engine::detail::DrawRotated(c, whole); }, whole, differing, changed);
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(changed, 75u);
  }
}

TEST_F(SoftDrawTest, OursCopiesUprightPicturesAsSdlDoes) {
  struct Upright {
    bool opaque;
    float x, y;
    SDL_Rect src;   // w == 0: the whole picture
    SDL_Rect clip;  // w == 0: the whole frame
  };
  const Upright cases[] = {
      {false, 100.f, 200.f, {}, {}},
      {true, 30.7f, 40.2f, {}, {}},
      {false, 250.f, 300.f, {10, 20, 50, 40}, {}},    // a part of the picture
      {false, 150.f, 150.f, {}, {170, 160, 40, 70}},  // clipped
      {true, 150.f, 150.f, {}, {170, 160, 40, 70}},   // clipped, opaque
      {false, -30.f, 930.f, {}, {}},                  // past the frame's edges
  };
  SDL_Surface* frame = S().target;
  ASSERT_NE(frame, nullptr);
  for (const Upright& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.opaque ? "opaque" : "soft") << " at " << k.x << "," << k.y);
    DrawCmd c;
    c.tex = Picture(90, 80, k.opaque);
    c.wholeSrc = k.src.w == 0;
    c.src = k.src;
    const int w = c.wholeSrc ? 90 : k.src.w, h = c.wholeSrc ? 80 : k.src.h;
    c.dst = {k.x, k.y, static_cast<float>(w), static_cast<float>(h)};
    c.bounds = {static_cast<int>(k.x), static_cast<int>(k.y), w, h};
    c.exact = true;
    const SDL_Rect clip = k.clip.w ? k.clip : SDL_Rect{0, 0, frame->w, frame->h};
    size_t differing = 0, changed = 0;
    Compare(
        [&] {
          // As the frame's copies go: an opaque picture is copied.
          if (k.opaque) SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_NONE);
          SDL_RenderCopyF(S().renderer, c.tex, c.wholeSrc ? nullptr : &c.src, &c.dst);
          SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_BLEND);
        },
        [&] { return engine::detail::DrawUpright(c, clip); }, clip, differing, changed);
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(changed, 100u);
  }
  // A tinted copy is SDL's to draw (for DrawUpright; DrawTinted below).
  DrawCmd tinted;
  tinted.tex = Picture(20, 20);
  tinted.dst = {0.f, 0.f, 20.f, 20.f};
  tinted.bounds = {0, 0, 20, 20};
  tinted.exact = true;
  tinted.g = 100;
  EXPECT_FALSE(engine::detail::DrawUpright(tinted, SDL_Rect{0, 0, 100, 100}));
}

// Tinted and faded upright copies, as SDL's generic blitter blends them,
// into a frame with alpha and into one without (the window's).
TEST_F(SoftDrawTest, OursBlendsTintedAndFadedPicturesAsSdlDoes) {
  struct Tint {
    Uint8 r, g, b, a;
    SDL_Rect clip;  // w == 0: the whole frame
  };
  const Tint cases[] = {
      {255, 255, 255, 128, {}},                // half faded
      {255, 255, 255, 1, {}},                  // almost gone
      {200, 120, 40, 255, {}},                 // tinted
      {90, 255, 10, 230, {120, 110, 30, 50}},  // both, clipped
  };
  for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888}) {
    SDL_Surface* own = nullptr;
    SDL_Renderer* ownRenderer = nullptr;
    SDL_Surface* const headless = S().target;
    SDL_Renderer* const headlessRenderer = S().renderer;
    if (format != headless->format->format) {
      own = SDL_CreateRGBSurfaceWithFormat(0, headless->w, headless->h, 32, format);
      ASSERT_NE(own, nullptr);
      ownRenderer = SDL_CreateSoftwareRenderer(own);
      ASSERT_NE(ownRenderer, nullptr);
      S().target = own, S().renderer = ownRenderer;
    }
    SDL_Surface* frame = S().target;
    for (const Tint& k : cases) {
      SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(format) << " rgba " << int(k.r) << "," << int(k.g) << ","
                                      << int(k.b) << "," << int(k.a));
      DrawCmd c;
      c.tex = Picture(90, 80);
      c.dst = {100.f, 90.f, 90.f, 80.f};
      c.bounds = {100, 90, 90, 80};
      c.exact = true;
      c.r = k.r, c.g = k.g, c.b = k.b, c.a = k.a;
      const SDL_Rect clip = k.clip.w ? k.clip : SDL_Rect{0, 0, frame->w, frame->h};
      size_t differing = 0, changed = 0;
      Compare(
          [&] { BySdl(c); },
          [&] { return engine::detail::DrawTinted(c, clip); }, clip, differing, changed);
      EXPECT_EQ(differing, 0u);
      EXPECT_GT(changed, 100u);
    }
    if (own) {
      S().target = headless, S().renderer = headlessRenderer;
      SDL_DestroyRenderer(ownRenderer);
      SDL_FreeSurface(own);
    }
  }
}

}  // namespace
