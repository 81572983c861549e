// Textures and their budget: the one drawing state, making and freeing
// textures with a byte count, grey copies, and the least-recently-used
// eviction when the total passes the budget.
#include "engine/detail/render_state.h"
#include "engine/log.h"

namespace engine::detail {
namespace {

// A soft limit of 256 MiB, counted at four bytes a pixel: pictures used in the current frame may
// keep the total above it.
constexpr size_t kTextureBudgetBytes = size_t{256} << 20;
constexpr size_t kMaxRotated = 16;

// The weights add up to 1, so white stays white and a grey keeps its value.
float Luminance(float r, float g, float b) { return 0.3f * r + 0.59f * g + 0.11f * b; }

}  // namespace

State& S() {
  static State* s = new State();  // never destroyed: sprites may outlive static destruction
  return *s;
}

Color Shade(Color c) {
  if (!S().grey) return c;
  float l = Luminance(c.r, c.g, c.b);
  return {l, l, l, c.a};
}

// Takes over `surf`: it is either returned or freed, even when the conversion fails and the result
// is null. Callers must go on with the result alone.
SDL_Surface* ToArgb(SDL_Surface* surf) {
  if (!surf) return nullptr;
  if (surf->format->format == SDL_PIXELFORMAT_ARGB8888) return surf;
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surf);
  return conv;
}

// `src` must be ARGB8888, as its pixels are read as 32-bit words. The caller owns the copy.
SDL_Surface* GreyCopy(SDL_Surface* src) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, src->w, src->h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  for (int y = 0; y < src->h; ++y) {
    auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) + y * src->pitch);
    auto* o = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < src->w; ++x) {
      uint32_t p = in[x];
      uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      // Luminance's weights in thousandths, with 500 added to round: pure red gives (76500 + 500)
      // / 1000 = 77.
      uint32_t l = (r * 300 + g * 590 + b * 110 + 500) / 1000;
      o[x] = (p & 0xff000000u) | (l << 16) | (l << 8) | l;
    }
  }
  return out;
}

namespace {

// A format without an alpha mask is opaque by definition. One with alpha but in another layout is
// reported as not opaque without a scan, which merely forgoes the faster copy.
bool Opaque(SDL_Surface* surf) {
  if (!surf->format->Amask) return true;
  if (surf->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
  for (int y = 0; y < surf->h; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surf->pixels) + y * surf->pitch);
    for (int x = 0; x < surf->w; ++x)
      if ((row[x] >> 24) != 0xffu) return false;
  }
  return true;
}

// The TexInfo belongs to its texture, so the two go together.
void Destroy(SDL_Texture* t) {
  delete static_cast<TexInfo*>(SDL_GetTextureUserData(t));
  SDL_DestroyTexture(t);
}

}  // namespace

SDL_Texture* MakeTexture(SDL_Surface* surf) {
  State& s = S();
  if (!surf || !s.renderer) return nullptr;
  const bool opaque = Opaque(surf);
  // An opaque picture is kept without alpha, in the format of a window's
  // picture, so copying it is a copy of rows.
  // (The same pixels read without their alpha byte: no copy.)
  SDL_Surface* plain = opaque && surf->format->format == SDL_PIXELFORMAT_ARGB8888
                           ? SDL_CreateRGBSurfaceWithFormatFrom(surf->pixels, surf->w, surf->h, 32, surf->pitch,
                                                                SDL_PIXELFORMAT_RGB888)
                           : nullptr;
  // Drawing in software, a picture is kept readable (the same pixels, no
  // copy), so that its copies and rotations can be drawn by our own code.
  const bool readable = s.software && surf->format->format == SDL_PIXELFORMAT_ARGB8888;
  SDL_Texture* t = nullptr;
  if (readable) {
    const Uint32 format = plain ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
    t = SDL_CreateTexture(s.renderer, format, SDL_TEXTUREACCESS_STREAMING, surf->w, surf->h);
    // If the upload fails, the texture is dropped and the ordinary creation below takes over. It
    // has no TexInfo yet, so SDL's own call is enough.
    if (t && SDL_UpdateTexture(t, nullptr, surf->pixels, surf->pitch) != 0) {
      SDL_DestroyTexture(t);
      t = nullptr;
    }
  }
  if (!t) t = SDL_CreateTextureFromSurface(s.renderer, plain ? plain : surf);
  // `plain` borrows the pixels of `surf`, so freeing it leaves them in place.
  if (plain) SDL_FreeSurface(plain);
  if (!t) {
    Debug::LogError(std::string("Cannot create a texture: ") + SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  auto* info = new TexInfo;
  info->id = s.nextTextureId++;
  info->opaque = opaque;
  SDL_SetTextureUserData(t, info);
  // FreeTexture takes off the same width * height * 4, so the two formulas must stay alike. A 512
  // x 512 picture counts as 1 MiB.
  s.textureBytes += static_cast<size_t>(surf->w) * static_cast<size_t>(surf->h) * 4;
  return t;
}

// The bytes are given back at once, even when the texture itself has to wait, so EnforceBudget
// sees its progress during a recording. The caller's pointer is cleared, which makes a second call
// harmless.
void FreeTexture(SDL_Texture*& t) {
  if (!t) return;
  int w = 0, h = 0;
  SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  State& s = S();
  s.textureBytes = s.textureBytes > bytes ? s.textureBytes - bytes : 0;
  // A copy of it may be waiting in the frame being recorded.
  if (s.recording) {
    s.deferredFree.push_back(t);
  } else {
    Destroy(t);
  }
  t = nullptr;
}

const TexInfo* InfoOf(SDL_Texture* t) { return t ? static_cast<const TexInfo*>(SDL_GetTextureUserData(t)) : nullptr; }

// To be called once no recorded copy needs these textures any more. Their bytes were already
// subtracted in FreeTexture.
void FreeDeferred() {
  State& s = S();
  for (SDL_Texture* t : s.deferredFree) Destroy(t);
  s.deferredFree.clear();
}

// The entry's key and token are left alone, so the entry can be filled again, as RenderLabel does.
void FreeLabel(LabelEntry& e) {
  FreeTexture(e.tex);
  FreeTexture(e.grey);
  if (e.canvas) SDL_FreeSurface(e.canvas);
  e.canvas = nullptr;
}

void DropAllTextures() {
  State& s = S();
  for (Sprite::Impl* im : s.sprites) im->DropTextures();
  for (RotatedEntry& r : s.rotated) FreeTexture(r.tex);
  s.rotated.clear();
  s.turns.clear();
  for (auto& [label, e] : s.labels) FreeLabel(e);
  s.labels.clear();
}

// Each turn frees the picture unused for longest, until the total fits. Rotated pictures count
// towards the total but are not candidates; kMaxRotated limits them.
void EnforceBudget() {
  State& s = S();
  while (s.textureBytes > kTextureBudgetBytes) {
    Sprite::Impl* victim = nullptr;
    size_t victimIndex = 0;
    // Starting from the current frame with a strict comparison spares whatever was used in it.
    uint64_t oldest = s.frame;
    for (Sprite::Impl* im : s.sprites)
      for (size_t i = 0; i < im->entries.size(); ++i)
        if (im->entries[i].lastUsed < oldest) {
          oldest = im->entries[i].lastUsed;
          victim = im;
          victimIndex = i;
        }
    const TextLabel* labelVictim = nullptr;
    // `oldest` carries over from the sprites, so a label is chosen only if it is older still: with
    // a sprite last used in frame 90 and a label in frame 80, the label goes.
    for (auto& [label, e] : s.labels)
      if (e.lastUsed < oldest) {
        oldest = e.lastUsed;
        labelVictim = label;
      }
    if (labelVictim) {
      FreeLabel(s.labels[labelVictim]);
      s.labels.erase(labelVictim);
    } else if (victim) {
      auto& e = victim->entries[victimIndex];
      FreeTexture(e.tex);
      FreeTexture(e.grey);
      victim->entries.erase(victim->entries.begin() + static_cast<long>(victimIndex));
    } else {
      break;  // everything is in use this frame
    }
  }
}

// Asks without making a picture or refreshing its last use.
bool HasRotated(uint64_t key) {
  const auto& list = S().rotated;
  return std::any_of(list.begin(), list.end(), [key](const RotatedEntry& r) { return r.key == key; });
}

namespace {

// SDL's rotation into a clear texture with blending off leaves there exactly
// the rotated pixels it would blend onto the frame; the colour and alpha of
// the copy are applied when it is drawn, as SDL does.
SDL_Texture* SdlRotated(const DrawCmd& c, int side, int ox, int oy) {
  State& s = S();
  SDL_Texture* t = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, side, side);
  if (!t) return nullptr;
  // The target is put back afterwards, so this can run in the middle of other drawing.
  SDL_Texture* previous = SDL_GetRenderTarget(s.renderer);
  SDL_SetRenderTarget(s.renderer, t);
  SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 0);
  SDL_RenderClear(s.renderer);
  // The source is copied as it is, without blending or tint; its usual blend mode is restored
  // below.
  SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(c.tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(c.tex, 255);
  SDL_FRect at{static_cast<float>(ox), static_cast<float>(oy), c.dst.w, c.dst.h};
  SDL_RenderCopyExF(s.renderer, c.tex, c.wholeSrc ? nullptr : &c.src, &at, c.angle, nullptr,
                    static_cast<SDL_RendererFlip>(c.flip));
  SDL_SetRenderTarget(s.renderer, previous);
  SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  auto* info = new TexInfo;
  info->id = s.nextTextureId++;
  SDL_SetTextureUserData(t, info);
  s.textureBytes += static_cast<size_t>(side) * static_cast<size_t>(side) * 4;
  return t;
}

}  // namespace

// Replaces a rotated copy by a plain copy of a picture rotated beforehand. A hit compares nothing
// but `key`, so the key must cover whatever changes the rotated pixels. When the result is false,
// `c` is unchanged.
bool PreRotate(DrawCmd& c, uint64_t key) {
  State& s = S();
  if (!c.tex || !c.ex) return false;
  auto it = std::find_if(s.rotated.begin(), s.rotated.end(), [key](const RotatedEntry& r) { return r.key == key; });
  if (it == s.rotated.end()) {
    const int w = static_cast<int>(c.dst.w), h = static_cast<int>(c.dst.h);
    if (w <= 0 || h <= 0) return false;
    // The diagonal holds the picture at any angle, with 6 pixels to spare. For 30 x 40 that is 50
    // + 6 = 56, with offsets 13 and 8.
    const int side = static_cast<int>(std::ceil(std::sqrt(double(w) * w + double(h) * h))) + 6;
    if (side > 4096) return false;
    RotatedEntry e;
    e.key = key;
    e.ox = (side - w) / 2;
    e.oy = (side - h) / 2;
    e.tex = SdlRotated(c, side, e.ox, e.oy);
    if (!e.tex) return false;
    // Room is made only after the new picture exists, so a failure costs no older one.
    if (s.rotated.size() >= kMaxRotated) {
      auto lru = std::min_element(s.rotated.begin(), s.rotated.end(),
                                  [](const RotatedEntry& a, const RotatedEntry& b) { return a.lastUsed < b.lastUsed; });
      FreeTexture(lru->tex);
      s.rotated.erase(lru);
    }
    s.rotated.push_back(e);
    // push_back may move the list, so the iterator is taken anew.
    it = s.rotated.end() - 1;
  }
  it->lastUsed = s.frame;
  int side = 0;
  SDL_QueryTexture(it->tex, nullptr, nullptr, &side, nullptr);
  c.tex = it->tex;
  c.wholeSrc = true;
  c.ex = false;
  c.angle = 0.0;
  c.flip = 0;
  // Moving back by the offsets keeps the centre: a 30 wide picture at x 100 becomes 56 wide at 87,
  // and both centres are at 115.
  c.dst = {static_cast<float>(static_cast<int>(c.dst.x) - it->ox), static_cast<float>(static_cast<int>(c.dst.y) - it->oy),
           static_cast<float>(side), static_cast<float>(side)};
  c.exact = true;
  return true;
}

TexRef WhiteTexture() {
  State& s = S();
  // The size is stated, not queried, so it must match how `white` was made.
  return {s.white, 4, 4};
}

}  // namespace engine::detail
