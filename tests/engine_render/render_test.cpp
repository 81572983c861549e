// Headless drawing: sprites land on the pixels their world position gives,
// draw order, the grey camera, flips and rotation, repeating textures, fill
// amounts, lines, Korean text and the letterboxed view.
#include <gtest/gtest.h>

#include "engine/app.h"
#include "engine/application.h"
#include "engine/detail/render_internal.h"
#include "engine/detail/render_state.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "tests/engine_render/render_fixture.h"

using namespace engine;
using rtest::Near;
using rtest::Rgb;

namespace {

// The exact corner colours. Comparisons go through Near, so a saved pixel may be up to 6 off per
// channel and still count as one of these.
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0}, kWhite{255, 255, 255};

// Each test starts with an empty runtime, a 540x960 renderer and one black-background camera at
// the origin, which is the setup Shot::AtWorld assumes when it turns world points into pixels.
// Tests that need several scenes call Runtime::Reset themselves and build their own camera; the
// renderer and the loaded sprites carry over such a reset.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Objects left in the active scene by an earlier test would otherwise be drawn into this one's
    // frames.
    Runtime::Reset();
    // TempDir leaves its path empty when mkdtemp fails. Going on would make Write build paths such
    // as "/sq_ff0000.svg", in the root folder.
    ASSERT_FALSE(dir_.path().empty());
    // The size must stay 540x960: AtWorld has the centre (270, 480) and the 75 pixels per unit
    // written into it.
    ASSERT_TRUE(Renderer::Init(Renderer::Options{true, 540, 960}));
    GameObject& camObj = scene().CreateObject("Main Camera");
    cam_ = &camObj.AddComponent<Camera>();
    cam_->backgroundColor = Color::black();
  }
  // Takes things down from user to used. The scene goes first because its renderers hold raw
  // Sprite pointers, then the sprites themselves, and the renderer last.
  void TearDown() override {
    Runtime::Reset();
    sprites_.clear();
    Renderer::Shutdown();
  }
  Scene& scene() { return Runtime::Get().activeScene(); }

  // Writes the SVG into the temporary folder, loads it and keeps the shared pointer in sprites_,
  // so the raw pointer handed back stays valid until TearDown. A failed load comes back as null.
  const Sprite* LoadSvg(const std::string& name, const std::string& svg) {
    auto s = LoadSpriteFile(dir_.Write(name + ".svg", svg), "Sprites/" + name);
    sprites_.push_back(s);
    return s.get();
  }
  // A 100x100 SVG (one world unit) of one colour.
  const Sprite* Square(const std::string& fill) {
    // substr(1) drops the '#', so "#ff0000" is stored as sq_ff0000.svg. The colour therefore needs
    // at least that first character; substr throws on an empty string.
    return LoadSvg("sq_" + fill.substr(1), rtest::Svg(100, 100, rtest::Rect(0, 0, 100, 100, fill)));
  }
  // Makes a new object for each call, so the order of the calls is the creation order that settles
  // ties in drawing. The sprite is held as a raw pointer and must outlive the scene; the reference
  // returned lets a test adjust the renderer before the next Take.
  SpriteRenderer& Place(const Sprite* sp, Vector3 pos, int order = 0) {
    GameObject& o = scene().CreateObject("s");
    o.transform().SetPosition(pos);
    auto& sr = o.AddComponent<SpriteRenderer>();
    sr.sprite = sp;
    sr.sortingOrder = order;
    return sr;
  }
  // Saves the scene as it stands now and reads it back. No separate draw call is needed, so a test
  // can change a component and call this again to see the effect. The same file is overwritten
  // each time, but earlier shots keep their own pixels in memory.
  std::unique_ptr<rtest::Shot> Take() {
    std::string path = dir_.path() + "/shot.png";
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(Renderer::SaveScreenshot(path));
    auto shot = std::make_unique<rtest::Shot>(path);
    EXPECT_TRUE(shot->ok());
    return shot;
  }

  // Outlives TearDown: the folder is deleted when the fixture itself is destroyed, after the
  // sprites and the renderer are gone.
  rtest::TempDir dir_;
  // Owned by the scene. It dangles once a test calls Runtime::Reset in its body, so the tests that
  // do so make a new camera and leave this one alone.
  Camera* cam_ = nullptr;
  // Keeps loaded sprites alive for the raw pointers held by sprite renderers and by the tests.
  std::vector<std::shared_ptr<Sprite>> sprites_;
};

TEST_F(RenderTest, SpriteCoversItsWorldRectangle) {
  const Sprite* red = Square("#ff0000");
  ASSERT_NE(red, nullptr);
  EXPECT_FLOAT_EQ(red->width, 1.f);
  // Covers x 0.5 to 1.5 and y 1.5 to 2.5. The centre lands at pixel 270 + 75 = 345 across and 480
  // - 150 = 330 down.
  Place(red, {1.f, 2.f});
  SpriteRenderer& big = Place(red, {-1.f, -2.f});
  // Now two units a side, covering x -2 to 0 and y -3 to -1. Unscaled it would end at (-1.5,
  // -2.5), so the probe at (-1.9, -2.9) is red only if the scale is applied.
  big.transform().SetLocalScale({2.f, 2.f, 1.f});
  auto shot = Take();
  ASSERT_EQ(shot->w(), 540);
  ASSERT_EQ(shot->h(), 960);
  EXPECT_PRED2(Near, shot->At(345, 330), kRed) << "centre of (1, 2) at 75 px per unit";
  // 0.05 units inside the corner is about 4 pixels. The probes keep this distance from edges so
  // that smoothing there cannot change the result.
  EXPECT_PRED2(Near, shot->AtWorld(1.45f, 2.45f), kRed);
  EXPECT_PRED2(Near, shot->AtWorld(1.56f, 2.f), kBlack) << "a unit square ends half a unit from its centre";
  EXPECT_PRED2(Near, shot->AtWorld(1.f, 2.56f), kBlack);
  EXPECT_PRED2(Near, shot->AtWorld(-1.9f, -2.9f), kRed) << "scale 2 doubles the size";
  EXPECT_PRED2(Near, shot->AtWorld(-2.1f, -2.f), kBlack);
}

TEST_F(RenderTest, DrawOrderIsSortingOrderThenFarthestZFirstThenCreation) {
  struct Case {
    int orderRed;
    float zRed;
    int orderBlue;
    float zBlue;
    Rgb top;
  };
  // Red is created first in each case, so blue wins unless sorting order or z decides otherwise.
  // In the last row blue is 9 units nearer, yet red's order 2 against 1 puts red on top.
  const Case cases[] = {
      {0, 0.f, 0, 0.f, kBlue},   // created later
      {1, 0.f, 0, 0.f, kRed},    // higher order
      {0, 0.f, 0, 5.f, kRed},    // blue further away
      {0, -1.f, 0, 0.f, kRed},   // red nearer
      {2, 0.f, 1, -9.f, kRed},   // order beats z
  };
  const Sprite* red = Square("#ff0000");
  const Sprite* blue = Square("#0000ff");
  for (const Case& c : cases) {
    // Starts each case with an empty scene, or the squares of the case before would still be
    // stacked at the origin. The camera goes with it and has to be made again; red and blue stay
    // loaded through sprites_.
    Runtime::Reset();
    GameObject& camObj = scene().CreateObject("Main Camera");
    camObj.AddComponent<Camera>().backgroundColor = Color::black();
    Place(red, {0.f, 0.f, c.zRed}, c.orderRed);
    Place(blue, {0.f, 0.f, c.zBlue}, c.orderBlue);
    auto shot = Take();
    EXPECT_PRED2(Near, shot->AtWorld(0.f, 0.f), c.top)
        << "red order " << c.orderRed << " z " << c.zRed << ", blue order " << c.orderBlue << " z " << c.zBlue;
  }
}

TEST_F(RenderTest, HiddenInactiveAndTransparentGraphicsAreNotDrawn) {
  const Sprite* red = Square("#ff0000");
  // Three separate ways to hide a graphic: the component's own flag, an inactive object and zero
  // alpha. They stand two units apart, so each black probe tests one of them alone.
  Place(red, {-2.f, 0.f}).visible = false;
  Place(red, {0.f, 0.f}).gameObject().SetActive(false);
  Place(red, {2.f, 0.f}).color.a = 0.f;
  SpriteRenderer& half = Place(red, {0.f, 3.f});
  // Over black, half of red's 255 gives about 128, within Near's tolerance whichever way it is
  // rounded.
  half.color = Color(1.f, 1.f, 1.f, 0.5f);
  auto shot = Take();
  EXPECT_PRED2(Near, shot->AtWorld(-2.f, 0.f), kBlack);
  EXPECT_PRED2(Near, shot->AtWorld(0.f, 0.f), kBlack);
  EXPECT_PRED2(Near, shot->AtWorld(2.f, 0.f), kBlack);
  EXPECT_PRED2(Near, shot->AtWorld(0.f, 3.f), (Rgb{128, 0, 0})) << "alpha blends with the background";
}

TEST_F(RenderTest, AGraphicAddedLaterDrawsInItsObjectsPlaceAfterItsEarlierOnes) {
  const Sprite* red = Square("#ff0000");
  const Sprite* blue = Square("#0000ff");
  SpriteRenderer& first = Place(red, {0.f, 0.f});
  // Red spans x -0.5 to 0.5 and blue 0 to 1, so they share 0 to 0.5. The probe at -0.25 has no
  // blue over it; the one at 0.25 has both, and the new graphic as well.
  Place(blue, {0.5f, 0.f});  // a later object over the right half
  Take();                    // a frame drawn before the new graphic comes
  // An Image without a sprite is a plain rectangle of its colour. It is the newest component in
  // the scene but belongs to the older object, so it must sort by its object's place and not go on
  // top of blue.
  auto& green = first.gameObject().AddComponent<Image>();
  green.color = Color(0.f, 1.f, 0.f, 1.f);
  auto shot = Take();
  EXPECT_PRED2(Near, shot->AtWorld(-0.25f, 0.f), (Rgb{0, 255, 0})) << "over its object's first graphic";
  EXPECT_PRED2(Near, shot->AtWorld(0.25f, 0.f), kBlue) << "under the later object's";
}

TEST_F(RenderTest, GreyCameraDrawsEverythingByLuminance) {
  const Sprite* red = Square("#ff0000");
  Place(red, {0.f, 0.f});
  // A white picture tinted green tells the order of the steps: grey taken before the tint would
  // leave a green square, while grey taken after it gives 0.59 x 255, about 150.
  SpriteRenderer& tinted = Place(Square("#ffffff"), {2.f, 0.f});
  tinted.color = Color(0.f, 1.f, 0.f);
  cam_->backgroundColor = Color(0.f, 0.f, 1.f);
  auto colour = Take();
  EXPECT_PRED2(Near, colour->AtWorld(0.f, 0.f), kRed);
  EXPECT_PRED2(Near, colour->AtWorld(2.f, 0.f), (Rgb{0, 255, 0}));
  // The same scene is drawn again with just the camera's switch changed, so any difference between
  // the two shots comes from the grey mode.
  cam_->grayscale = true;
  auto grey = Take();
  // 0.3 x 255 is 76.5, 0.59 x 255 is 150.45 and 0.11 x 255 is 28.05; the expected values are these
  // rounded.
  EXPECT_PRED2(Near, grey->AtWorld(0.f, 0.f), (Rgb{77, 77, 77})) << "0.3 of red";
  EXPECT_PRED2(Near, grey->AtWorld(2.f, 0.f), (Rgb{150, 150, 150})) << "0.59 of green, tint included";
  EXPECT_PRED2(Near, grey->AtWorld(-2.f, 3.f), (Rgb{28, 28, 28})) << "0.11 of the blue background";
}

TEST_F(RenderTest, FlipsScaleAndRotationTurnThePicture) {
  // 2 x 1 units: red on the left, blue on the right.
  const Sprite* pair =
      LoadSvg("pair", rtest::Svg(200, 100, rtest::Rect(0, 0, 100, 100, "#ff0000") + rtest::Rect(100, 0, 100, 100, "#0000ff")));
  ASSERT_NE(pair, nullptr);
  struct Case {
    const char* what;
    bool flipX;
    float scaleX;
    float rotation;
    Vector2 redAt, blueAt;
  };
  // The probes are the centres of the two halves. Turning (-0.5, 0) by 90 degrees anticlockwise
  // gives (0, -0.5), so red ends up at the bottom. A flip and a negative scale each mirror the
  // picture once, and together they restore it.
  const Case cases[] = {
      {"plain", false, 1.f, 0.f, {-0.5f, 0.f}, {0.5f, 0.f}},
      {"flipX", true, 1.f, 0.f, {0.5f, 0.f}, {-0.5f, 0.f}},
      {"negative scale", false, -1.f, 0.f, {0.5f, 0.f}, {-0.5f, 0.f}},
      {"both cancel", true, -1.f, 0.f, {-0.5f, 0.f}, {0.5f, 0.f}},
      {"90 degrees anticlockwise", false, 1.f, 90.f, {0.f, -0.5f}, {0.f, 0.5f}},
  };
  for (const Case& c : cases) {
    // Clears the previous case's picture, which would otherwise lie on the same spot, and with it
    // the fixture's camera.
    Runtime::Reset();
    scene().CreateObject("Main Camera").AddComponent<Camera>().backgroundColor = Color::black();
    SpriteRenderer& sr = Place(pair, {0.f, 0.f});
    sr.flipX = c.flipX;
    sr.transform().SetLocalScale({c.scaleX, 1.f, 1.f});
    sr.transform().SetRotation(c.rotation);
    auto shot = Take();
    EXPECT_PRED2(Near, shot->AtWorld(c.redAt.x, c.redAt.y), kRed) << c.what;
    EXPECT_PRED2(Near, shot->AtWorld(c.blueAt.x, c.blueAt.y), kBlue) << c.what;
  }
}

TEST_F(RenderTest, TextureOffsetScrollsARepeatingTexture) {
  // 1 x 2 units: red top half, blue bottom half.
  const Sprite* tall =
      LoadSvg("tall", rtest::Svg(100, 200, rtest::Rect(0, 0, 100, 100, "#ff0000") + rtest::Rect(0, 100, 100, 100, "#0000ff")));
  SpriteRenderer& sr = Place(tall, {0.f, 0.f});
  auto plain = Take();
  EXPECT_PRED2(Near, plain->AtWorld(0.f, 0.5f), kRed);
  EXPECT_PRED2(Near, plain->AtWorld(0.f, -0.5f), kBlue);
  // The offset is a fraction of the texture's height, measured upwards. World y 0.5 is three
  // quarters up the picture; adding 0.5 gives 1.25, which wraps to 0.25, in the blue bottom half.
  sr.textureOffset = {0.f, 0.5f};
  auto scrolled = Take();
  EXPECT_PRED2(Near, scrolled->AtWorld(0.f, 0.5f), kBlue) << "half a texture up wraps the bottom to the top";
  EXPECT_PRED2(Near, scrolled->AtWorld(0.f, -0.5f), kRed);
  // The offset goes back to zero so that the next shot shows the effect of the scale alone.
  sr.textureOffset = {0.f, 0.f};
  // Two repeats over a sprite 2 units tall make each repeat 1 unit: red from 1 to 0.5, blue from
  // 0.5 to 0, then the same again below. The probes are the middles of these four bands.
  sr.textureScale = {1.f, 2.f};
  auto twice = Take();
  EXPECT_PRED2(Near, twice->AtWorld(0.f, 0.75f), kRed);
  EXPECT_PRED2(Near, twice->AtWorld(0.f, 0.25f), kBlue);
  EXPECT_PRED2(Near, twice->AtWorld(0.f, -0.25f), kRed);
  EXPECT_PRED2(Near, twice->AtWorld(0.f, -0.75f), kBlue);
}

TEST_F(RenderTest, ImageFillAmountCutsFromTheLeftOrTheBottom) {
  GameObject& o = scene().CreateObject("bar");
  Image& im = o.AddComponent<Image>();
  // Covers x -1 to 1 and y -0.5 to 0.5, in white because neither a sprite nor a colour is set.
  im.size = {2.f, 1.f};
  // Half of the 2 units leaves x -1 to 0, so -0.1 is still filled and 0.1 is not.
  im.fillAmount = 0.5f;
  auto half = Take();
  EXPECT_PRED2(Near, half->AtWorld(-0.9f, 0.f), kWhite);
  EXPECT_PRED2(Near, half->AtWorld(-0.1f, 0.f), kWhite);
  EXPECT_PRED2(Near, half->AtWorld(0.1f, 0.f), kBlack);
  // A quarter of the 1 unit height leaves y -0.5 to -0.25. The probes at -0.4 and -0.2 lie on
  // either side of that cut.
  im.fillMethod = FillMethod::Vertical;
  im.fillAmount = 0.25f;
  auto quarter = Take();
  EXPECT_PRED2(Near, quarter->AtWorld(0.5f, -0.4f), kWhite);
  EXPECT_PRED2(Near, quarter->AtWorld(0.5f, -0.2f), kBlack);
  im.fillAmount = 0.f;
  auto empty = Take();
  // Probed at a point that both earlier fills covered, so black here means that an amount of zero
  // draws nothing.
  EXPECT_PRED2(Near, empty->AtWorld(-0.9f, -0.4f), kBlack);
}

TEST_F(RenderTest, LineRepeatsItsTextureAlongTheSegments) {
  // Left half red, right half clear: a dash and a gap per tile.
  const Sprite* dash = LoadSvg("dash", rtest::Svg(100, 100, rtest::Rect(0, 0, 50, 100, "#ff0000")));
  GameObject& o = scene().CreateObject("line");
  auto& line = o.AddComponent<LineRenderer>();
  line.texture = dash;
  line.width = 0.4f;
  // The segments are 3.5 and 3 units long, 6.5 together. The corner at (1.5, 0) falls in the
  // middle of a tile, which shows whether the pattern carries on round it or starts afresh.
  line.points = {{-2.f, 0.f}, {1.5f, 0.f}, {1.5f, 3.f}};
  line.textureScale = {6.5f, 1.f};  // 6.5 units long: one tile per unit
  auto shot = Take();
  // Tiles begin at x -2, -1, 0 and 1, each with half a unit of red and then half a unit clear.
  // These x values are the middles of the dashes, those of the next loop the middles of the gaps.
  for (float x : {-1.75f, -0.75f, 0.25f, 1.25f}) EXPECT_PRED2(Near, shot->AtWorld(x, 0.f), kRed) << "dash at " << x;
  for (float x : {-1.25f, -0.25f, 0.75f}) EXPECT_PRED2(Near, shot->AtWorld(x, 0.f), kBlack) << "gap at " << x;
  // The 0.5 left over of the first segment continues on the second one.
  EXPECT_PRED2(Near, shot->AtWorld(1.5f, 0.25f), kBlack) << "the tile begun at x 1 ends on the vertical";
  // This point is 3.5 + 0.75 = 4.25 units along the line, a quarter into a tile and so in its red
  // half. At height 1.25 the distance is 4.75, in the clear half.
  EXPECT_PRED2(Near, shot->AtWorld(1.5f, 0.75f), kRed);
  EXPECT_PRED2(Near, shot->AtWorld(1.5f, 1.25f), kBlack);
  EXPECT_PRED2(Near, shot->AtWorld(1.5f, 2.75f), kRed) << "the last half tile keeps its dash";
  EXPECT_PRED2(Near, shot->AtWorld(1.5f, 3.2f), kBlack) << "and nothing is drawn past the end";
  // The line reaches 0.2 to each side of its path. x 0.25 is the middle of a dash, so black at
  // height 0.3 comes from the width and not from a gap.
  EXPECT_PRED2(Near, shot->AtWorld(0.25f, 0.3f), kBlack) << "width 0.4";
}

TEST_F(RenderTest, KoreanTextIsMeasuredAndDrawn) {
  // The size limits below depend on the font in use, so a different font is reported here first
  // and by its path.
  EXPECT_NE(Renderer::fontPath().find("Nanum"), std::string::npos) << Renderer::fontPath();
  GameObject& o = scene().CreateObject("label");
  o.transform().SetPosition({0.f, 2.f});
  TextLabel& label = o.AddComponent<TextLabel>();
  label.text = "한국어";
  label.fontSize = 0.8f;
  // MeasuredSize gives the layout of the last draw. That is why each change of text or width below
  // is followed by a Take before it is measured.
  EXPECT_EQ(label.MeasuredSize().x, 0.f) << "no layout before the first draw";
  auto shot = Take();
  Vector2 one = label.MeasuredSize();
  EXPECT_GT(one.x, 0.8f) << "three syllables are wider than one line is tall";
  EXPECT_NEAR(one.y, 0.8f, 0.05f);
  int ink = 0;
  // World y 2 is pixel row 480 - 150 = 330. The loop scans rows 270 to 389 and columns 150 to 389,
  // a window around the label wide enough that its exact place does not matter.
  for (int y = 420 - 150; y < 480 - 150 + 60; ++y)
    for (int x = 150; x < 390; ++x) ink += shot->At(x, y).r > 128 ? 1 : 0;
  EXPECT_GT(ink, 100) << "glyph pixels around (0, 2)";

  label.text = "첫째 줄\n둘째 줄";
  Take();
  // Two lines of 0.8 come to about 1.6, more than the 1.5 asked for and about twice what a single
  // line measures.
  EXPECT_GT(label.MeasuredSize().y, 1.5f) << "an explicit break makes two lines";
  label.text = "가나다 라마바 사아자 차카타";
  // The text has four groups divided by spaces, too wide for 1.5 units on one line. Three lines of
  // 0.8 make the 2.4 that the height has to pass.
  label.maxWidth = 1.5f;
  Take();
  EXPECT_LE(label.MeasuredSize().x, 1.5f + 1e-3f);
  EXPECT_GT(label.MeasuredSize().y, 2.4f) << "wrapped to at least three lines";

  // A cell: one line cut at the width, breaks and all.
  label.clip = true;
  // The first text would wrap and the second has breaks of its own; clipping has to bring both to
  // a single line. The width limit of 1.5 set above still applies.
  for (std::string text : {"가나다 라마바 사아자 차카타", "첫째 줄\n둘째 줄\n셋째 줄\n넷째 줄"}) {
    SCOPED_TRACE(text);
    label.text = text;
    Take();
    EXPECT_LE(label.MeasuredSize().x, 1.5f + 1e-3f);
    EXPECT_GT(label.MeasuredSize().x, 0.8f) << "as much as fits is shown";
    EXPECT_NEAR(label.MeasuredSize().y, 0.8f, 0.05f) << "one line";
  }
}

// Capped lines: whatever the text's length or breaks, at most maxLines lines
// are laid out, each within the wrap width, and the last says it goes on.
TEST_F(RenderTest, ALineCapHoldsAnyTextToItsLines) {
  GameObject& o = scene().CreateObject("label");
  TextLabel& label = o.AddComponent<TextLabel>();
  label.fontSize = 0.5f;
  label.maxWidth = 3.f;
  label.maxLines = 3;
  // Three long inputs that reach the cap in different ways: wrapping at spaces, explicit breaks,
  // and one unbroken word that can only be split between its characters.
  std::string words, breaks, glued;
  for (int i = 0; i < 2000; ++i) words += "파도 ";
  for (int i = 0; i < 2000; ++i) breaks += "줄\n";
  for (int i = 0; i < 2000; ++i) glued += "가";
  // The last two rows have no more lines than the cap allows, so they show that a short text is
  // not padded and that exactly three lines are kept.
  struct Case {
    const char* what;
    std::string text;
    float lines;  // as laid out
  } cases[] = {
      {"thousands of words", words, 3},
      {"thousands of lines", breaks, 3},
      {"one word wider than thousands of lines", glued, 3},
      {"two lines", "첫째 줄\n둘째 줄", 2},
      {"three lines exactly", "하나\n둘\n셋", 3},
  };
  // The height of one line and the step to each further one.
  label.text = "하나";
  Take();
  // The line height and the step between lines are measured here rather than assumed, so the loop
  // below holds for whatever spacing the font gives.
  const float one = label.MeasuredSize().y;
  label.text = "하나\n둘";
  Take();
  const float step = label.MeasuredSize().y - one;
  // The step is the yardstick for counting lines. If it were close to zero, one line and three
  // would measure alike and the height checks below would mean nothing.
  ASSERT_GT(step, 0.2f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    label.text = c.text;
    Take();
    const Vector2 size = label.MeasuredSize();
    EXPECT_LE(size.x, 3.f + 1e-3f);
    // Three lines should measure one + 2 x step. The tolerance of a quarter step is tighter than
    // the difference a single line makes, so one too many or too few fails.
    EXPECT_NEAR(size.y, one + (c.lines - 1.f) * step, 0.25f * step);
  }
  label.maxLines = 0;
  // Each entry is a three-byte syllable and a one-byte break, so 160 bytes are 40 whole lines and
  // no character is cut in two. At a size of 0.5 they come to about 20 units, well past the 15
  // asked for.
  label.text = breaks.substr(0, 40 * 4);
  Take();
  EXPECT_GT(label.MeasuredSize().y, 30 * 0.5f) << "no cap: every line";
}

TEST_F(RenderTest, TextAlignmentAnchorsTheBlockAtThePosition) {
  struct Case {
    TextAlign align;
    bool inkLeft, inkRight;
  };
  // The label sits at x 0, pixel column 270. Left-aligned text starts there and runs right,
  // right-aligned text ends there, and centred text has ink on both sides.
  const Case cases[] = {{TextAlign::Left, false, true}, {TextAlign::Right, true, false}, {TextAlign::Center, true, true}};
  for (const Case& c : cases) {
    Runtime::Reset();
    scene().CreateObject("Main Camera").AddComponent<Camera>().backgroundColor = Color::black();
    TextLabel& label = scene().CreateObject("label").AddComponent<TextLabel>();
    label.text = "정렬 테스트";
    label.fontSize = 0.6f;
    label.alignment = c.align;
    label.outlineWidth = 0.05f;
    // Blue, so that the outline can be told from the white letters by its low red channel.
    label.outlineColor = Color(0.f, 0.f, 1.f);
    auto shot = Take();
    int left = 0, right = 0, blue = 0;
    for (int y = 440; y < 520; ++y)
      for (int x = 0; x < 540; ++x) {
        Rgb p = shot->At(x, y);
        // Counts white letter pixels on each side of column 270. Columns 268 to 272 count for
        // neither side, so a letter edge smoothed across the anchor does not register as ink on
        // the wrong side.
        if (p.r > 128) (x < 268 ? left : right) += (x < 268 || x > 272) ? 1 : 0;
        if (p.b > 128 && p.r < 64) ++blue;
      }
    EXPECT_EQ(left > 0, c.inkLeft) << static_cast<int>(c.align) << " left " << left;
    EXPECT_EQ(right > 0, c.inkRight) << static_cast<int>(c.align) << " right " << right;
    EXPECT_GT(blue, 20) << "the outline is drawn";
  }
}

TEST_F(RenderTest, ScreenAndWorldConversionsRoundTrip) {
  // Moved away from the origin, so a conversion that left out the camera's position would fail the
  // checks of fixed points below, even if its two directions still undid each other.
  cam_->transform().SetPosition({1.f, -2.f, -10.f});
  for (Vector2 w : {Vector2{0.f, 0.f}, Vector2{3.6f, 6.4f}, Vector2{-2.5f, 1.25f}}) {
    Vector2 s = cam_->WorldToScreenPoint(w);
    Vector3 back = cam_->ScreenToWorldPoint(s);
    EXPECT_NEAR(back.x, w.x, 1e-4f);
    EXPECT_NEAR(back.y, w.y, 1e-4f);
  }
  // The camera's own position must land in the middle of the 540x960 screen.
  Vector2 centre = cam_->WorldToScreenPoint({1.f, -2.f});
  EXPECT_NEAR(centre.x, 270.f, 1e-3f);
  EXPECT_NEAR(centre.y, 480.f, 1e-3f);
  // Half the view is 6.4 units high and 6.4 x 9 / 16 = 3.6 wide, so this world point is the view's
  // top right corner. Screen points start at the bottom left, unlike Shot::At, which counts rows
  // from the top.
  Vector2 topRight = cam_->WorldToScreenPoint({1.f + 3.6f, -2.f + 6.4f});
  EXPECT_NEAR(topRight.x, 540.f, 1e-3f) << "7.2 units wide";
  EXPECT_NEAR(topRight.y, 960.f, 1e-3f) << "screen y grows upwards";
  EXPECT_FLOAT_EQ(cam_->aspect(), 9.f / 16.f);
}

TEST_F(RenderTest, CameraMainPrefersTheObjectNamedMainCamera) {
  // Removes the fixture's camera, which has the preferred name and would win every lookup below.
  // cam_ must not be used from here on.
  Runtime::Reset();
  EXPECT_EQ(Camera::main(), nullptr);
  GameObject& other = scene().CreateObject("Copy Camera");
  Camera& copy = other.AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), &copy) << "any enabled camera when none is named";
  GameObject& named = scene().CreateObject("Main Camera");
  Camera& mainCam = named.AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), &mainCam);
  // Once by an inactive object and once by a disabled component: in both cases the name gives no
  // preference and the lookup falls back to the other camera.
  named.SetActive(false);
  EXPECT_EQ(Camera::main(), &copy);
  named.SetActive(true);
  mainCam.enabled = false;
  EXPECT_EQ(Camera::main(), &copy);
  // The grey switch: the copy is renamed and the old one hidden.
  named.name = "Copy Camera";
  other.name = "Main Camera";
  // With both cameras usable again, just the swapped names decide. The answer follows the present
  // name, not the one the object was created with.
  mainCam.enabled = true;
  EXPECT_EQ(Camera::main(), &copy);
}

TEST_F(RenderTest, BitmapSpritesAndBadFiles) {
  // At 100 pixels per unit, 50x100 pixels make a sprite of 0.5 x 1 units. Bitmaps follow the same
  // scale as the SVG sprites.
  SDL_Surface* png = SDL_CreateRGBSurfaceWithFormat(0, 50, 100, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(png, nullptr, 0xff00ff00u);
  std::string pngPath = dir_.path() + "/green.png";
  ASSERT_EQ(IMG_SavePNG(png, pngPath.c_str()), 0);
  SDL_FreeSurface(png);
  auto green = LoadSpriteFile(pngPath, "Sprites/green");
  ASSERT_NE(green, nullptr);
  EXPECT_FLOAT_EQ(green->width, 0.5f);
  EXPECT_FLOAT_EQ(green->height, 1.f);
  // The scene's renderer is given a raw pointer, so the sprite is kept with the others until
  // TearDown has emptied the scene.
  sprites_.push_back(green);
  // Doubled to 1 x 2 units, reaching x 0.5 and y 1. The first probe is just inside that corner and
  // the second just past the right edge.
  Place(green.get(), {0.f, 0.f}).transform().SetLocalScale({2.f, 2.f, 1.f});
  auto shot = Take();
  EXPECT_PRED2(Near, shot->AtWorld(0.45f, 0.9f), (Rgb{0, 255, 0}));
  EXPECT_PRED2(Near, shot->AtWorld(0.6f, 0.f), kBlack);

  // Starts after the good load, so the count at the end covers the three failures alone.
  LogCapture log;
  // Malformed SVG, bytes that are no PNG, and no file at all. Each gives null and logs one error
  // with the sprite's name: the second file is broken.png, but the log is searched for
  // Sprites/junk.
  EXPECT_EQ(LoadSpriteFile(dir_.Write("broken.svg", "<svg nonsense"), "Sprites/broken"), nullptr);
  EXPECT_EQ(LoadSpriteFile(dir_.Write("broken.png", "not a png"), "Sprites/junk"), nullptr);
  EXPECT_EQ(LoadSpriteFile(dir_.path() + "/missing.svg", "Sprites/missing"), nullptr);
  EXPECT_TRUE(log.Contains("Sprites/broken"));
  EXPECT_TRUE(log.Contains("Sprites/junk"));
  EXPECT_TRUE(log.Contains("Sprites/missing"));
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 3);
}

TEST_F(RenderTest, ScreenshotToAnUnwritablePlaceFailsAndSaysWhere) {
  LogCapture log;
  // The parent folders do not exist and saving does not create them. The caller gets false, and
  // the log names the path.
  EXPECT_FALSE(Renderer::SaveScreenshot(dir_.path() + "/no/such/folder/shot.png"));
  EXPECT_TRUE(log.Contains("Cannot save screenshot"));
  EXPECT_TRUE(log.Contains("no/such/folder"));
}

TEST_F(RenderTest, SpritesStayCorrectWhileTheirScaleKeepsChanging) {
  // A zoom tween asks for a new raster size every frame; the cache stays
  // bounded and the final frame shows the final size exactly.
  const Sprite* red = Square("#ff0000");
  SpriteRenderer& sr = Place(red, {0.f, 0.f});
  // Runs from 0.1 to 3.0 in 30 steps, 7.5 to 225 pixels a side, with a frame drawn at each.
  for (int i = 1; i <= 30; ++i) {
    sr.transform().SetLocalScale({i / 10.f, i / 10.f, 1.f});
    Take();
  }
  auto shot = Take();
  // At scale 3 the square ends 1.5 units from its centre. A raster of an earlier size shown
  // unscaled would end short of the first probe.
  EXPECT_PRED2(Near, shot->AtWorld(1.45f, 1.45f), kRed);
  EXPECT_PRED2(Near, shot->AtWorld(1.55f, 0.f), kBlack);
}

TEST_F(RenderTest, ASmallSpriteKeepsEverySizeItIsDrawnAtAndALargeOneOnlyAFew) {
  // The title's rising bubbles each get a size of their own: once each size
  // has been drawn, drawing them again rasterises nothing. A large picture
  // drawn at ever new sizes keeps only a few of them.
  const Sprite* red = Square("#ff0000");
  SpriteRenderer& sr = Place(red, {0.f, 0.f});
  // Draws one frame per size, in tenths of a unit, and adds up the pixels rasterised. The counter
  // is read after each frame because it covers that frame alone; reading it once at the end would
  // miss the earlier sizes.
  auto drawAt = [&](int fromTenths, int toTenths) {
    long pixels = 0;
    for (int i = fromTenths; i <= toTenths; ++i) {
      sr.transform().SetLocalScale({i / 10.f, i / 10.f, 1.f});
      Take();
      pixels += detail::S().rasterPixels;
    }
    return pixels;
  };
  // Scales 0.1 to 0.8 are at most 60 pixels a side, below the 64 x 64 that the count further down
  // takes as the start of large.
  EXPECT_GT(drawAt(1, 8), 0);
  EXPECT_EQ(drawAt(1, 8), 0) << "eight small sizes drawn again";
  // 21 sizes from 75 to 225 pixels a side, all above 64 x 64.
  drawAt(10, 30);
  size_t large = 0;
  // Counts the cached rasters with more than 4096 pixels. At least one must be there, the size
  // just drawn, and no more than six of the 21.
  for (const auto& e : red->impl->entries) large += static_cast<long>(e.keyW) * e.keyH > 64 * 64;
  EXPECT_GE(large, 1u);
  EXPECT_LE(large, 6u);
}

// ---- letterboxing --------------------------------------------------------

struct WindowCase {
  // The window's size.
  int w, h;
  // The size of the 9:16 view expected inside that window.
  int vw, vh;
  int vx, vy;  // viewport origin, top left
};

// Has no SetUp, because the window size is the test's parameter and the test body starts the
// renderer with it.
class LetterboxTest : public ::testing::TestWithParam<WindowCase> {
 protected:
  void TearDown() override {
    Runtime::Reset();
    Renderer::Shutdown();
  }
};

TEST_P(LetterboxTest, ViewIsTheLargestCentredPortraitRectangle) {
  const WindowCase c = GetParam();
  ASSERT_TRUE(Renderer::Init(Renderer::Options{true, c.w, c.h}));
  EXPECT_EQ(Renderer::screenSize(), (Vector2{static_cast<float>(c.w), static_cast<float>(c.h)}));
  EXPECT_EQ(Renderer::viewportSize(), (Vector2{static_cast<float>(c.vw), static_cast<float>(c.vh)}));
  Scene& scene = Runtime::Get().activeScene();
  Camera& cam = scene.CreateObject("Main Camera").AddComponent<Camera>();
  cam.backgroundColor = Color::black();
  // Screen y is measured from the bottom of the window.
  Vector2 top = cam.WorldToScreenPoint({0.f, 6.4f});
  // The view's top edge, halfway across. For the 1000x600 window that is x = 331 + 169 = 500 and y
  // = 600.
  EXPECT_NEAR(top.x, c.vx + c.vw / 2.f, 1e-3f);
  EXPECT_NEAR(top.y, c.h - c.vy, 1e-3f);
  Vector2 leftBottom = cam.WorldToScreenPoint({-3.6f, -6.4f});
  // The scale comes from the height: 600 x 3.6 / 12.8 = 168.75 pixels, while half of the rounded
  // width is 169. The wider tolerance takes up that rounding.
  EXPECT_NEAR(leftBottom.x, c.vx + c.vw / 2.f - c.vh * 3.6f / 12.8f, 0.6f);
  // Bars above and below are the same height, so for 540x1200 the view's bottom is 1200 - 120 -
  // 960 = 120 above the window's.
  EXPECT_NEAR(leftBottom.y, c.h - c.vy - c.vh, 1e-3f);
  Vector3 back = cam.ScreenToWorldPoint(top);
  EXPECT_NEAR(back.y, 6.4f, 1e-4f);

  rtest::TempDir dir;
  std::string path = dir.path() + "/shot.png";
  ASSERT_TRUE(Renderer::SaveScreenshot(path));
  rtest::Shot shot(path);
  EXPECT_EQ(shot.w(), c.vw) << "the saved frame is the game view without the bars";
  EXPECT_EQ(shot.h(), c.vh);
}

// The four cases are an exact fit, bars at the sides, bars above and below, and an exact fit at
// twice the size. For 1000x600 the width is 600 x 9 / 16 = 337.5, rounded to 338, which leaves
// (1000 - 338) / 2 = 331 on the left.
INSTANTIATE_TEST_SUITE_P(Windows, LetterboxTest,
                         ::testing::Values(WindowCase{540, 960, 540, 960, 0, 0},
                                           WindowCase{1000, 600, 338, 600, 331, 0},
                                           WindowCase{540, 1200, 540, 960, 0, 120},
                                           WindowCase{1080, 1920, 1080, 1920, 0, 0}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                           // Joined by a letter because gtest takes only letters, digits and
                           // underscores in these names. They must also differ, so two cases may
                           // not share a window size.
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace

// ---- a real window (SDL's off-screen video driver) ---------------------------

class WindowTest : public ::testing::Test {
 protected:
  // SDL picks its video driver when the video subsystem starts, so the variable has to be set
  // before a test calls Renderer::Init.
  void SetUp() override {
    const char* old = SDL_getenv("SDL_VIDEODRIVER");
    // Copied into a string, because the pointer from SDL_getenv need not stay valid once the
    // variable is set again.
    saved_ = old ? old : "";
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  // The window is closed while its own driver is still the one named; the variable is put back
  // after that.
  void TearDown() override {
    Runtime::Reset();
    Renderer::Shutdown();
    SDL_setenv("SDL_VIDEODRIVER", saved_.c_str(), 1);
  }
  std::string saved_;
};

TEST_F(WindowTest, ResizingKeepsThePortraitViewAndPointerMathInStep) {
  // Not every SDL build has this driver, so a failed start skips the test instead of failing it.
  if (!Renderer::Init(Renderer::Options{false, 540, 960})) GTEST_SKIP() << "no off-screen video driver";
  SDL_Window* window = detail::RendererWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Renderer::viewportSize(), (Vector2{540.f, 960.f}));
  SDL_SetWindowSize(window, 1000, 600);
  // No events are pumped in this test, so the renderer is told of the new size directly.
  Renderer::OnResize();
  Vector2 screen = Renderer::screenSize();
  Vector2 view = Renderer::viewportSize();
  EXPECT_NEAR(view.y, screen.y, 0.5f);
  // With a height of 600 this is 337.5 rounded to 338. The expectation is worked out from the size
  // the renderer reports.
  EXPECT_NEAR(view.x, std::round(screen.y * 9.f / 16.f), 0.5f);
  // A click in the middle of the window is the middle of the view.
  Vector2 mid = detail::WindowPointToScreen(500, 300);
  Vector2 world = detail::ScreenToWorldMain(mid);
  EXPECT_NEAR(world.x, 0.f, 1e-3f);
  EXPECT_NEAR(world.y, 0.f, 1e-3f);
  Vector2 top = detail::ScreenToWorldMain(detail::WindowPointToScreen(500, 0));
  EXPECT_NEAR(top.y, 6.4f, 1e-3f) << "the top of the window is the top of the view";
  rtest::TempDir dir;
  ASSERT_TRUE(Renderer::SaveScreenshot(dir.path() + "/w.png"));
  rtest::Shot shot(dir.path() + "/w.png");
  EXPECT_EQ(shot.h(), static_cast<int>(view.y));
}

// A picture that repeats top to bottom and scrolls (a moving background): a
// frame that moves it redraws only where its picture changes from row to
// row (its specks, not the light band that is the same on every row), and
// the window then holds exactly the frame drawn whole, the wrap included.
// Over the camera's colour, and over an opaque picture (the sea under its
// drifting light: the two are composed once and kept, and composed again
// only where the light's picture moved).
TEST_F(WindowTest, AScrollingPictureRedrawsOnlyWhereItsPictureMoves) {
  for (bool overPicture : {false, true}) {
  SCOPED_TRACE(overPicture ? "over an opaque picture" : "over the camera's colour");
  // The second pass starts from a new renderer, so no kept textures, composed pictures or previous
  // frame from the first pass can affect its counts.
  Runtime::Reset();
  Renderer::Shutdown();
  if (!Renderer::Init(Renderer::Options{false, 540, 960})) GTEST_SKIP() << "no off-screen video driver";
  rtest::TempDir dir;
  Scene& scene = Runtime::Get().activeScene();
  scene.CreateObject("Main Camera").AddComponent<Camera>().backgroundColor = Color::Hex(0x203040);
  // Declared outside the branch so that the picture lives for the whole pass; the scene holds only
  // a raw pointer to it.
  std::shared_ptr<Sprite> sea;
  if (overPicture) {
    // The gradient is slanted, so the colour changes down the rows as well as across. A strip
    // composed from the wrong row of this picture would then show up in the comparison.
    const std::string deep =
        "<defs><linearGradient id='d' x1='0' x2='0.3' y1='0' y2='1'><stop offset='0' stop-color='#1a6d9a'/>"
        "<stop offset='1' stop-color='#04263b'/></linearGradient></defs>" +
        rtest::Rect(0, 0, 540, 960, "url(#d)");
    sea = LoadSpriteFile(dir.Write("sea.svg", rtest::Svg(540, 960, deep)), "Sprites/sea");
    auto& bg = scene.CreateObject("Sea").AddComponent<SpriteRenderer>();
    bg.sprite = sea.get();
    bg.size = {7.2f, 12.8f};
    // Below the scrolling picture's default order, so the sea is drawn first.
    bg.sortingOrder = -1;
  }
  // The gradient runs across and is the same on each row, so moving it up or down changes no
  // pixel. A redraw that still covers the band is therefore wasted work, which the area limit
  // below catches.
  const std::string band =
      "<defs><linearGradient id='g' x1='0' x2='1' y1='0' y2='0'><stop offset='0' stop-color='#fff' stop-opacity='0'/>"
      "<stop offset='0.5' stop-color='#fff' stop-opacity='0.3'/><stop offset='1' stop-color='#fff' stop-opacity='0'/>"
      "</linearGradient></defs>" +
      rtest::Rect(100, 0, 80, 960, "url(#g)");
  const std::string specks = "<circle cx='300' cy='200' r='10' fill='#8cf'/>"
                             "<circle cx='420' cy='952' r='12' fill='#fc8' fill-opacity='0.6'/>";  // across the wrap
  auto sprite = LoadSpriteFile(dir.Write("scroll.svg", rtest::Svg(540, 960, band + specks)), "Sprites/scroll");
  auto& sr = scene.CreateObject("Scroll").AddComponent<SpriteRenderer>();
  sr.sprite = sprite.get();
  sr.size = {7.2f, 12.8f};  // the whole view
  Renderer::DrawFrame();

  const double frame = 540.0 * 960.0;
  int rows = 0;
  // It moves in steps of two rows (a 480th of its height).
  sr.textureOffset = {0.f, 1.f / 960.f};
  Renderer::DrawFrame();
  EXPECT_TRUE(detail::S().dirty.empty()) << "less than a step: nothing to draw";
  // The moves add up: 2, 4, 8, 14, 494, 496, 1196, 2154. The last two pass the height of 960,
  // which tests offsets greater than 1 as well.
  for (int step : {2, 2, 4, 6, 480, 2, 700, 958}) {
    SCOPED_TRACE(testing::Message() << "moved " << step << " rows to " << rows + step);
    rows += step;
    sr.textureOffset = {0.f, static_cast<float>(rows) / 960.f};
    Renderer::DrawFrame();
    double area = 0;
    for (const SDL_Rect& r : detail::S().dirty) area += static_cast<double>(r.w) * r.h;
    EXPECT_GT(area, 0.0);
    if (step <= 6) {
      // The limit is 5184 pixels. A speck of radius 12 that moves 6 rows touches about 24 x 30 =
      // 720, and the band alone, redrawn at 80 x 960, would exceed the limit many times over.
      EXPECT_LT(area, 0.01 * frame) << "only around the specks";
    }
    std::vector<uint32_t> cheap, whole;
    int w = 0, h = 0;
    ASSERT_TRUE(detail::ReadFrame(cheap, w, h));
    // Forces a full redraw of the unchanged scene. The partly redrawn pixels have to be read
    // before this, since the frame is drawn over them.
    detail::S().invalid = true;  // the same frame drawn whole
    Renderer::DrawFrame();
    ASSERT_TRUE(detail::ReadFrame(whole, w, h));
    size_t differing = 0;
    for (size_t i = 0; i < cheap.size(); ++i) differing += cheap[i] != whole[i];
    // Compared bit for bit, with no tolerance: a partial redraw may not differ from a full one by
    // even one step of a channel.
    EXPECT_EQ(differing, 0u);

    // And that is SDL's picture: the camera's colour, then the texture's
    // two parts blended by SDL where they land.
    const detail::DrawCmd* scrolled = nullptr;
    // Searches the commands of the frame just drawn. A scroll of 0 or more marks the scrolling
    // copy; other commands have -1.
    for (const detail::DrawCmd& c : detail::S().prevCmds)
      if (c.scroll >= 0) scrolled = &c;
    ASSERT_NE(scrolled, nullptr);
    void* texels = nullptr;
    int texPitch = 0;
    ASSERT_EQ(SDL_LockTexture(scrolled->tex, nullptr, &texels, &texPitch), 0);
    SDL_UnlockTexture(scrolled->tex);
    SDL_Surface* tile = SDL_CreateRGBSurfaceWithFormatFrom(texels, w, h, 32, texPitch, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* expected = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(tile && expected);
    // The camera's background 0x203040 with full alpha, which is where the expected picture
    // starts.
    SDL_FillRect(expected, nullptr, 0xff203040u);
    if (overPicture) {
      ASSERT_FALSE(detail::S().prevCmds.empty());
      const detail::DrawCmd& under = detail::S().prevCmds.front();
      ASSERT_EQ(under.scroll, -1) << "the opaque picture comes first";
      void* seaTexels = nullptr;
      int seaPitch = 0;
      ASSERT_EQ(SDL_LockTexture(under.tex, nullptr, &seaTexels, &seaPitch), 0);
      SDL_UnlockTexture(under.tex);
      SDL_Surface* seaPicture = SDL_CreateRGBSurfaceWithFormatFrom(seaTexels, w, h, 32, seaPitch, SDL_PIXELFORMAT_ARGB8888);
      ASSERT_NE(seaPicture, nullptr);
      // Copies the opaque sea as it is, without blending it into the colour beneath.
      SDL_SetSurfaceBlendMode(seaPicture, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(seaPicture, nullptr, expected, nullptr);
      SDL_FreeSurface(seaPicture);
    }
    SDL_SetSurfaceBlendMode(tile, SDL_BLENDMODE_BLEND);
    const int moved = scrolled->scroll;
    // The texture is split where it wraps. With a scroll of 8, its rows 0 to 951 land on rows 8 to
    // 959, and its last 8 rows come in at the top.
    SDL_Rect top{0, 0, w, h - moved}, topAt{0, moved, w, h - moved};
    SDL_Rect bottom{0, h - moved, w, moved}, bottomAt{0, 0, w, moved};
    SDL_BlitSurface(tile, &top, expected, &topAt);
    if (moved > 0) SDL_BlitSurface(tile, &bottom, expected, &bottomAt);
    size_t unlike = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t e = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(expected->pixels) + y * expected->pitch)[x];
        // Alpha is masked off, as the comparison is about the visible colour. The surface is
        // stepped by its pitch, while the frame read back is packed with w pixels to a row.
        unlike += (e & 0xffffff) != (whole[static_cast<size_t>(y) * w + x] & 0xffffff);
      }
    EXPECT_EQ(unlike, 0u);
    SDL_FreeSurface(tile);
    SDL_FreeSurface(expected);
  }
  EXPECT_EQ(detail::S().backdrop.valid, overPicture) << "the pair is composed and kept only over a picture";
  }
}

// A scrolling picture taller than any texture may be (a window over 4096
// pixels tall): its texture is smaller than the picture on screen, so it is
// drawn scaled, never as rows the texture does not have. Every pixel of the
// frame (the view, 9:16 exactly) is its colour.
TEST_F(WindowTest, AScrollingPictureTallerThanATextureIsDrawnWhole) {
  // 2340 x 16 / 9 is exactly 4160, so the view fills the window without bars and each pixel read
  // back belongs to the picture.
  if (!Renderer::Init(Renderer::Options{false, 2340, 4160})) GTEST_SKIP() << "no off-screen video driver";
  rtest::TempDir dir;
  Scene& scene = Runtime::Get().activeScene();
  scene.CreateObject("Main Camera").AddComponent<Camera>().backgroundColor = Color::black();
  auto sprite = LoadSpriteFile(dir.Write("tall.svg", rtest::Svg(100, 100, rtest::Rect(0, 0, 100, 100, "#c03020"))),
                               "Sprites/tall");
  ASSERT_NE(sprite, nullptr);
  auto& sr = scene.CreateObject("Scroll").AddComponent<SpriteRenderer>();
  sr.sprite = sprite.get();
  sr.size = {7.2f, 12.8f};  // the whole view
  // The picture is one flat colour, so any scroll should leave the frame unchanged. A row the
  // texture could not supply would show the camera's black or some other colour.
  for (float offset : {0.25f, 0.5f}) {
    SCOPED_TRACE(testing::Message() << "scrolled by " << offset);
    sr.textureOffset = {0.f, offset};
    Renderer::DrawFrame();
    for (const detail::DrawCmd& c : detail::S().prevCmds) {
      // Looks just at copies drawn as scrolled rows, which need a texture as large as their place
      // on screen. A picture drawn scaled instead is not such a copy, and the pixel count below
      // still covers it.
      if (c.scroll < 0) continue;
      int tw = 0, th = 0;
      SDL_QueryTexture(c.tex, nullptr, nullptr, &tw, &th);
      EXPECT_EQ(tw, c.bounds.w) << "a scrolled copy's texture is its size";
      EXPECT_EQ(th, c.bounds.h);
    }
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(detail::ReadFrame(pixels, w, h));
    // Makes sure the frame really is over 4096 rows high, the case this test is for.
    ASSERT_EQ(h, 4160);
    size_t other = 0;
    for (uint32_t p : pixels) other += (p & 0xffffff) != 0xc03020;
    EXPECT_EQ(other, 0u) << "of " << pixels.size() << " pixels";
  }
}

// What the display showed may be gone when the window is uncovered, shown
// again or given back the focus: the next frame is drawn and shown whole,
// though nothing in it changed. A move loses nothing.
TEST_F(WindowTest, AnExposeOrTheFocusBackRedrawsTheWholeFrame) {
  if (!Renderer::Init(Renderer::Options{false, 540, 960})) GTEST_SKIP() << "no off-screen video driver";
  // SDL counts these starts, so the matching quit at the end of the test releases this use without
  // ending anyone else's.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  rtest::TempDir dir;
  Scene& scene = Runtime::Get().activeScene();
  scene.CreateObject("Main Camera").AddComponent<Camera>().backgroundColor = Color::black();
  auto sprite = LoadSpriteFile(dir.Write("dot.svg", rtest::Svg(100, 100, rtest::Rect(0, 0, 100, 100, "#40c0f0"))),
                               "Sprites/dot");
  scene.CreateObject("Dot").AddComponent<SpriteRenderer>().sprite = sprite.get();
  struct Case {
    SDL_WindowEventID event;
    bool whole;
  } cases[] = {{SDL_WINDOWEVENT_EXPOSED, true},  {SDL_WINDOWEVENT_FOCUS_GAINED, true},
               {SDL_WINDOWEVENT_SHOWN, true},    {SDL_WINDOWEVENT_RESTORED, true},
               {SDL_WINDOWEVENT_MOVED, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.event));
    // The first frame takes in whatever is still pending from the setup or the case before. The
    // second then has nothing to do, which gives a quiet state to measure the event against.
    Renderer::DrawFrame();
    Renderer::DrawFrame();
    ASSERT_TRUE(detail::S().dirty.empty()) << "an unchanged frame draws nothing";
    // Drops events that SDL queued by itself, for example when the window opened, so that the one
    // pushed below is the one that counts.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = static_cast<Uint8>(c.event);
    // The event carries the renderer window's own id, as a real one would.
    ev.window.windowID = SDL_GetWindowID(detail::RendererWindow());
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
    PumpEvents(false);
    Renderer::DrawFrame();
    if (c.whole) {
      // A whole redraw is recorded as a single rectangle the size of the window, together with the
      // dirtyAll flag.
      ASSERT_EQ(detail::S().dirty.size(), 1u);
      const SDL_Rect all{0, 0, 540, 960};
      EXPECT_TRUE(SDL_RectEquals(&detail::S().dirty[0], &all));
      EXPECT_TRUE(detail::S().dirtyAll);
    } else {
      EXPECT_TRUE(detail::S().dirty.empty());
    }
  }
  // The events above went through the application's own handling, so the focus state is set
  // explicitly for whatever test runs next.
  Application::SetFocused(true);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A sprite drawn many times larger than the window goes to SDL as the part
// of its texture the window shows; that part lands where the whole would,
// upright, turned and flipped: the corner of its four coloured quarters
// stays under the same point, and each quarter keeps its colour around it.
TEST_F(WindowTest, ASpriteFarLargerThanTheWindowShowsTheRightPart) {
  if (!Renderer::Init(Renderer::Options{false, 540, 960})) GTEST_SKIP() << "no off-screen video driver";
  rtest::TempDir dir;
  Scene& scene = Runtime::Get().activeScene();
  scene.CreateObject("Main Camera").AddComponent<Camera>().backgroundColor = Color::black();
  const std::string quarters = rtest::Rect(0, 0, 400, 400, "#ff0000") + rtest::Rect(400, 0, 400, 400, "#00ff00") +
                               rtest::Rect(0, 400, 400, 400, "#0000ff") + rtest::Rect(400, 400, 400, 400, "#ffff00");
  auto sprite = LoadSpriteFile(dir.Write("quarters.svg", rtest::Svg(800, 800, quarters)), "Sprites/quarters");
  ASSERT_NE(sprite, nullptr);
  GameObject& o = scene.CreateObject("Huge");
  auto& sr = o.AddComponent<SpriteRenderer>();
  sr.sprite = sprite.get();
  // 80 units at 75 pixels each. The sprite is centred on its object, so the corner where the four
  // quarters meet lies exactly at the object's position.
  sr.size = {80.f, 80.f};  // 6000 pixels a side, the window a small part of it
  struct Case {
    Vector2 corner;
    float degrees;  // anticlockwise
    bool flipX;
  } cases[] = {{{0.f, 0.f}, 0.f, false},  {{-1.3f, 2.1f}, 0.f, false}, {{2.2f, -3.7f}, 0.f, true},
               {{0.5f, 1.f}, 30.f, false}, {{-1.f, -2.f}, -65.f, true}, {{1.5f, 3.f}, 200.f, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << engine::ToString(k.corner) << " turned " << k.degrees << (k.flipX ? " flipped" : ""));
    o.transform().SetPosition({k.corner.x, k.corner.y, 0.f});
    o.transform().SetRotation(k.degrees);
    sr.flipX = k.flipX;
    Renderer::DrawFrame();
    ASSERT_EQ(detail::S().prevCmds.size(), 1u);
    // The command keeps the sprite's full width on screen, about 6000 pixels. This confirms that
    // the case really is the oversized one.
    EXPECT_GT(detail::S().prevCmds[0].dst.w, 4.f * 540.f) << "far larger than the window";
    rtest::TempDir shots;
    ASSERT_TRUE(Renderer::SaveScreenshot(shots.path() + "/q.png"));
    rtest::Shot shot(shots.path() + "/q.png");
    const float r = k.degrees * engine::mathf::Deg2Rad, d = 0.15f;  // 11 pixels from the corner
    // Turns an offset in the sprite's own axes into a point in the shot: mirror first, then rotate
    // anticlockwise, then add the corner. Turned by 200 degrees, (0.15, 0.15) becomes about
    // (-0.09, -0.19), so green is looked for below and to the left of the corner.
    auto at = [&](float lx, float ly) {
      if (k.flipX) lx = -lx;
      return shot.AtWorld(k.corner.x + lx * std::cos(r) - ly * std::sin(r), k.corner.y + lx * std::sin(r) + ly * std::cos(r));
    };
    // SVG rows run downwards, so the quarter at (0, 0) is the upper left one. These four probes go
    // round the corner from there.
    EXPECT_PRED2(rtest::Near, at(-d, d), (rtest::Rgb{255, 0, 0}));
    EXPECT_PRED2(rtest::Near, at(d, d), (rtest::Rgb{0, 255, 0}));
    EXPECT_PRED2(rtest::Near, at(-d, -d), (rtest::Rgb{0, 0, 255}));
    EXPECT_PRED2(rtest::Near, at(d, -d), (rtest::Rgb{255, 255, 0}));
    EXPECT_PRED2(rtest::Near, at(-1.f, 1.f), (rtest::Rgb{255, 0, 0})) << "further into a quarter";
    // It covers the whole view: nothing along the edges shows the camera's black.
    int black = 0;
    // Takes 21 points along each edge, one pixel in. The sprite reaches 40 units from its corner,
    // so even turned it covers the view of 7.2 x 12.8.
    for (int i = 0; i <= 20; ++i)
      for (auto [x, y] : {std::pair{i * 539 / 20, 1}, {i * 539 / 20, 958}, {1, i * 959 / 20}, {538, i * 959 / 20}}) {
        const rtest::Rgb p = shot.At(x, y);
        // The quarters' channels add up to at least 255, so a sum below 30 can only be the
        // background.
        black += p.r + p.g + p.b < 30;
      }
    EXPECT_EQ(black, 0);
  }
}
