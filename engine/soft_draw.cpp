// Copies drawn in software straight into the frame's picture, without SDL's
// temporary surfaces and command queue, with exactly SDL's pixels:
//
//   rotations  the same smooth rotation SDL's software renderer makes
//              (bilinear in 16.16 fixed point, placed as SDL places it, a
//              scaled copy stretched first as SDL does), worked out once per
//              shape and frame and only inside the source, then blended
//              where it is not clear; tinted or faded ones by SDL's blitter
//   upright    plain copies of readable textures: rows copied (opaque) or
//              blended with SDL's own arithmetic
//
// A copy drawn this way and one kept as a texture (or drawn by SDL) look the
// same.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SOFT_DRAW_AVX2 1  // an AVX2 rotation too, used where the processor has it
#endif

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

#if defined(__SSE2__)
// (d × w) >> 16 in each 16-bit lane, d signed (-255..255), w taken as
// 0..65535, rounded down as the shift of a negative product is.
inline __m128i MulShift16(__m128i d, __m128i w) {
  return _mm_sub_epi16(_mm_mulhi_epu16(d, w), _mm_and_si128(_mm_srai_epi16(d, 15), w));
}

// SDL's bilinear mix of the four texels (row above in a, row below in b:
// two pixels each), all four channels at once.
inline uint32_t Mix(uint64_t a, uint64_t b, int ex, int ey, bool flipX, bool flipY) {
  const __m128i zero = _mm_setzero_si128();
  __m128i u =
      _mm_unpacklo_epi32(_mm_cvtsi64_si128(static_cast<long long>(a)), _mm_cvtsi64_si128(static_cast<long long>(b)));
  __m128i left = _mm_unpacklo_epi8(u, zero), right = _mm_unpackhi_epi8(u, zero);  // [c00|c10], [c01|c11]
  if (flipX) std::swap(left, right);
  if (flipY) left = _mm_shuffle_epi32(left, 0x4e), right = _mm_shuffle_epi32(right, 0x4e);
  __m128i t = _mm_add_epi16(left, MulShift16(_mm_sub_epi16(right, left), _mm_set1_epi16(static_cast<short>(ex))));
  __m128i below = _mm_srli_si128(t, 8);
  __m128i r = _mm_add_epi16(t, MulShift16(_mm_sub_epi16(below, t), _mm_set1_epi16(static_cast<short>(ey))));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}

// SDL's blend of a pixel with alpha a (1..254) over d, each channel (alpha
// too, as if its source were 255): (s × a >> 8) + (d × (255 - a) >> 8).
inline uint32_t Over(uint32_t p, uint32_t d, uint32_t a) {
  const __m128i zero = _mm_setzero_si128();
  __m128i s16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p | 0xff000000u)), zero);
  __m128i d16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(d)), zero);
  __m128i r = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, _mm_set1_epi16(static_cast<short>(a))), 8),
                            _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_set1_epi16(static_cast<short>(255 - a))), 8));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}
#else
inline uint32_t Channel(uint32_t c00, uint32_t c01, uint32_t c10, uint32_t c11, int shift, int ex, int ey) {
  const int a00 = (c00 >> shift) & 0xff, a01 = (c01 >> shift) & 0xff;
  const int a10 = (c10 >> shift) & 0xff, a11 = (c11 >> shift) & 0xff;
  const int t1 = ((((a01 - a00) * ex) >> 16) + a00) & 0xff;
  const int t2 = ((((a11 - a10) * ex) >> 16) + a10) & 0xff;
  return static_cast<uint32_t>(static_cast<uint8_t>((((t2 - t1) * ey) >> 16) + t1)) << shift;
}

inline uint32_t Mix(uint64_t a, uint64_t b, int ex, int ey, bool flipX, bool flipY) {
  uint32_t c00 = static_cast<uint32_t>(a), c01 = static_cast<uint32_t>(a >> 32);
  uint32_t c10 = static_cast<uint32_t>(b), c11 = static_cast<uint32_t>(b >> 32);
  if (flipX) std::swap(c00, c01), std::swap(c10, c11);
  if (flipY) std::swap(c00, c10), std::swap(c01, c11);
  return Channel(c00, c01, c10, c11, 0, ex, ey) | Channel(c00, c01, c10, c11, 8, ex, ey) |
         Channel(c00, c01, c10, c11, 16, ex, ey) | Channel(c00, c01, c10, c11, 24, ex, ey);
}

inline uint32_t Over(uint32_t p, uint32_t d, uint32_t a) {
  p |= 0xff000000u;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= ((((p >> shift) & 0xff) * a >> 8) + (((d >> shift) & 0xff) * (255 - a) >> 8)) << shift;
  return out;
}
#endif

#if defined(__SSE2__)
// Four pixels p blended onto the four at out as SDL blends a picture without
// colour or alpha changes: clear ones leave it, opaque ones replace it, the
// others as Over does them.
inline void Blend4(__m128i p, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_srli_epi32(p, 24);
  const __m128i clear = _mm_cmpeq_epi32(a, zero), opaque = _mm_cmpeq_epi32(a, _mm_set1_epi32(255));
  const int clearMask = _mm_movemask_epi8(clear), opaqueMask = _mm_movemask_epi8(opaque);
  if (clearMask == 0xffff) return;
  if (opaqueMask == 0xffff) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), p);
    return;
  }
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  const __m128i s = _mm_or_si128(p, _mm_set1_epi32(static_cast<int>(0xff000000u)));
  const __m128i aa = _mm_or_si128(a, _mm_slli_epi32(a, 16));  // a in both 16-bit halves
  const __m128i aLo = _mm_unpacklo_epi32(aa, aa), aHi = _mm_unpackhi_epi32(aa, aa);
  auto half = [&](__m128i s16, __m128i d16, __m128i a16) {
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, a16), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(k255, a16)), 8));
  };
  __m128i r = _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), aLo),
                               half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), aHi));
  r = _mm_or_si128(_mm_and_si128(opaque, p), _mm_andnot_si128(opaque, r));
  r = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
}
#endif

// A row of pixels blended onto the frame's as SDL blends a picture without
// colour or alpha changes: clear ones leave it, opaque ones replace it.
inline void BlendRow(const uint32_t* in, uint32_t* out, int n) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= n; x += 4) Blend4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), out + x);
#endif
  for (; x < n; ++x) {
    const uint32_t p = in[x], a = p >> 24;
    if (a == 255) {
      out[x] = p;
    } else if (a != 0) {
      out[x] = Over(p, out[x], a);
    }
  }
}

// The x ≥ 0 for which lo ≤ v0 + x × step < hi, as [first, end).
void Span(int64_t v0, int64_t step, int64_t lo, int64_t hi, int64_t& first, int64_t& end) {
  auto floorDiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  if (step == 0) {
    first = 0;
    end = (v0 >= lo && v0 < hi) ? INT32_MAX : 0;
  } else if (step > 0) {
    first = -floorDiv(v0 - lo, step);  // ceil((lo - v0) / step)
    end = -floorDiv(v0 - hi, step);
  } else {
    first = floorDiv(v0 - hi, -step) + 1;
    end = floorDiv(v0 - lo, -step) + 1;
  }
  first = std::max<int64_t>(first, 0);
}

#if defined(__SSE2__)
// floor(d × w / 65536) in each 16-bit lane: the (d × w) >> 16 of SDL's mix,
// for d signed (-255..255) and a weight w of 0..65535, wNeg all ones in the
// lanes where w ≥ 32768. The signed high product reads such a w as
// w - 65536 and so comes out d too small: d is added back there.
inline __m128i MulShiftW(__m128i d, __m128i w, __m128i wNeg) {
  return _mm_add_epi16(_mm_mulhi_epi16(d, w), _mm_and_si128(d, wNeg));
}

// The two texels side by side at a0 and at a1 (one row of two output
// pixels' squares), as [a0[0], a1[0], a0[1], a1[1]].
inline __m128i Pairs(const uint32_t* a0, const uint32_t* a1) {
  const __m128i v = _mm_castps_si128(_mm_loadh_pi(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a0))), reinterpret_cast<const __m64*>(a1)));
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
}

// SDL's mix for two output pixels at once from their texels' rows (as Pairs
// gives them): 16-bit channels, pixel 0 in the low half. Per channel, as
// SDL does it:
//   t1 = (((c01 - c00) × ex) >> 16) + c00, t2 the same on the row below,
//   p = (((t2 - t1) × ey) >> 16) + t1.
// SDL masks t1 and t2 with 0xff and stores p in a byte; each lies between
// the two values it mixes (the shifts round down, the weights are below
// 1), so neither changes anything and the lanes need no masking.
inline __m128i Mix2(__m128i above, __m128i below, bool flipX, __m128i ex, __m128i exNeg, __m128i ey, __m128i eyNeg) {
  const __m128i zero = _mm_setzero_si128();
  auto row = [&](__m128i pairs) {
    __m128i c0 = _mm_unpacklo_epi8(pairs, zero), c1 = _mm_unpackhi_epi8(pairs, zero);
    if (flipX) std::swap(c0, c1);  // (SDL swaps the texels it read, not the weight)
    return _mm_add_epi16(c0, MulShiftW(_mm_sub_epi16(c1, c0), ex, exNeg));
  };
  const __m128i t1 = row(above), t2 = row(below);
  return _mm_add_epi16(t1, MulShiftW(_mm_sub_epi16(t2, t1), ey, eyNeg));
}

// The weights of four pixels from their steps (32-bit lanes): each step's
// fraction (its low 16 bits, sdx & 0xffff) in four 16-bit lanes, pixels 0
// and 1 in w01, 2 and 3 in w23.
inline void Weights(__m128i steps, __m128i& w01, __m128i& w23) {
  const __m128i lo = _mm_shufflelo_epi16(steps, _MM_SHUFFLE(2, 2, 0, 0));
  const __m128i w = _mm_shufflehi_epi16(lo, _MM_SHUFFLE(2, 2, 0, 0));  // w0 w0 w1 w1 w2 w2 w3 w3
  w01 = _mm_unpacklo_epi32(w, w);
  w23 = _mm_unpackhi_epi32(w, w);
}

// Rotate's pixels of one row from x, four at a time, while four are left
// before end; sdx and sdy move on with x. Returns the first pixel not done.
template <bool kBlend>
int Rotate4(const Turn& t, const Source& src, uint32_t* o, int x, int end, int& sdx, int& sdy) {
  // (Texel indices go through 16-bit lanes below.)
  if (end - x < 4 || src.pitch > INT16_MAX) return x;
  // The four pixels' steps, lane by lane as sdx and sdy go.
  __m128i sx = _mm_add_epi32(_mm_set1_epi32(sdx), _mm_set_epi32(3 * t.icos, 2 * t.icos, t.icos, 0));
  __m128i sy = _mm_add_epi32(_mm_set1_epi32(sdy), _mm_set_epi32(3 * t.isin, 2 * t.isin, t.isin, 0));
  const __m128i sxStep = _mm_set1_epi32(4 * t.icos), syStep = _mm_set1_epi32(4 * t.isin);
  const __m128i lastX = _mm_set1_epi32(src.w - 1), lastY = _mm_set1_epi32(src.h - 1);
  // dx + dy × pitch in one step: (dx, dy) as two 16-bit lanes times (1, pitch).
  const __m128i toIndex = _mm_set1_epi32(1 | src.pitch << 16);
  // The texel pair above each pixel's square and the pair below it (the
  // rows swapped when flipped, as SDL swaps them).
  const uint32_t* above = src.pixels + (t.flipY ? src.pitch : 0);
  const uint32_t* below = src.pixels + (t.flipY ? 0 : src.pitch);
  const __m128i zero = _mm_setzero_si128(), alphas = _mm_set1_epi32(static_cast<int>(0xff000000u));
  for (; x + 4 <= end; x += 4, sx = _mm_add_epi32(sx, sxStep), sy = _mm_add_epi32(sy, syStep)) {
    __m128i dx = _mm_srai_epi32(sx, 16), dy = _mm_srai_epi32(sy, 16);
    if (t.flipX) dx = _mm_sub_epi32(lastX, dx);
    if (t.flipY) dy = _mm_sub_epi32(lastY, dy);
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_madd_epi16(_mm_or_si128(dx, _mm_slli_epi32(dy, 16)), toIndex));
    const __m128i above01 = Pairs(above + at[0], above + at[1]), below01 = Pairs(below + at[0], below + at[1]);
    const __m128i above23 = Pairs(above + at[2], above + at[3]), below23 = Pairs(below + at[2], below + at[3]);
    if (kBlend) {
      // All sixteen texels clear: so are the four pixels, and the frame
      // keeps its own (the clear corners around a round picture).
      const __m128i any = _mm_or_si128(_mm_or_si128(above01, below01), _mm_or_si128(above23, below23));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alphas), zero)) == 0xffff) continue;
    }
    __m128i ex01, ex23, ey01, ey23;
    Weights(sx, ex01, ex23);
    Weights(sy, ey01, ey23);
    const __m128i p01 = Mix2(above01, below01, t.flipX, ex01, _mm_srai_epi16(ex01, 15), ey01, _mm_srai_epi16(ey01, 15));
    const __m128i p23 = Mix2(above23, below23, t.flipX, ex23, _mm_srai_epi16(ex23, 15), ey23, _mm_srai_epi16(ey23, 15));
    const __m128i p = _mm_packus_epi16(p01, p23);
    if (kBlend) {
      Blend4(p, o + x);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), p);
    }
  }
  sdx = _mm_cvtsi128_si32(sx);
  sdy = _mm_cvtsi128_si32(sy);
  return x;
}
#endif

#if defined(SOFT_DRAW_AVX2)
// The same with AVX2, eight pixels a step: each 256-bit register holds the
// channels of four pixels where SSE2's holds two, and the arithmetic is the
// same lane for lane (every step below works within 128-bit halves).
#define SOFT_DRAW_TARGET __attribute__((target("avx2")))

SOFT_DRAW_TARGET inline __m256i MulShiftW8(__m256i d, __m256i w, __m256i wNeg) {
  return _mm256_add_epi16(_mm256_mulhi_epi16(d, w), _mm256_and_si256(d, wNeg));
}

// Pairs for four pixels: i and j in the low half, k and l in the high.
SOFT_DRAW_TARGET inline __m256i Pairs4(const uint32_t* row, const int32_t* at, int i, int j, int k, int l) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Pairs(row + at[i], row + at[j])),
                                 Pairs(row + at[k], row + at[l]), 1);
}

SOFT_DRAW_TARGET inline __m256i MixRow8(__m256i pairs, bool flipX, __m256i ex, __m256i exNeg) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i c0 = _mm256_unpacklo_epi8(pairs, zero), c1 = _mm256_unpackhi_epi8(pairs, zero);
  if (flipX) std::swap(c0, c1);
  return _mm256_add_epi16(c0, MulShiftW8(_mm256_sub_epi16(c1, c0), ex, exNeg));
}

// Mix2 for four pixels.
SOFT_DRAW_TARGET inline __m256i Mix4(__m256i above, __m256i below, bool flipX, __m256i ex, __m256i ey) {
  const __m256i exNeg = _mm256_srai_epi16(ex, 15), eyNeg = _mm256_srai_epi16(ey, 15);
  const __m256i t1 = MixRow8(above, flipX, ex, exNeg), t2 = MixRow8(below, flipX, ex, exNeg);
  return _mm256_add_epi16(t1, MulShiftW8(_mm256_sub_epi16(t2, t1), ey, eyNeg));
}

// Blend4 for eight pixels.
SOFT_DRAW_TARGET inline void Blend8(__m256i p, uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_srli_epi32(p, 24);
  const __m256i clear = _mm256_cmpeq_epi32(a, zero), opaque = _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255));
  if (_mm256_movemask_epi8(clear) == -1) return;
  if (_mm256_movemask_epi8(opaque) == -1) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), p);
    return;
  }
  const __m256i k255 = _mm256_set1_epi16(255);
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
  const __m256i s = _mm256_or_si256(p, _mm256_set1_epi32(static_cast<int>(0xff000000u)));
  const __m256i aa = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  const __m256i aLo = _mm256_unpacklo_epi32(aa, aa), aHi = _mm256_unpackhi_epi32(aa, aa);
  const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
  const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
  const __m256i rLo = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sLo, aLo), 8),
                                       _mm256_srli_epi16(_mm256_mullo_epi16(dLo, _mm256_sub_epi16(k255, aLo)), 8));
  const __m256i rHi = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sHi, aHi), 8),
                                       _mm256_srli_epi16(_mm256_mullo_epi16(dHi, _mm256_sub_epi16(k255, aHi)), 8));
  __m256i r = _mm256_packus_epi16(rLo, rHi);
  r = _mm256_blendv_epi8(r, p, opaque);
  r = _mm256_blendv_epi8(r, d, clear);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), r);
}

// Rotate4's walk eight pixels a step (with the same steps, indices and
// weights, in eight lanes).
template <bool kBlend>
SOFT_DRAW_TARGET int Rotate8(const Turn& t, const Source& src, uint32_t* o, int x, int end, int& sdx, int& sdy) {
  if (end - x < 8 || src.pitch > INT16_MAX) return x;
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  __m256i sx = _mm256_add_epi32(_mm256_set1_epi32(sdx), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(t.icos)));
  __m256i sy = _mm256_add_epi32(_mm256_set1_epi32(sdy), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(t.isin)));
  const __m256i sxStep = _mm256_set1_epi32(8 * t.icos), syStep = _mm256_set1_epi32(8 * t.isin);
  const __m256i lastX = _mm256_set1_epi32(src.w - 1), lastY = _mm256_set1_epi32(src.h - 1);
  const __m256i toIndex = _mm256_set1_epi32(1 | src.pitch << 16);
  const uint32_t* above = src.pixels + (t.flipY ? src.pitch : 0);
  const uint32_t* below = src.pixels + (t.flipY ? 0 : src.pitch);
  const __m256i zero = _mm256_setzero_si256(), alphas = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  for (; x + 8 <= end; x += 8, sx = _mm256_add_epi32(sx, sxStep), sy = _mm256_add_epi32(sy, syStep)) {
    __m256i dx = _mm256_srai_epi32(sx, 16), dy = _mm256_srai_epi32(sy, 16);
    if (t.flipX) dx = _mm256_sub_epi32(lastX, dx);
    if (t.flipY) dy = _mm256_sub_epi32(lastY, dy);
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                       _mm256_madd_epi16(_mm256_or_si256(dx, _mm256_slli_epi32(dy, 16)), toIndex));
    // In-half unpacking pairs pixels 0, 1 with 4, 5 and 2, 3 with 6, 7:
    // the texels are gathered to match, and packing puts them in order.
    const __m256i aboveA = Pairs4(above, at, 0, 1, 4, 5), belowA = Pairs4(below, at, 0, 1, 4, 5);
    const __m256i aboveB = Pairs4(above, at, 2, 3, 6, 7), belowB = Pairs4(below, at, 2, 3, 6, 7);
    if (kBlend) {
      const __m256i any = _mm256_or_si256(_mm256_or_si256(aboveA, belowA), _mm256_or_si256(aboveB, belowB));
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(any, alphas), zero)) == -1) continue;
    }
    // The weights as Weights makes them, in each half: [w0 w1 | w4 w5] in A, [w2 w3 | w6 w7] in B.
    const __m256i wx = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sx, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    const __m256i wy = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sy, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    const __m256i pA = Mix4(aboveA, belowA, t.flipX, _mm256_unpacklo_epi32(wx, wx), _mm256_unpacklo_epi32(wy, wy));
    const __m256i pB = Mix4(aboveB, belowB, t.flipX, _mm256_unpackhi_epi32(wx, wx), _mm256_unpackhi_epi32(wy, wy));
    const __m256i p = _mm256_packus_epi16(pA, pB);
    if (kBlend) {
      Blend8(p, o + x);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x), p);
    }
  }
  sdx = _mm_cvtsi128_si32(_mm256_castsi256_si128(sx));
  sdy = _mm_cvtsi128_si32(_mm256_castsi256_si128(sy));
  return x;
}

bool avx2Allowed = true;  // (AllowAvx2)

// Whether the processor has AVX2 (asked once) and it is allowed.
bool UseAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has && avx2Allowed;
}
#endif

// The rotated pixels of `area` (frame pixels, inside the turn's box): into
// out (area.w wide, pitch in pixels) as they are, or with kBlend blended
// onto the frame's pixels there as SDL blends a picture without colour or
// alpha changes.
template <bool kBlend>
void Rotate(const Turn& t, const Source& src, const SDL_Rect& area, uint32_t* out, int pitch) {
  const int cx = static_cast<int>(t.centreX * 65536.0), cy = static_cast<int>(t.centreY * 65536.0);
  const int fpHalf = 1 << 15;
  const int sw = src.w - 1, sh = src.h - 1;
  const int skip = area.x - (t.fx + t.box.x);
  // The steps that land inside the source (flipped, one texel further in).
  const int64_t loX = t.flipX ? 65536 : 0, loY = t.flipY ? 65536 : 0;
  const int64_t hiX = loX + (int64_t{sw} << 16), hiY = loY + (int64_t{sh} << 16);
  for (int row = 0; row < area.h; ++row) {
    const int y = area.y + row - (t.fy + t.box.y);
    const double srcX = static_cast<double>(t.box.x) + 0 + 0.5 - t.centreX;
    const double srcY = static_cast<double>(t.box.y) + y + 0.5 - t.centreY;
    int sdx = static_cast<int>((t.icos * srcX - t.isin * srcY) + cx - fpHalf) + skip * t.icos;
    int sdy = static_cast<int>((t.isin * srcX + t.icos * srcY) + cy - fpHalf) + skip * t.isin;
    uint32_t* o = out + static_cast<ptrdiff_t>(row) * pitch;
    int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    Span(sdx, t.icos, loX, hiX, x0, x1);
    Span(sdy, t.isin, loY, hiY, y0, y1);
    const int first = static_cast<int>(std::min<int64_t>(std::max(x0, y0), area.w));
    const int end = static_cast<int>(std::clamp<int64_t>(std::min(x1, y1), first, area.w));
    if (!kBlend) {
      std::fill(o, o + first, 0u);
      std::fill(o + end, o + area.w, 0u);
    }
    sdx += first * t.icos;
    sdy += first * t.isin;
    int x = first;
#if defined(SOFT_DRAW_AVX2)
    if (UseAvx2()) x = Rotate8<kBlend>(t, src, o, x, end, sdx, sdy);
#endif
#if defined(__SSE2__)
    x = Rotate4<kBlend>(t, src, o, x, end, sdx, sdy);
#endif
    // The rest (the last few of the row) one at a time.
    for (; x < end; ++x, sdx += t.icos, sdy += t.isin) {
      int dx = sdx >> 16, dy = sdy >> 16;
      if (t.flipX) dx = sw - dx;
      if (t.flipY) dy = sh - dy;
      if (dx < 0 || dy < 0 || dx >= sw || dy >= sh) {  // (never, by the span)
        if (!kBlend) o[x] = 0;
        continue;
      }
      const uint32_t* sp = src.pixels + static_cast<ptrdiff_t>(dy) * src.pitch + dx;
      uint64_t above = 0, below = 0;
      std::memcpy(&above, sp, 8);
      std::memcpy(&below, sp + src.pitch, 8);
      // The same texel all round (clear, or a flat colour): that texel.
      const bool flat = above == below && static_cast<uint32_t>(above) == static_cast<uint32_t>(above >> 32);
      const uint32_t p = flat ? static_cast<uint32_t>(above) : Mix(above, below, sdx & 0xffff, sdy & 0xffff, t.flipX, t.flipY);
      if (!kBlend) {
        o[x] = p;
      } else if (const uint32_t a = p >> 24; a == 255) {
        o[x] = p;
      } else if (a != 0) {
        o[x] = Over(p, o[x], a);
      }
    }
  }
}

// A row blended as SDL blends a picture with colour or alpha changes (its
// generic blitter): the changes, the alpha premultiplied, then
// d = s + (255 - a) × d / 255 per channel, divisions rounded down; into a
// frame without alpha the spare byte is cleared.
inline uint32_t Div255(uint32_t x) {
  x += 1;
  return (x + (x >> 8)) >> 8;
}

#if defined(__SSE2__)
// x / 255 rounded down in each 16-bit lane, x up to 255 × 255.
inline __m128i Div255x8(__m128i x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(1));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Two pixels (16-bit lanes, alpha in lanes 3 and 7) as BlendRowTinted does them.
inline __m128i Tinted2(__m128i s, __m128i d, __m128i mod, bool frameAlpha) {
  s = Div255x8(_mm_mullo_epi16(s, mod));
  // The alpha in every lane, 255 in the alpha lanes: premultiplied colour,
  // alpha kept (a × 255 / 255 is a; so is a colour at full alpha).
  __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  a = _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, _mm_set1_epi16(255)));
  const __m128i k = _mm_sub_epi16(_mm_set1_epi16(255), _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff));
  s = Div255x8(_mm_mullo_epi16(s, a));
  __m128i r = _mm_add_epi16(s, Div255x8(_mm_mullo_epi16(k, d)));
  if (!frameAlpha) r = _mm_andnot_si128(alphaLanes, r);
  return r;
}
#endif

void BlendRowTinted(const uint32_t* in, uint32_t* out, int n, const DrawCmd& c, bool frameAlpha) {
  const uint32_t mr = c.r, mg = c.g, mb = c.b, ma = c.a;
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i mod = _mm_set_epi16(static_cast<short>(ma), static_cast<short>(mr), static_cast<short>(mg),
                                    static_cast<short>(mb), static_cast<short>(ma), static_cast<short>(mr),
                                    static_cast<short>(mg), static_cast<short>(mb));
  for (; x + 4 <= n; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i lo = Tinted2(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(d, zero), mod, frameAlpha);
    const __m128i hi = Tinted2(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(d, zero), mod, frameAlpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; x < n; ++x) {
    const uint32_t p = in[x], d = out[x];
    uint32_t sr = Div255(((p >> 16) & 0xff) * mr), sg = Div255(((p >> 8) & 0xff) * mg), sb = Div255((p & 0xff) * mb);
    const uint32_t sa = Div255((p >> 24) * ma);
    if (sa < 255) sr = Div255(sr * sa), sg = Div255(sg * sa), sb = Div255(sb * sa);
    const uint32_t k = 255 - sa;
    const uint32_t dr = sr + Div255(k * ((d >> 16) & 0xff)), dg = sg + Div255(k * ((d >> 8) & 0xff)),
                   db = sb + Div255(k * (d & 0xff));
    const uint32_t da = frameAlpha ? sa + Div255(k * (d >> 24)) : 0;
    out[x] = da << 24 | dr << 16 | dg << 8 | db;
  }
}

// Starts loading rows of pixels (pitch in pixels) into the cache.
void Prefetch(const uint32_t* p, int pitch, int w, int h) {
  for (int y = 0; y < h; ++y, p += pitch) {
    const char* row = reinterpret_cast<const char*>(p);
    for (int x = 0; x < w * 4; x += 64) __builtin_prefetch(row + x);
    __builtin_prefetch(row + w * 4 - 1);
  }
}

// The picture SDL's software renderer draws into now.
SDL_Surface* FrameSurface() {
  State& s = S();
  if (s.drawInto) return s.drawInto;
  if (SDL_GetRenderTarget(s.renderer)) return nullptr;
  if (s.target) return s.target;
  return s.window ? SDL_GetWindowSurface(s.window) : nullptr;
}

// The first pixel of row[a, b) that is not clear (b when all are), and the
// end of the last one (a when all are); four at a time across clear runs.
#if defined(__SSE2__)
inline bool Clear4(const uint32_t* p) {
  const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                  _mm_set1_epi32(static_cast<int>(0xff000000u)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xffff;
}
#endif

int FirstSeen(const uint32_t* row, int a, int b) {
#if defined(__SSE2__)
  while (a + 4 <= b && Clear4(row + a)) a += 4;
#endif
  while (a < b && (row[a] >> 24) == 0) ++a;
  return a;
}

int EndSeen(const uint32_t* row, int a, int b) {
#if defined(__SSE2__)
  while (b - 4 >= a && Clear4(row + b - 4)) b -= 4;
#endif
  while (b > a && (row[b - 1] >> 24) == 0) --b;
  return b;
}

}  // namespace

void AllowAvx2(bool allowed) {
#if defined(SOFT_DRAW_AVX2)
  avx2Allowed = allowed;
#else
  (void)allowed;
#endif
}

bool OwnRotation(const DrawCmd& c) {
  State& s = S();
  if (!s.software || !c.tex || !c.ex || FarLargerThanFrame(c)) return false;
  Uint32 format = 0;
  int access = 0, w = 0, h = 0;
  if (SDL_QueryTexture(c.tex, &format, &access, &w, &h) != 0) return false;
  if (format != SDL_PIXELFORMAT_ARGB8888 || access != SDL_TEXTUREACCESS_STREAMING) return false;
  if (!c.wholeSrc) w = c.src.w, h = c.src.h;
  // Not a quarter turn (SDL copies those), and not thinner than the two
  // texels the bilinear mix reads (stretched to its size first, if scaled).
  if (w < 2 || h < 2 || static_cast<int>(c.dst.w) < 2 || static_cast<int>(c.dst.h) < 2) return false;
  if (std::max(c.dst.w, c.dst.h) > 8192.f) return false;
  const int quarter = static_cast<int>(c.angle / 90);
  return quarter != c.angle / 90;
}

int PrepareTurn(const DrawCmd& c, uint64_t shape) {
  State& s = S();
  if (!OwnRotation(c)) return -1;
  for (int i = 0; i < static_cast<int>(s.turns.size()); ++i) {
    TurnEntry& e = s.turns[i];
    if (e.shape == shape) {
      e.lastUsed = s.frame;
      return i;
    }
  }
  const Turn t = MakeTurn(c);
  const size_t need = static_cast<size_t>(t.box.w) * static_cast<size_t>(t.box.h);
  // The free slot that holds it most tightly (else the largest): the same
  // few rotations made every frame keep their memory, with no allocation.
  int slot = -1;
  for (int i = 0; i < static_cast<int>(s.turns.size()); ++i) {
    const TurnEntry& e = s.turns[i];
    if (e.shape != 0) continue;
    if (slot < 0) {
      slot = i;
      continue;
    }
    const size_t have = e.pixels.capacity(), best = s.turns[slot].pixels.capacity();
    const bool fits = have >= need, bestFits = best >= need;
    if (fits ? !bestFits || have < best : !bestFits && have > best) slot = i;
  }
  Source src;
  if (!Lock(c, src)) return -1;
  const int w = static_cast<int>(c.dst.w), h = static_cast<int>(c.dst.h);
  if (src.w != w || src.h != h) {
    // A scaled copy: SDL stretches it to its size first (bilinear, with
    // blending off), then rotates the stretched picture. The stretch does
    // not depend on the angle: the last one is kept (the aim guide's dot
    // turns every frame, stretched the same).
    const TexInfo* info = InfoOf(c.tex);
    State::Stretched want{info ? info->id : 0, c.wholeSrc ? SDL_Rect{} : c.src, w, h};
    const State::Stretched& have = s.stretched;
    const bool kept =
        want.id != 0 && have.id == want.id && have.w == w && have.h == h && SDL_RectEquals(&have.src, &want.src);
    if (!kept) {
      s.stretched = {};
      s.stretchBuffer.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
      SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(src.pixels), src.w, src.h, 32,
                                                             src.pitch * 4, SDL_PIXELFORMAT_ARGB8888);
      SDL_Surface* to =
          SDL_CreateRGBSurfaceWithFormatFrom(s.stretchBuffer.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
      const bool ok = from && to && SDL_SoftStretchLinear(from, nullptr, to, nullptr) == 0;
      SDL_FreeSurface(from);
      SDL_FreeSurface(to);
      if (!ok) return -1;
      s.stretched = want;
    }
    src = {s.stretchBuffer.data(), w, w, h};
  }
  if (slot < 0) {
    s.turns.emplace_back();
    slot = static_cast<int>(s.turns.size()) - 1;
  }
  TurnEntry& e = s.turns[slot];
  e.shape = shape;
  e.lastUsed = s.frame;
  e.box = t.box;
  e.pixels.resize(need);
  Prefetch(src.pixels, src.pitch, src.w, src.h);  // (as DrawRotatedOnce does)
  Rotate<false>(t, src, {t.fx + t.box.x, t.fy + t.box.y, t.box.w, t.box.h}, e.pixels.data(), t.box.w);
  // Each row's part that is not clear, and the box around them all.
  e.first.assign(static_cast<size_t>(t.box.h), 0);
  e.end.assign(static_cast<size_t>(t.box.h), 0);
  int x0 = t.box.w, x1 = 0, y0 = t.box.h, y1 = 0;
  e.parts.clear();
  bool open = false;  // a part of rows that are not clear goes on
  for (int y = 0; y < t.box.h; ++y) {
    const uint32_t* row = e.pixels.data() + static_cast<ptrdiff_t>(y) * t.box.w;
    const int a = FirstSeen(row, 0, t.box.w), b = EndSeen(row, a, t.box.w);
    e.first[y] = a;
    e.end[y] = b;
    if (a == b) {
      open = false;
      continue;
    }
    x0 = std::min(x0, a), x1 = std::max(x1, b);
    y0 = std::min(y0, y), y1 = y + 1;
    if (!open) {
      e.parts.push_back({t.box.x + a, t.box.y + y, b - a, 1});
      open = true;
    } else {
      SDL_Rect& p = e.parts.back();
      const int left = std::min(p.x, t.box.x + a), right = std::max(p.x + p.w, t.box.x + b);
      p = {left, p.y, right - left, p.h + 1};
    }
  }
  e.tight = x0 < x1 ? SDL_Rect{t.box.x + x0, t.box.y + y0, x1 - x0, y1 - y0} : SDL_Rect{t.box.x, t.box.y, 0, 0};
  // Parts pay only where they leave out many pixels: each is a region of
  // its own to redraw and to show. Many thin parts are one box as well.
  constexpr size_t kMostParts = 6;
  constexpr long kLeastLeftOut = 4096;
  long partsArea = 0;
  for (const SDL_Rect& p : e.parts) partsArea += static_cast<long>(p.w) * p.h;
  if (e.parts.size() > kMostParts || static_cast<long>(e.tight.w) * e.tight.h - partsArea < kLeastLeftOut)
    e.parts.assign(1, e.tight);
  return slot;
}

SDL_Rect TurnBounds(const DrawCmd& c) {
  const TurnEntry& e = S().turns[static_cast<size_t>(c.turn)];
  return {static_cast<int>(c.dst.x) + e.tight.x, static_cast<int>(c.dst.y) + e.tight.y, e.tight.w, e.tight.h};
}

void TurnParts(const DrawCmd& c, std::vector<SDL_Rect>& out) {
  const TurnEntry& e = S().turns[static_cast<size_t>(c.turn)];
  const int fx = static_cast<int>(c.dst.x), fy = static_cast<int>(c.dst.y);
  for (const SDL_Rect& p : e.parts) out.push_back({fx + p.x, fy + p.y, p.w, p.h});
}

void PruneTurns() {
  State& s = S();
  constexpr size_t kSpareBytes = size_t{4} << 20;  // free slots keep their memory up to this
  size_t spare = 0;
  for (TurnEntry& e : s.turns) {
    if (e.shape != 0 && e.lastUsed == s.frame) continue;
    e.shape = 0;
    spare += e.pixels.capacity() * sizeof(uint32_t);
    if (spare > kSpareBytes) {
      spare -= e.pixels.capacity() * sizeof(uint32_t);
      e.pixels = {};
      e.first = {};
      e.end = {};
    }
  }
}

namespace {

// An unscaled upright copy of a readable picture straight into the frame.
bool Upright(const DrawCmd& c, const SDL_Rect& clip, bool tinted) {
  State& s = S();
  if (!s.software || !c.tex || c.ex || !c.exact || tinted != ((c.r & c.g & c.b & c.a) != 255)) return false;
  Uint32 format = 0;
  int access = 0, w = 0, h = 0;
  if (SDL_QueryTexture(c.tex, &format, &access, &w, &h) != 0 || access != SDL_TEXTUREACCESS_STREAMING) return false;
  const TexInfo* info = InfoOf(c.tex);
  const bool opaque = info && info->opaque && !tinted;
  // (A tinted picture without alpha goes through another of SDL's blitters.)
  if (format != SDL_PIXELFORMAT_ARGB8888 && !(opaque && format == SDL_PIXELFORMAT_RGB888)) return false;
  SDL_Surface* frame = FrameSurface();
  if (!frame || SDL_MUSTLOCK(frame)) return false;
  const Uint32 frameFormat = frame->format->format;
  if (frameFormat != SDL_PIXELFORMAT_ARGB8888 && frameFormat != SDL_PIXELFORMAT_RGB888) return false;
  SDL_Rect within{}, area{};
  const SDL_Rect whole{0, 0, frame->w, frame->h};
  if (SDL_IntersectRect(&c.bounds, &clip, &within) != SDL_TRUE) return true;
  if (SDL_IntersectRect(&within, &whole, &area) != SDL_TRUE) return true;
  Source src;
  if (!Lock(c, src)) return false;
  // What SDL queued before this copy goes first.
  SDL_RenderFlush(s.renderer);
  const uint32_t* in = src.pixels + static_cast<ptrdiff_t>(area.y - c.bounds.y) * src.pitch + (area.x - c.bounds.x);
  auto* row = static_cast<uint8_t*>(frame->pixels) + static_cast<ptrdiff_t>(area.y) * frame->pitch;
  uint32_t* out = reinterpret_cast<uint32_t*>(row) + area.x;
  const int pitch = frame->pitch / 4;
  // A region is a small box of big pictures: its rows are far apart in
  // memory and seldom in the cache. Ask for them all before the first.
  Prefetch(in, src.pitch, area.w, area.h);
  Prefetch(out, pitch, area.w, area.h);
  for (int y = 0; y < area.h; ++y, in += src.pitch, out += pitch) {
    if (opaque) {
      std::memcpy(out, in, static_cast<size_t>(area.w) * 4);
    } else if (tinted) {
      BlendRowTinted(in, out, area.w, c, frameFormat == SDL_PIXELFORMAT_ARGB8888);
    } else {
      BlendRow(in, out, area.w);
    }
  }
  return true;
}

}  // namespace

bool DrawUpright(const DrawCmd& c, const SDL_Rect& clip) { return Upright(c, clip, false); }

bool DrawTinted(const DrawCmd& c, const SDL_Rect& clip) { return Upright(c, clip, true); }

const std::vector<SDL_Rect>* VaryingBoxes(SDL_Texture* t) {
  auto* info = t ? static_cast<TexInfo*>(SDL_GetTextureUserData(t)) : nullptr;
  if (!info) return nullptr;
  if (!info->varyingKnown) {
    info->varyingKnown = true;
    DrawCmd whole;
    whole.tex = t;
    Source src;
    if (!S().software || !Lock(whole, src) || src.w <= 0 || src.h <= 0) return nullptr;
    // Mark cells of kCell × kCell pixels holding a pixel unlike the one
    // above it, with the box of those pixels in each.
    constexpr int kCell = 8;
    const int cw = (src.w + kCell - 1) / kCell, ch = (src.h + kCell - 1) / kCell;
    std::vector<SDL_Rect> cells(static_cast<size_t>(cw) * ch, SDL_Rect{0, 0, 0, 0});
    for (int y = 0; y < src.h; ++y) {
      const uint32_t* row = src.pixels + static_cast<ptrdiff_t>(y) * src.pitch;
      const uint32_t* above = src.pixels + static_cast<ptrdiff_t>((y + src.h - 1) % src.h) * src.pitch;
      for (int x = 0; x < src.w; ++x) {
        if (row[x] == above[x]) continue;
        SDL_Rect& c = cells[static_cast<size_t>(y / kCell) * cw + x / kCell];
        const SDL_Rect p{x, y, 1, 1};
        if (c.w == 0) c = p;
        else SDL_UnionRect(&c, &p, &c);
      }
    }
    // Cells that touch (corners too) make one box.
    std::vector<int> seen(cells.size(), 0), stack;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].w == 0 || seen[i]) continue;
      SDL_Rect box = cells[i];
      seen[i] = 1;
      stack.assign(1, static_cast<int>(i));
      while (!stack.empty()) {
        const int k = stack.back();
        stack.pop_back();
        SDL_UnionRect(&box, &cells[static_cast<size_t>(k)], &box);
        const int kx = k % cw, ky = k / cw;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = kx + dx, ny = ky + dy;
            if (nx < 0 || ny < 0 || nx >= cw || ny >= ch) continue;
            const size_t n = static_cast<size_t>(ny) * cw + nx;
            if (cells[n].w == 0 || seen[n]) continue;
            seen[n] = 1;
            stack.push_back(static_cast<int>(n));
          }
      }
      info->varying.push_back(box);
    }
    info->varyingOk = true;
    // Outside the boxes a column keeps one value: the row they all share.
    std::vector<uint8_t> boxed(static_cast<size_t>(src.w) * src.h, 0), known(static_cast<size_t>(src.w), 0);
    for (const SDL_Rect& b : info->varying)
      for (int y = b.y; y < b.y + b.h; ++y) std::fill_n(&boxed[static_cast<size_t>(y) * src.w + b.x], b.w, uint8_t{1});
    info->baseRow.assign(static_cast<size_t>(src.w), 0);
    bool alike = true;
    for (int y = 0; y < src.h && alike; ++y) {
      const uint32_t* row = src.pixels + static_cast<ptrdiff_t>(y) * src.pitch;
      for (int x = 0; x < src.w; ++x) {
        if (boxed[static_cast<size_t>(y) * src.w + x]) continue;
        if (!known[x]) {
          known[x] = 1;
          info->baseRow[x] = row[x];
        } else if (info->baseRow[x] != row[x]) {
          alike = false;
          break;
        }
      }
    }
    if (!alike) info->baseRow.clear();
  }
  return info->varyingOk ? &info->varying : nullptr;
}

bool DrawScrolled(const DrawCmd& c, const SDL_Rect& clip) {
  State& s = S();
  if (!s.software || c.scroll < 0 || !c.tex || (c.r & c.g & c.b & c.a) != 255) return false;
  const std::vector<SDL_Rect>* boxes = VaryingBoxes(c.tex);
  const TexInfo* info = InfoOf(c.tex);
  if (!boxes || !info || info->baseRow.empty()) return false;
  SDL_Surface* frame = FrameSurface();
  if (!frame || SDL_MUSTLOCK(frame)) return false;
  const Uint32 frameFormat = frame->format->format;
  if (frameFormat != SDL_PIXELFORMAT_ARGB8888 && frameFormat != SDL_PIXELFORMAT_RGB888) return false;
  DrawCmd whole;
  whole.tex = c.tex;
  Source src;
  if (!Lock(whole, src) || src.w != c.bounds.w || src.h != c.bounds.h) return false;
  SDL_Rect within{}, area{};
  const SDL_Rect all{0, 0, frame->w, frame->h};
  if (SDL_IntersectRect(&c.bounds, &clip, &within) != SDL_TRUE) return true;
  if (SDL_IntersectRect(&within, &all, &area) != SDL_TRUE) return true;
  SDL_RenderFlush(s.renderer);
  const int pitch = frame->pitch / 4, h = src.h;
  std::vector<std::pair<int, int>> spans;  // the row's parts inside boxes, frame columns
  for (int y = area.y; y < area.y + area.h; ++y) {
    const int ty = ((y - c.bounds.y - c.scroll) % h + h) % h;
    spans.clear();
    for (const SDL_Rect& b : *boxes) {
      if (ty < b.y || ty >= b.y + b.h) continue;
      const int x0 = std::max(area.x, c.bounds.x + b.x), x1 = std::min(area.x + area.w, c.bounds.x + b.x + b.w);
      if (x0 < x1) spans.emplace_back(x0, x1);
    }
    std::sort(spans.begin(), spans.end());
    const uint32_t* texRow = src.pixels + static_cast<ptrdiff_t>(ty) * src.pitch - c.bounds.x;
    const uint32_t* base = info->baseRow.data() - c.bounds.x;
    uint32_t* out = static_cast<uint32_t*>(frame->pixels) + static_cast<ptrdiff_t>(y) * pitch;
    int x = area.x;
    for (const auto& [a, b] : spans) {
      if (b <= x) continue;
      if (a > x) BlendRow(base + x, out + x, a - x);
      const int from = std::max(a, x);
      BlendRow(texRow + from, out + from, b - from);
      x = b;
    }
    if (x < area.x + area.w) BlendRow(base + x, out + x, area.x + area.w - x);
  }
  return true;
}

SDL_Rect RotatedBox(const DrawCmd& c) {
  Turn t = MakeTurn(c);
  return {t.fx + t.box.x, t.fy + t.box.y, t.box.w, t.box.h};
}

bool DrawRotatedOnce(const DrawCmd& c, const SDL_Rect& clip) {
  State& s = S();
  if (!OwnRotation(c) || (c.r & c.g & c.b & c.a) != 255) return false;
  SDL_Surface* frame = FrameSurface();
  if (!frame || SDL_MUSTLOCK(frame)) return false;
  const Uint32 format = frame->format->format;
  if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return false;
  Source src;
  if (!Lock(c, src) || src.w != static_cast<int>(c.dst.w) || src.h != static_cast<int>(c.dst.h)) return false;
  const SDL_Rect box = RotatedBox(c), whole{0, 0, frame->w, frame->h};
  SDL_Rect within{}, area{};
  if (SDL_IntersectRect(&box, &clip, &within) != SDL_TRUE) return true;
  if (SDL_IntersectRect(&within, &whole, &area) != SDL_TRUE) return true;
  SDL_RenderFlush(s.renderer);
  auto* row = static_cast<uint8_t*>(frame->pixels) + static_cast<ptrdiff_t>(area.y) * frame->pitch;
  uint32_t* out = reinterpret_cast<uint32_t*>(row) + area.x;
  // The walk crosses the picture's rows on a slant, where the cache's own
  // look-ahead does not follow it, and the frame's rows are far apart: ask
  // for both before the first (the picture is small, a few hundred lines).
  Prefetch(src.pixels, src.pitch, src.w, src.h);
  Prefetch(out, frame->pitch / 4, area.w, area.h);
  Rotate<true>(MakeTurn(c), src, area, out, frame->pitch / 4);
  return true;
}

bool DrawRotated(const DrawCmd& c, const SDL_Rect& clip) {
  State& s = S();
  SDL_Surface* frame = FrameSurface();
  if (!frame) return false;
  const int turn = c.turn >= 0 ? c.turn : PrepareTurn(c, ShapeOf(c));
  if (turn < 0) return false;
  const TurnEntry& e = s.turns[static_cast<size_t>(turn)];
  const int ox = static_cast<int>(c.dst.x) + e.box.x, oy = static_cast<int>(c.dst.y) + e.box.y;  // the box's corner
  const SDL_Rect tight{static_cast<int>(c.dst.x) + e.tight.x, static_cast<int>(c.dst.y) + e.tight.y, e.tight.w,
                       e.tight.h};
  SDL_Rect area{}, within{};
  const SDL_Rect whole{0, 0, frame->w, frame->h};
  if (SDL_IntersectRect(&tight, &clip, &within) != SDL_TRUE) return true;
  if (SDL_IntersectRect(&within, &whole, &area) != SDL_TRUE) return true;
  // What SDL queued before this copy goes first.
  SDL_RenderFlush(s.renderer);
  // Plainly blended: straight onto the frame, only where it is not clear.
  const Uint32 format = frame->format->format;
  const bool plain = c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255 && !SDL_MUSTLOCK(frame) &&
                     (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888);
  if (plain) {
    const int pitch = frame->pitch / 4;
    for (int y = area.y; y < area.y + area.h; ++y) {
      const size_t row = static_cast<size_t>(y - oy);
      const int x0 = std::max(area.x, ox + e.first[row]), x1 = std::min(area.x + area.w, ox + e.end[row]);
      const uint32_t* in = e.pixels.data() + row * static_cast<size_t>(e.box.w) + (x0 - ox);
      uint32_t* out = static_cast<uint32_t*>(frame->pixels) + static_cast<ptrdiff_t>(y) * pitch + x0;
      if (x1 > x0) BlendRow(in, out, x1 - x0);
    }
    return true;
  }
  // Tinted or faded: as SDL blends it (every pixel of the area).
  if (SDL_MUSTLOCK(frame) || (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888)) return false;
  const int pitch = frame->pitch / 4;
  for (int y = area.y; y < area.y + area.h; ++y) {
    const uint32_t* in = e.pixels.data() + static_cast<size_t>(y - oy) * static_cast<size_t>(e.box.w) + (area.x - ox);
    uint32_t* out = static_cast<uint32_t*>(frame->pixels) + static_cast<ptrdiff_t>(y) * pitch + area.x;
    BlendRowTinted(in, out, area.w, c, format == SDL_PIXELFORMAT_ARGB8888);
  }
  return true;
}

SDL_Surface* SoftFrame() { return FrameSurface(); }

bool CopyToFrame(const SDL_Surface* from, const SDL_Rect& area) {
  SDL_Surface* frame = FrameSurface();
  if (!from || !frame || SDL_MUSTLOCK(frame) || frame->format->format != from->format->format || from->w != frame->w ||
      from->h != frame->h)
    return false;
  SDL_Rect clipped{};
  const SDL_Rect whole{0, 0, frame->w, frame->h};
  if (SDL_IntersectRect(&area, &whole, &clipped) != SDL_TRUE) return true;
  SDL_RenderFlush(S().renderer);
  const int inPitch = from->pitch / 4, outPitch = frame->pitch / 4;
  const uint32_t* in = static_cast<const uint32_t*>(from->pixels) + static_cast<ptrdiff_t>(clipped.y) * inPitch + clipped.x;
  uint32_t* out = static_cast<uint32_t*>(frame->pixels) + static_cast<ptrdiff_t>(clipped.y) * outPitch + clipped.x;
  Prefetch(in, inPitch, clipped.w, clipped.h);
  Prefetch(out, outPitch, clipped.w, clipped.h);
  for (int y = 0; y < clipped.h; ++y, in += inPitch, out += outPitch)
    std::memcpy(out, in, static_cast<size_t>(clipped.w) * 4);
  return true;
}

}  // namespace engine::detail
