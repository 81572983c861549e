// What an SVG sprite may cost: the checks on its bytes, in every unit, and the
// loader that refuses a sprite over budget before the rasteriser sees it.
#include <gtest/gtest.h>

#include "engine/detail/render_state.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/sprite.h"
#include "engine/svg_budget.h"
#include "tests/engine_render/render_fixture.h"

using namespace engine;

namespace {

// The default body is one small rect, which stays within the limits, so in the size cases below
// the root's attributes alone decide the outcome.
std::string Svg(const std::string& rootAttributes, const std::string& body = "<rect width=\"1\" height=\"1\"/>") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + rootAttributes + ">" + body + "</svg>";
}

// All the segments go into a single path element, so the segment count can grow without the
// element count. The modulo keeps the coordinates small however long the path gets.
std::string LongPath(int segments) {
  std::string d = "M0 0";
  for (int i = 0; i < segments; ++i) d += " L" + std::to_string(i % 97) + " " + std::to_string(i % 89);
  return "<path d=\"" + d + "\"/>";
}

std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Lengths resolve at 96 pixels an inch: 2.54 cm, 25.4 mm, 72 pt and 6 pc all come to 96, and 2 em
// to 32. A percentage is taken of the viewBox's side, so 50% of 200 is 100. With a width and
// height given in other units, the viewBox does not change the size.
TEST(SvgBudget, TheDeclaredSizeCountsInEveryUnit) {
  const std::tuple<std::string, double, double> cases[] = {
      {"width=\"70\" height=\"74\"", 70, 74},
      {"width=\"70px\" height=\"74px\" viewBox=\"0 0 7 7\"", 70, 74},
      {"width=\"1in\" height=\"2.54cm\"", 96, 96},
      {"width=\"25.4mm\" height=\"72pt\"", 96, 96},
      {"width=\"6pc\" height=\"2em\"", 96, 32},
      {"width=\"50%\" height=\"100%\" viewBox=\"0 0 200 100\"", 100, 100},
      {"viewBox=\"0,0,300,100\"", 300, 100},
      {"width=\"1000mm\" height=\"10mm\"", 3779.5, 37.8},  // large, but the texture is bounded at draw time
  };
  for (const auto& [root, w, h] : cases) {
    SvgCheck check = CheckSvg(Svg(root), "s.svg");
    // The message after the macro is evaluated only on failure, that is, only when there is an
    // error to dereference.
    ASSERT_FALSE(check.error) << root << ": " << *check.error;
    EXPECT_NEAR(check.width, w, 0.1) << root;
    EXPECT_NEAR(check.height, h, 0.1) << root;
  }
}

TEST(SvgBudget, ASpriteOverBudgetIsRefusedWithOneReasonNamingTheFile) {
  std::string manyElements;
  // With the root itself counted, this makes 10002 elements.
  for (int i = 0; i < 10001; ++i) manyElements += "<g/>";
  // Each text breaks a limit, and the second string is a part of the reason expected for it. Sizes
  // are converted before they are judged: 10000 pt is 10000 * 96 / 72 = 13333 pixels. The
  // polyline's 12000 points and the path's 9000 segments each stay under 20000, so that case fails
  // only if the two are added up. In the full-canvas case 720 * 1280 * 2001 is about 1844 million
  // element-pixels.
  const std::pair<std::string, std::string> cases[] = {
      {Svg("width=\"10000mm\" height=\"10mm\""), "declares 37795 x 38 pixels, more than 8192 a side"},
      {Svg("width=\"100in\" height=\"100in\""), "declares 9600 x 9600 pixels"},
      {Svg("width=\"10000pt\" height=\"1pt\""), "declares 13333 x 1 pixels"},
      {Svg("width=\"1000pc\" height=\"1pc\""), "declares 16000 x 16 pixels"},
      {Svg("width=\"9000\" height=\"10\""), "declares 9000 x 10 pixels"},
      {Svg("width=\"100000%\" height=\"1\" viewBox=\"0 0 100 100\""), "declares 100000 x 1 pixels"},
      {Svg("viewBox=\"0 0 1000000 10\""), "declares 1000000 x 10 pixels"},
      {Svg("width=\"10furlongs\" height=\"1\""), "a width or height in no known unit"},
      {Svg("width=\"nan\" height=\"1\""), "a width or height in no known unit"},
      {Svg("viewBox=\"0 0 ten 10\""), "a viewBox that is not four numbers"},
      {Svg(""), "no size: neither width and height nor a viewBox"},
      {Svg("width=\"0\" height=\"10\""), "no size"},
      {"<svg nonsense", "not well-formed XML"},
      {"<html/>", "the root element is not <svg>"},
      {Svg("width=\"10\" height=\"10\"", manyElements), "more than 10000 elements"},
      {Svg("width=\"10\" height=\"10\"", LongPath(30000)), "more than 20000 path segments"},
      {Svg("width=\"10\" height=\"10\"", "<polyline points=\"" + Repeated("1,2 ", 12000) + "\"/>" + LongPath(9000)),
       "more than 20000 path segments"},
      {Svg("width=\"10\" height=\"10\"", "<!--" + std::string(1 << 20, 'x') + "-->"),
       "bytes, more than the 1048576 a sprite may have"},
      // Full-canvas fills, each within the other limits: the rasteriser's pixels times its elements.
      {Svg("width=\"720\" height=\"1280\"", Repeated("<rect width=\"720\" height=\"1280\"/>", 2000)),
       "2001 elements over 720 x 1280 pixels, more than the 300000000 element-pixels a sprite may cost"},
      {Svg("width=\"1000\" height=\"300\"", Repeated("<rect/>", 1000)), "1001 elements over 1000 x 300"},
  };
  for (const auto& [svg, reason] : cases) {
    SvgCheck check = CheckSvg(svg, "Sprite Sprites/x (x.svg)");
    ASSERT_TRUE(check.error) << reason;
    // Searching backwards from position 0 can match only at the start, so this asks that the
    // message begins with the name the caller passed in.
    EXPECT_EQ(check.error->rfind("Sprite Sprites/x (x.svg): ", 0), 0u) << *check.error;
    EXPECT_NE(check.error->find(reason), std::string::npos) << *check.error;
  }
  // Just within the budget.
  EXPECT_FALSE(CheckSvg(Svg("width=\"8192\" height=\"1\"", LongPath(9000)), "x").error);
  // The root counts too: 999 rects make 1000 elements, and 1000 * 300 * 1000 is exactly 300000000.
  // The limit is inclusive, and one rect more is refused in the table above.
  const SvgCheck full = CheckSvg(Svg("width=\"1000\" height=\"300\"", Repeated("<rect/>", 999)), "x");
  EXPECT_FALSE(full.error) << "1000 elements over 300 000 pixels: the budget exactly";
  EXPECT_EQ(full.elements, 1000u);
}

// Sprites here go through the real loader and renderer, with a window of 540 x 960 whose longer
// side sets the texture limit in the last test. The runtime is reset on both sides of a test, and
// before the renderer shuts down.
class SvgSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Runtime::Reset();
    ASSERT_TRUE(Renderer::Init(Renderer::Options{true, 540, 960}));
  }
  void TearDown() override {
    Runtime::Reset();
    Renderer::Shutdown();
  }
  rtest::TempDir dir_;
};

TEST_F(SvgSpriteTest, AnOverBudgetSpriteIsMissingLikeAMissingFile) {
  for (const std::string& body : {LongPath(60000), std::string("<rect width=\"1\" height=\"1\"/>")}) {
    // The body's length tells which case this is. The long path gets a modest 100 x 100 root, so
    // only its segments are over; the small rect gets 5000 in, which is 480000 pixels a side, so
    // only its size is.
    const std::string root = body.size() > 100 ? "width=\"100\" height=\"100\"" : "width=\"5000in\" height=\"5000in\"";
    // A new capture for each pass, so the single error counted below belongs to this load.
    LogCapture log;
    EXPECT_EQ(LoadSpriteFile(dir_.Write("big.svg", Svg(root, body)), "Sprites/big"), nullptr);
    ASSERT_EQ(log.CountLevel(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("Sprite Sprites/big (" + dir_.path() + "/big.svg): ")) << root;
  }
}

// Drawn far larger than its file, a sprite of many elements is rasterised
// within the same budget (smaller, then scaled up); one of few elements gets
// its full size. (Tiny elements, so the test itself rasterises quickly.)
TEST_F(SvgSpriteTest, ASpriteDrawnLargeIsRasterisedWithinTheBudget) {
  const double budget = SvgBudget{}.maxRasterCost;
  // Counting the root, these are 2 and 500 elements. At 3000 x 3000 they would cost 18 million and
  // 4500 million element-pixels, one well under the budget and the other far over it.
  for (int rects : {1, 499}) {
    SCOPED_TRACE(rects);
    auto sprite = LoadSpriteFile(dir_.Write("many.svg", Svg("width=\"100\" height=\"100\"",
                                                            Repeated("<rect width=\"1\" height=\"1\"/>", rects))),
                                 "Sprites/many" + std::to_string(rects));
    ASSERT_NE(sprite, nullptr);
    // The counter runs on across draws, so only the difference tells what this one rasterised.
    const long before = detail::S().rasterPixels;
    detail::TexRef tex = detail::SpriteTexture(*sprite->impl, 3000, 3000);
    ASSERT_NE(tex.tex, nullptr);
    const double pixels = static_cast<double>(detail::S().rasterPixels - before);
    // The pixels rasterised are exactly those of the texture: nothing was first drawn at the full
    // size and then shrunk.
    EXPECT_EQ(pixels, static_cast<double>(tex.w) * tex.h);
    if (rects == 1) {
      EXPECT_EQ(tex.w, 3000) << "few elements: the size asked for";
    } else {
      // The extra one is the root. Whole-pixel sides can land slightly past the budget, hence the
      // one percent of slack.
      EXPECT_LE(pixels * (rects + 1), budget * 1.01);
      EXPECT_GE(pixels * (rects + 1), budget * 0.95) << "as large as the budget allows";
    }
  }
}

TEST_F(SvgSpriteTest, ASpritesTextureStaysWithinAFewTimesTheWindow) {
  auto sprite = LoadSpriteFile(dir_.Write("mm.svg", Svg("width=\"2000mm\" height=\"2000mm\" viewBox=\"0 0 10 10\"")),
                               "Sprites/mm");
  ASSERT_NE(sprite, nullptr);
  // Exact equality needs a size already rounded to whole pixels: 2000 mm is 7559.06 pixels, which
  // unrounded would give 75.5906.
  EXPECT_EQ(sprite->width, 75.59f);  // 7559 px at 100 px a unit
  // With two elements, 7559 x 7559 costs about 114 million element-pixels, which the raster budget
  // allows. It is the limit tied to the window that has to shrink this texture.
  detail::TexRef tex = detail::SpriteTexture(*sprite->impl, 7559, 7559);
  ASSERT_NE(tex.tex, nullptr);
  EXPECT_LE(std::max(tex.w, tex.h), 4 * 960 + 1) << "four times the window, and a pixel of rounding";
  EXPECT_GT(tex.w, 0);
}

}  // namespace
