// What the drawing files share: the one drawing state (window, caches, fonts,
// the frame in progress) and the helpers each file offers the others.
//
//   texture_cache.cpp  textures, their byte budget, grey copies
//   sprite.cpp         sprite loading and rasterising at the drawn size
//   text.cpp           fonts, wrapping, label textures, drawing a label
//   draw_list.cpp      collecting, sorting and recording a frame's graphics
//   frame_redraw.cpp   drawing a recorded frame whole or where it changed
//   soft_draw.cpp      copies and rotations drawn straight into a software frame
//   camera.cpp         the view: world↔pixel, the main camera
//   window.cpp         the window, the renderer, screenshots, event coordinates
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render.h"

namespace engine {

// Source of a sprite plus the textures rasterised from it, one per on-screen
// pixel size (SVG) or one at the file's own size (bitmaps, scaled by SDL).
struct Sprite::Impl {
  struct Entry {
    int keyW = 0, keyH = 0;  // requested pixel size (0 for bitmaps at their own size)
    bool exact = false;      // stretched to exactly the requested size
    int texW = 0, texH = 0;
    SDL_Texture* tex = nullptr;
    SDL_Texture* grey = nullptr;
    uint64_t lastUsed = 0;
  };
  std::string resourcePath;
  std::string filePath;
  bool svg = false;
  std::string bytes;                 // SVG text
  SDL_Surface* source = nullptr;     // decoded bitmap, ARGB8888
  int naturalW = 0, naturalH = 0;
  size_t svgElements = 1;  // what each raster pixel costs (SvgBudget::maxRasterCost)
  std::vector<Entry> entries;

  Impl();
  ~Impl();
  void DropTextures();
};

namespace detail {

constexpr float kDefaultOrthographicSize = 6.4f;
constexpr float kViewAspect = 9.f / 16.f;

struct LabelKey {
  std::string text;
  int pixelSize = 0;
  bool bold = false;
  int outlinePx = 0;
  uint32_t outlineRgba = 0;
  uint32_t fillRgb = 0;  // baked only when outlined
  int wrapPx = 0;
  bool clip = false;  // cut at wrapPx, one line
  int maxLines = 0;
  TextAlign align = TextAlign::Center;
  bool operator==(const LabelKey&) const = default;
};

struct LabelEntry {
  std::shared_ptr<const bool> alive;
  LabelKey key;
  SDL_Surface* canvas = nullptr;
  SDL_Texture* tex = nullptr;
  SDL_Texture* grey = nullptr;
  int textW = 0, textH = 0;  // pixels, without the outline margin
  uint64_t lastUsed = 0;
};

struct DrawItem {
  Graphic* graphic;
  GraphicKind kind;
  int order;
  float z;
  uint32_t seq;
};

struct View {
  float ppu = 75.f;        // pixels per world unit
  float cx = 270.f, cy = 480.f;  // viewport centre, pixels from the top left
  Vector2 cam{};
};

struct TexRef {
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
};

// What the cache knows of each texture it made (the texture's user data).
struct TexInfo {
  uint64_t id = 0;      // never reused, unlike texture addresses
  bool opaque = false;  // every pixel fully opaque
  // Where the picture differs from itself one row up (wrapping): the parts a
  // vertical scroll changes. Worked out on the first scroll.
  bool varyingKnown = false, varyingOk = false;
  std::vector<SDL_Rect> varying;
  // Outside those boxes every row is this one (empty when not so).
  std::vector<uint32_t> baseRow;
};

// One copy of a texture to the frame, recorded so a frame can be compared
// with the one before and only what changed drawn again.
struct DrawCmd {
  SDL_Texture* tex = nullptr;  // null: a blended fill of the colour

  bool wholeSrc = true;
  SDL_Rect src{};
  SDL_FRect dst{};
  bool ex = false;  // rotated or flipped
  double angle = 0.0;
  int flip = 0;
  Uint8 r = 255, g = 255, b = 255, a = 255;
  SDL_Rect bounds{};  // every pixel the copy may touch
  uint64_t key = 0;   // all of the above, and the texture's id
  uint64_t shape = 0;  // what a rotation's pixels depend on: texture, source, size, angle, flip
  bool exact = false;  // clipping it changes nothing else: an unscaled upright copy, or our own rotation
  int turn = -1;       // our own rotation of it, worked out for this frame (index in State::turns)
  bool once = false;   // our own rotation, drawn straight onto the frame (not repeated)
  int scroll = -1;     // >= 0: the texture repeats top to bottom, moved down this many rows (wrapping)
};

// A rotated (or flipped) copy drawn once into a texture of its own, so a
// frame that repeats it, or draws it in several regions, does not rotate it
// again.
struct RotatedEntry {
  uint64_t key = 0;
  SDL_Texture* tex = nullptr;
  int ox = 0, oy = 0;  // where the unrotated copy's corner sits in it
  uint64_t lastUsed = 0;
};

// One of our rotations worked out whole: its pixels as SDL's rotation makes
// them (unblended), and row by row the part that is not clear. They depend
// only on the copy's shape, not on where it lands, so copies of one shape
// (the aim guide's dots) share it, and it is kept while it is drawn.
struct TurnEntry {
  uint64_t shape = 0;  // 0: a free slot
  SDL_Rect box{};      // relative to the copy's whole-pixel corner
  SDL_Rect tight{};    // the part of box that is not clear, same origin (empty: all clear)
  std::vector<uint32_t> pixels;  // box.w × box.h
  std::vector<int> first, end;   // each row's part that is not clear: [first, end) of box's columns
  // The parts of tight between clear rows, each boxed (a tile of the aim
  // guide's three dots turned is three small boxes, not one long one).
  std::vector<SDL_Rect> parts;
  uint64_t lastUsed = 0;
};

struct State {
  bool initialized = false;
  bool headless = false;
  bool ownsVideo = false;
  bool ownsTtf = false;
  bool vsync = false;
  bool software = false;  // SDL's software renderer: textures can be read, rotations are our own
  SDL_Window* window = nullptr;
  SDL_Rect windowed{};  // the window's own place and size while it is a window (Renderer::WindowPlacement)
  bool ownFullScreen = false;  // full screen as a borderless window over the display (no window manager)
  SDL_Renderer* renderer = nullptr;
  SDL_Surface* target = nullptr;  // headless frame
  int outW = 540, outH = 960;     // renderer pixels
  int winW = 540, winH = 960;     // window points
  SDL_Rect viewport{0, 0, 540, 960};
  uint64_t frame = 0;
  long rasterPixels = 0;
  size_t textureBytes = 0;
  std::vector<Sprite::Impl*> sprites;
  std::vector<RotatedEntry> rotated;
  std::vector<uint64_t> prevRotations;  // shapes of last frame's rotated copies
  std::vector<uint64_t> prevShapes;     // shapes of all last frame's rotated copies
  std::vector<TurnEntry> turns;         // our rotations of this frame (and free slots)
  std::vector<uint32_t> stretchBuffer;  // a scaled copy stretched before it is rotated
  // What stretchBuffer holds: the texture's id (0: nothing), the part of it
  // (w == 0: all of it) and the size it was stretched to.
  struct Stretched {
    uint64_t id = 0;
    SDL_Rect src{};
    int w = 0, h = 0;
  } stretched;
  std::unordered_map<const TextLabel*, LabelEntry> labels;
  SDL_Texture* white = nullptr;
  // Fonts: one file, a regular and a (synthetic) bold face sharing its bytes.
  std::string fontPath;
  int fontIndex = 0;
  std::string fontData;
  TTF_Font* font = nullptr;
  TTF_Font* boldFont = nullptr;
  int fontPt = 0, boldPt = 0;
  float heightRatio = 1.2f;  // line height / point size
  // Per frame.
  View view;
  bool grey = false;
  std::vector<DrawItem> items;
  std::vector<std::pair<TextLabel*, Vector2>> measured;
  // Recorded copies of this frame and the last one drawn.
  std::vector<DrawCmd> cmds, prevCmds;
  uint64_t prevFrameKey = 0;
  bool recording = false;                  // textures freed now go when the frame is drawn
  std::vector<SDL_Texture*> deferredFree;
  uint64_t nextTextureId = 1;
  // Redraw only what changed (software drawing into a kept window picture).
  bool incremental = false;
  bool invalid = true;                     // the next frame is drawn whole
  std::vector<SDL_Rect> dirty;             // what the last frame changed
  bool dirtyAll = false;
  // Working space of a frame's redraw, kept so no frame allocates it again.
  struct {
    std::vector<std::pair<uint64_t, uint32_t>> now, before;  // copies' keys, sorted
    bool nowSorted = false;   // this frame's keys are in now
    bool beforeKept = false;  // before holds the keys of prevCmds
    std::vector<SDL_Rect> merged;
    std::vector<uint64_t> shapes;
    std::vector<SDL_Rect> backdropAreas;  // where the backdrop is composed again
  } scratch;
  // The frame's two bottom copies, an opaque picture under a scrolled one
  // (the sea and the light drifting over it), composed once and kept: a
  // region starts from a copy of it instead of drawing both, and only where
  // the scrolled one moved is it composed again (frame_redraw.cpp).
  struct Backdrop {
    SDL_Surface* surface = nullptr;  // the frame's size, the frame's format
    bool valid = false;
    uint64_t pictureKey = 0, layerKey = 0;
    int rows = 0;      // the scrolled copy's rows when last composed
    bool used = false;  // this frame's regions start from it
  } backdrop;
  SDL_Surface* drawInto = nullptr;  // when set, our own drawing goes here instead of the frame
};

State& S();

// ---- small helpers (texture_cache.cpp) ----------------------------------------

inline Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

inline uint32_t PackRgba(Color c) {
  return (uint32_t{ToByte(c.r)} << 24) | (uint32_t{ToByte(c.g)} << 16) | (uint32_t{ToByte(c.b)} << 8) | ToByte(c.a);
}

// The colour as the grey camera shows it (unchanged when not grey).
Color Shade(Color c);
SDL_Surface* ToArgb(SDL_Surface* surf);
// Grey copy of an ARGB8888 surface by luminance, alpha kept.
SDL_Surface* GreyCopy(SDL_Surface* src);
SDL_Texture* MakeTexture(SDL_Surface* surf);
void FreeTexture(SDL_Texture*& t);
const TexInfo* InfoOf(SDL_Texture* t);
// Frees the textures let go of while a frame was being recorded.
void FreeDeferred();
void FreeLabel(LabelEntry& e);
void DropAllTextures();
// Frees the least recently used textures (not used this frame) until the
// total fits the budget again.
void EnforceBudget();
TexRef WhiteTexture();
// Turns a rotated or flipped copy into a plain copy of a texture that holds
// exactly the pixels SDL's rotation makes for it, made once and kept while
// it is used. False (the copy unchanged) when no such texture can be made.
bool PreRotate(DrawCmd& c, uint64_t key);
bool HasRotated(uint64_t key);

// ---- copies drawn in software (soft_draw.cpp) -------------------------------------

// Draws an unscaled upright copy of a readable texture without a tint or
// fade within `clip` as SDL would (rows copied or blended). False (nothing
// drawn) for any other copy.
bool DrawUpright(const DrawCmd& c, const SDL_Rect& clip);
// The same for a tinted or faded copy of a picture with alpha, as SDL's
// generic blitter blends it. False (nothing drawn) for any other copy.
bool DrawTinted(const DrawCmd& c, const SDL_Rect& clip);

// A copy many times the frame's size (a sprite drawn far larger than the
// window): drawn only where it lands in the frame, never turned or
// stretched whole (frame_redraw.cpp).
bool FarLargerThanFrame(const DrawCmd& c);

// Whether the copy's rotation is ours to draw: software drawing, a readable
// ARGB texture, not a quarter turn, not far larger than the frame. Ours are the pixels SDL's smooth
// rotation makes (stretched first as SDL does when the copy is scaled).
bool OwnRotation(const DrawCmd& c);
// Whether our rotations may use AVX2 where the processor has it (they do
// unless told otherwise; SSE2 otherwise, with the same pixels).
void AllowAvx2(bool allowed);
// The frame pixels the rotated copy covers (SDL's box for it).
SDL_Rect RotatedBox(const DrawCmd& c);
// What a rotation's pixels depend on: texture, source, size, angle, flip.
uint64_t ShapeOf(const DrawCmd& c);
// Lets the kept backdrop go (the renderer closes).
void ForgetBackdrop();
// Our rotation of the copy for this frame, worked out once per shape: its
// index in State::turns, or -1 when the texture cannot be read.
int PrepareTurn(const DrawCmd& c, uint64_t shape);
// The frame pixels of the prepared rotation that are not clear.
SDL_Rect TurnBounds(const DrawCmd& c);
// The same pixels as boxes of rows between clear rows, added to `out`.
void TurnParts(const DrawCmd& c, std::vector<SDL_Rect>& out);
// Lets go of the rotations this frame did not draw.
void PruneTurns();
// Blends the rotated copy onto the frame within `clip` as SDL's blend does.
// False (nothing drawn) when the frame's picture cannot be reached.
bool DrawRotated(const DrawCmd& c, const SDL_Rect& clip);
// The same for a plain (not tinted or faded) unscaled rotation drawn only
// once: rotated straight onto the frame, nothing kept (the aim and what
// turns with it change every frame). False when it cannot be so drawn.
bool DrawRotatedOnce(const DrawCmd& c, const SDL_Rect& clip);

// The boxes of a texture (its own pixels) where it differs from itself one
// row up, the top row compared with the bottom one: outside them a vertical
// scroll changes nothing. Null when the texture cannot be read.
const std::vector<SDL_Rect>* VaryingBoxes(SDL_Texture* t);
// The picture our own drawing goes into now (the frame, or `drawInto`).
SDL_Surface* SoftFrame();
// Copies `area` of a picture of the frame's size and format onto the frame;
// false when it is not such a picture or the frame cannot be written.
bool CopyToFrame(const SDL_Surface* from, const SDL_Rect& area);
// Draws a scrolled copy (no tint or fade) within `clip`: outside the
// varying boxes from the one row all rows share there, inside them from the
// texture, with SDL's blend. False (nothing drawn) when its picture is not
// made so or cannot be read.
bool DrawScrolled(const DrawCmd& c, const SDL_Rect& clip);

// ---- sprites (sprite.cpp) -------------------------------------------------------

// The texture of a sprite for a draw of wantW × wantH pixels. With `exact`
// the texture has exactly that many pixels (a stretched picture is
// stretched once here, not on every draw).
TexRef SpriteTexture(Sprite::Impl& im, float wantW, float wantH, bool exact = false);

// ---- text (text.cpp) ------------------------------------------------------------

bool OpenFonts();
void CloseFonts();
void DrawText(TextLabel& label);
void PurgeLabels();

// ---- drawing (draw_list.cpp) ------------------------------------------------------

void Blit(const TexRef& t, const SDL_Rect* src, Vector2 centre, float w, float h, float angle, int flip, Color c);
// An upright copy of the whole texture repeating top to bottom, moved down
// `rows` whole rows (wrapping): one copy, so that moving it redraws only
// where its picture changes. The texture is the copy's size exactly (its
// rows are the frame's rows).
void BlitScrolled(const TexRef& t, Vector2 centre, float w, float h, int rows, Color c);
// The whole pixels an upright copy of w × h centred there covers.
SDL_Rect UprightRect(Vector2 centre, float w, float h);
int FlipFlags(bool h, bool v);
// Draws the loaded scenes into the renderer with the main camera: the whole
// frame, or with `incremental` only where it differs from the last frame
// (then s.dirty says where; empty when nothing changed).
void RenderScene(bool incremental = false);

// ---- drawing a recorded frame (frame_redraw.cpp) -----------------------------------

void DrawRecorded(bool incremental, Color background);

// ---- the view (camera.cpp) --------------------------------------------------------

// World placement of a graphic's object, flattened to 2D.
struct Placement {
  Vector2 pos;
  float rot;
  Vector2 scale;
};

View MakeView(const Camera* cam);
Vector2 WorldToPixel(const View& v, Vector2 w);
Placement Place(const Transform& t);
// A point given in the object's own (unscaled) units, in frame pixels.
Vector2 LocalToPixel(const Placement& pl, Vector2 local);

// ---- the window (window.cpp) ------------------------------------------------------

void ComputeViewport();
void UpdateSizes();

}  // namespace detail
}  // namespace engine
