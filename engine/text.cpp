// Text labels.
//
//   fonts            finding a font with Hangul through fontconfig; one
//                    regular and one bold face over the same bytes, resized
//                    per label
//   layout           UTF-8 stepping, wrapping a paragraph to a width
//   rendering        glyphs blended onto a canvas, outline baked in, one
//                    cached texture per label (and a grey copy)
//   the renderer's   OpenFonts / CloseFonts (start-up and shutdown),
//   side             DrawText (the label's key, cache check, placement),
//                    PurgeLabels (dead or long-hidden labels)
#include "engine/text.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstring>
#include <iterator>

#include "engine/detail/render_state.h"
#include "engine/file_in.h"
#include "engine/log.h"

namespace engine {
namespace detail {
namespace {

// Ceiling on the glyph size a label is rendered at; DrawText clamps to it before it builds the
// key.
constexpr int kMaxFontPixels = 512;

// Fontconfig answers a request with its nearest font, so the name has to be compared afterwards. A
// font can carry several family names; each index is tried until there are no more. Sizes are
// compared first so that std::equal cannot run past the end of `wanted`.
bool FamilyMatches(FcPattern* font, const std::string& wanted) {
  FcChar8* fam = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
    std::string f = reinterpret_cast<const char*>(fam);
    if (f.size() == wanted.size() &&
        std::equal(f.begin(), f.end(), wanted.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); }))
      return true;
  }
  return false;
}

// U+AC00 is the first Hangul syllable; having it stands for having the script. The character set
// belongs to the pattern and is not freed here.
bool HasHangul(FcPattern* font) {
  FcCharSet* cs = nullptr;
  return FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) == FcResultMatch && FcCharSetHasChar(cs, 0xAC00);
}

constexpr size_t kMaxFontBytes = size_t{64} << 20;

bool FindFontFile(std::string& path, int& index) {
  if (!FcInit()) return false;
  static const char* const kWanted[] = {"NanumGothic:bold", "NanumBarunGothic", "NanumSquareRound"};
  for (const char* want : kWanted) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(want));
    if (!pat) continue;
    // Both substitutions must come before FcFontMatch: they apply the user's configuration and
    // fill in the properties the short name leaves open.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!match) continue;
    // Cuts the style off the request: "NanumGothic:bold" is compared as "NanumGothic".
    std::string family(want, std::strcspn(want, ":"));
    FcChar8* file = nullptr;
    int idx = 0;
    bool ok = FamilyMatches(match, family) && HasHangul(match) &&
              FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
      // The file name lives inside the pattern, so it is copied before the pattern is destroyed
      // below.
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
      // The last four characters, in lower case, decide: "Foo.TTF" passes as ".ttf". The first
      // file that passes ends the search.
      std::string ext = f.size() > 4 ? f.substr(f.size() - 4) : "";
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
      // Says which face to open in a collection (.ttc); it stays 0 if the pattern has none.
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


// The face keeps reading from s.fontData while it is open, so those bytes must neither move nor be
// freed before TTF_CloseFont. The 1 hands the stream to SDL_ttf, which closes it.
TTF_Font* OpenFace(int pt) {
  State& s = S();
  SDL_RWops* rw = SDL_RWFromConstMem(s.fontData.data(), static_cast<int>(s.fontData.size()));
  return rw ? TTF_OpenFontIndexRW(rw, 1, pt, s.fontIndex) : nullptr;
}

// Turns a wanted line height into a point size through the ratio measured in OpenFonts: with a
// ratio of 1.25, 50 pixels ask for 40 points. The face is shared, so the size holds only until the
// next call for the same weight.
TTF_Font* FontFor(bool bold, int pixelHeight) {
  State& s = S();
  TTF_Font* f = bold ? s.boldFont : s.font;
  int& current = bold ? s.boldPt : s.fontPt;
  int pt = std::max(1, static_cast<int>(std::lround(pixelHeight / s.heightRatio)));
  // Setting a size throws away the face's cached glyphs, so it is done only on a change. `current`
  // is a reference, which is how the new size gets back into the state.
  if (pt != current) {
    TTF_SetFontSize(f, pt);
    current = pt;
  }
  return f;
}

// Turns a count of characters into a byte offset by stepping over continuation bytes (10xxxxxx).
// One character of "가a" is 3 bytes. A count beyond the end gives the string's size.
size_t Utf8Advance(const std::string& s, int chars) {
  size_t i = 0;
  while (i < s.size() && chars > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --chars;
  }
  return i;
}

// Wraps one paragraph into `out`, stopping once `out` holds `limit` lines.
void WrapParagraph(TTF_Font* f, const std::string& para, int wrapPx, size_t limit, std::vector<std::string>& out) {
  if (wrapPx <= 0 || para.empty()) {
    out.push_back(para);
    return;
  }
  std::string rest = para;
  while (!rest.empty() && out.size() < limit) {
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
    size_t cut = rest.rfind(' ', fit);
    size_t next;
    if (cut != std::string::npos && cut > 0) {
      next = cut + 1;
    } else {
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

// The text as one line (breaks as spaces), cut after the last character that
// ends within `widthPx`.
std::string ClipToWidth(TTF_Font* f, const std::string& text, int widthPx) {
  std::string line = text;
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  int extent = 0, count = 0;
  if (line.empty() || TTF_MeasureUTF8(f, line.c_str(), widthPx, &extent, &count) != 0) return line;
  line.resize(Utf8Advance(line, count));
  return line;
}

// Straight-alpha "over" of an ARGB8888 glyph surface onto the canvas.
void BlitOver(SDL_Surface* src, SDL_Surface* dst, int dx, int dy, float alphaScale) {
  // The caller may pass on a failed text rendering unchecked; nothing is drawn then.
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
      // Skipping clear pixels also keeps `oa` above zero for the division below.
      if (sa <= 0.f) continue;
      uint32_t q = out[tx];
      float da = ((q >> 24) & 0xff) / 255.f;
      // Colours are weighted by their alpha and divided by the result's, because the canvas holds
      // straight alpha. A half-covered pixel over a half-covered one gives 0.5 + 0.5 * 0.5 = 0.75,
      // and the new colour counts for 0.5 / 0.75, two thirds.
      float oa = sa + da * (1.f - sa);
      auto mix = [&](int shift) {
        float sc = ((p >> shift) & 0xff) / 255.f, dc = ((q >> shift) & 0xff) / 255.f;
        return static_cast<uint32_t>(ToByte((sc * sa + dc * da * (1.f - sa)) / oa)) << shift;
      };
      out[tx] = (static_cast<uint32_t>(ToByte(oa)) << 24) | mix(16) | mix(8) | mix(0);
    }
  }
  SDL_UnlockSurface(s);
  // Frees only the converted copy; `src` stays the caller's.
  if (s != src) SDL_FreeSurface(s);
}

// Lays the label out line by line (explicit breaks, then wrapping) and renders
// it: white glyphs when plain (tinted at draw time), baked colours when outlined.
bool RenderLabel(const LabelKey& key, Color fill, Color outline, LabelEntry& e) {
  TTF_Font* f = FontFor(key.bold, key.pixelSize);
  std::vector<std::string> lines;
  if (key.clip) {
    lines.push_back(ClipToWidth(f, key.text, key.wrapPx));
  }
  // One line past the cap tells that something was cut; no more is laid out.
  const size_t limit = key.maxLines > 0 ? static_cast<size_t>(key.maxLines) + 1 : std::string::npos;
  size_t start = 0;
  while (!key.clip && lines.size() < limit) {
    size_t nl = key.text.find('\n', start);
    std::string para = key.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!para.empty() && para.back() == '\r') para.pop_back();
    WrapParagraph(f, para, key.wrapPx, limit, lines);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (key.maxLines > 0 && lines.size() > static_cast<size_t>(key.maxLines)) {
    lines.resize(static_cast<size_t>(key.maxLines));
    // The last line shown says that it goes on, within the wrap width.
    std::string& last = lines.back();
    auto fits = [&](const std::string& s) {
      int w = 0;
      return key.wrapPx <= 0 || (TTF_SizeUTF8(f, s.c_str(), &w, nullptr) == 0 && w <= key.wrapPx);
    };
    while (!last.empty() && !fits(last + "…")) {
      // One whole character off the end: its continuation bytes, then its first.
      while (!last.empty() && (static_cast<unsigned char>(last.back()) & 0xC0) == 0x80) last.pop_back();
      if (!last.empty()) last.pop_back();
    }
    last += "…";
  }
  int o = key.outlinePx;
  int lineSkip = TTF_FontLineSkip(f), height = TTF_FontHeight(f);
  std::vector<int> widths(lines.size(), 0);
  int textW = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty()) TTF_SizeUTF8(f, lines[i].c_str(), &widths[i], nullptr);
    textW = std::max(textW, widths[i]);
  }
  int textH = static_cast<int>(lines.size() - 1) * lineSkip + height;
  SDL_Surface* canvas =
      SDL_CreateRGBSurfaceWithFormat(0, std::max(1, textW + 2 * o), std::max(1, textH + 2 * o), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!canvas) return false;
  SDL_FillRect(canvas, nullptr, 0);
  SDL_Color fillColor = o > 0 ? SDL_Color{ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), 255} : SDL_Color{255, 255, 255, 255};
  SDL_Color outlineColor{ToByte(outline.r), ToByte(outline.g), ToByte(outline.b), 255};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    int x = o;
    if (key.align == TextAlign::Center) x += (textW - widths[i]) / 2;
    if (key.align == TextAlign::Right) x += textW - widths[i];
    int y = o + static_cast<int>(i) * lineSkip;
    if (o > 0) {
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
  FreeLabel(e);
  e.canvas = canvas;
  e.tex = MakeTexture(canvas);
  e.textW = textW;
  e.textH = textH;
  e.key = key;
  return e.tex != nullptr;
}

}  // namespace

// Faces are closed before their bytes are cleared and before SDL_ttf stops. SDL_ttf is stopped
// only if OpenFonts started it. A second call finds null pointers and does nothing; OpenFonts also
// calls this to undo a half-finished opening.
void CloseFonts() {
  State& s = S();
  if (s.font) TTF_CloseFont(s.font);
  if (s.boldFont) TTF_CloseFont(s.boldFont);
  s.font = s.boldFont = nullptr;
  s.fontPt = s.boldPt = 0;
  s.fontData.clear();
  if (s.ownsTtf) TTF_Quit();
  s.ownsTtf = false;
}

bool OpenFonts() {
  State& s = S();
  std::string path;
  int index = 0;
  if (!FindFontFile(path, index)) {
    Debug::LogError("No font with Korean glyphs found (install fonts-nanum)");
    return false;
  }
  // Read in large pieces: a Korean font is megabytes, and byte by byte that
  // is most of a headless start-up. A collection of every CJK face is tens
  // of megabytes, more than a data file may be.
  FileRead read = ReadFileBounded(path, {.maxBytes = kMaxFontBytes});
  if (!read.bytes || read.bytes->empty()) {
    Debug::LogError("Cannot read font file: " + path + (read.bytes ? std::string() : ": " + read.why));
    return false;
  }
  std::string data = std::move(*read.bytes);
  if (!TTF_WasInit()) {
    if (TTF_Init() != 0) {
      Debug::LogError(std::string("Cannot start SDL_ttf: ") + TTF_GetError());
      return false;
    }
    s.ownsTtf = true;
  }
  s.fontData = std::move(data);
  s.fontIndex = index;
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
  s.heightRatio = std::max(0.5f, TTF_FontHeight(s.font) / 100.f);
  s.fontPath = path;
  static bool logged = false;
  if (!logged) {
    Debug::Log("Font: " + path);
    logged = true;
  }
  return true;
}

void DrawText(TextLabel& label) {
  State& s = S();
  if (label.text.empty()) {
    s.measured.emplace_back(&label, Vector2{});
    return;
  }
  Placement pl = Place(label.transform());
  float sx = std::fabs(pl.scale.x), sy = std::fabs(pl.scale.y);
  if (sy < 1e-6f || sx < 1e-6f || label.fontSize <= 0.f || !s.font) return;
  float pxPerUnit = s.view.ppu * sy;  // font pixels per unit of the label's own space
  int pixelSize = std::min(kMaxFontPixels, static_cast<int>(std::lround(label.fontSize * pxPerUnit)));
  if (pixelSize < 2) return;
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
  if (label.maxWidth > 0.f) {
    key.wrapPx = std::max(1, static_cast<int>(std::lround(label.maxWidth * fontPxPerUnit)));
    key.clip = label.clip;
  }
  key.maxLines = std::max(0, label.maxLines);
  key.align = label.alignment;

  LabelEntry& e = s.labels[&label];
  if (e.alive != label.AliveToken()) {  // a new label at a dead one's address
    FreeLabel(e);
    e = LabelEntry{};
    e.alive = label.AliveToken();
  }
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
  Color tint = key.outlinePx > 0 ? Color{1.f, 1.f, 1.f, label.color.a} : label.color;
  float scaleToScreen = pxPerUnit / fontPxPerUnit;
  float w = t.w * scaleToScreen * sx / sy, h = t.h * scaleToScreen;
  // Upright text is copied at exactly the size it was rendered (within half
  // a pixel of the asked size): a plain copy, not a stretch.
  if (pl.rot == 0.f && sx == sy) {
    w = static_cast<float>(t.w);
    h = static_cast<float>(t.h);
  }
  float blockW = e.textW / fontPxPerUnit;
  Vector2 local{};
  if (label.alignment == TextAlign::Left) local.x = blockW * 0.5f;
  if (label.alignment == TextAlign::Right) local.x = -blockW * 0.5f;
  Blit(t, nullptr, LocalToPixel(pl, local), w, h, -pl.rot, FlipFlags(pl.scale.x < 0.f, pl.scale.y < 0.f), tint);
}

// A label is judged by its token, without following the map's pointer to it, since the label may
// be gone. A label purged for being hidden is simply rendered again when it is next drawn.
void PurgeLabels() {
  State& s = S();
  for (auto it = s.labels.begin(); it != s.labels.end();) {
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

}  // namespace detail

// DrawText does not write this field; it queues sizes in the state's `measured` list.
Vector2 TextLabel::MeasuredSize() const { return measured_; }

}  // namespace engine
