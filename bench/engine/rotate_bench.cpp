// Our software rotations as a level draws them, on the off-screen software
// frame: the launcher wheel (82×82), the aim pivot (30×90) and the launcher
// bubble (55×55) rotated straight onto the frame at a few angles, and the aim
// guide's dot (75×15, drawn shorter) worked out once and blended at 15
// places. The figure to read is time_per_px: time per pixel of the rotated box
// walked (for the dots, of the box worked out plus the 15 blended), printed
// in seconds ("3.2n" is 3.2 ns).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/detail/render_state.h"
#include "engine/render.h"

using engine::detail::DrawCmd;
using engine::detail::S;

namespace {

// A w×h picture like the game's sprites: a disc with a soft edge that fades
// into a clear margin, its colours changing across it.
SDL_Texture* Picture(int w, int h) {
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
      const double d = std::sqrt(dx * dx + dy * dy) * 2;
      const int a = d < 0.8 ? 255 : d >= 1.0 ? 0 : static_cast<int>((1.0 - d) / 0.2 * 255);
      const uint32_t r = (x * 255) / w, g = (y * 255) / h, b = 90;
      static_cast<uint32_t*>(surf->pixels)[y * (surf->pitch / 4) + x] = uint32_t(a) << 24 | r << 16 | g << 8 | b;
    }
  SDL_Texture* t = engine::detail::MakeTexture(surf);
  SDL_FreeSurface(surf);
  return t;
}

// The off-screen renderer and one picture for the benchmark's run.
struct Frame {
  SDL_Texture* tex = nullptr;
  explicit Frame(int w, int h) {
    engine::Renderer::Options o;
    o.headless = true;
    if (!engine::Renderer::Init(o)) return;
    tex = Picture(w, h);
    SDL_Surface* f = S().target;
    SDL_FillRect(f, nullptr, 0xff204060u);
  }
  ~Frame() {
    if (tex) engine::detail::FreeTexture(tex);
    engine::Renderer::Shutdown();
  }
};

DrawCmd Copy(SDL_Texture* tex, float x, float y, float w, float h, double angle) {
  DrawCmd c;
  c.tex = tex;
  c.dst = {x, y, w, h};
  c.ex = true;
  c.angle = angle;
  return c;
}

// Pushes the pictures and the frame out of the caches, as a frame's other
// drawing and the 16 ms between frames do in the game.
void ColdCaches() {
  static std::vector<uint64_t> junk(size_t{64} << 20 >> 3);
  for (size_t i = 0; i < junk.size(); i += 8) junk[i] += i;
  benchmark::DoNotOptimize(junk.data());
}

// Args: picture width, height, angle in tenths of a degree, and 1 for cold
// caches before each rotation.
void BM_RotateOnce(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const double angle = static_cast<double>(state.range(2)) / 10.0;
  Frame frame(w, h);
  if (!frame.tex) {
    state.SkipWithError("no off-screen renderer");
    return;
  }
  const SDL_Rect whole{0, 0, S().target->w, S().target->h};
  DrawCmd c = Copy(frame.tex, 231.4f, 612.7f, static_cast<float>(w), static_cast<float>(h), angle);
  const SDL_Rect box = engine::detail::RotatedBox(c);
  const bool cold = state.range(3) != 0;
  for (auto _ : state) {
    if (cold) ColdCaches();
    const auto start = std::chrono::steady_clock::now();
    if (!engine::detail::DrawRotatedOnce(c, whole)) {
      state.SkipWithError("not drawn");
      return;
    }
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["time_per_px"] = benchmark::Counter(static_cast<double>(box.w) * box.h,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_RotateOnce)
    ->ArgNames({"w", "h", "deci_deg", "cold"})
    ->Args({82, 82, 73, 0})
    ->Args({82, 82, -1337, 0})
    ->Args({82, 82, 2511, 0})
    ->Args({30, 90, 215, 0})
    ->Args({30, 90, -604, 0})
    ->Args({55, 55, 412, 0})
    ->Args({55, 55, 1189, 0})
    ->UseManualTime();
BENCHMARK(BM_RotateOnce)
    ->ArgNames({"w", "h", "deci_deg", "cold"})
    ->Args({82, 82, -1337, 1})
    ->Args({30, 90, 215, 1})
    ->Args({55, 55, 412, 1})
    ->Iterations(300)
    ->UseManualTime();

// The aim guide's dot: one shape (stretched, then rotated) worked out, then
// blended at 15 places along the guide. Arg: angle in tenths of a degree.
void BM_DotsPreparedAndBlended(benchmark::State& state) {
  const double angle = static_cast<double>(state.range(0)) / 10.0;
  Frame frame(75, 15);
  if (!frame.tex) {
    state.SkipWithError("no off-screen renderer");
    return;
  }
  const SDL_Rect whole{0, 0, S().target->w, S().target->h};
  std::vector<DrawCmd> dots;
  for (int i = 0; i < 15; ++i) dots.push_back(Copy(frame.tex, 120.f + i * 19.3f, 800.f - i * 33.7f, 62.4f, 15.f, angle));
  const SDL_Rect box = engine::detail::RotatedBox(dots[0]);
  uint64_t shape = 1;
  double pixels = 0;
  for (auto _ : state) {
    // A new shape each time (the aim moved): worked out again.
    const int turn = engine::detail::PrepareTurn(dots[0], ++shape);
    if (turn < 0) {
      state.SkipWithError("not prepared");
      return;
    }
    for (DrawCmd& d : dots) {
      d.turn = turn;
      engine::detail::DrawRotated(d, whole);
    }
    ++S().frame;
    engine::detail::PruneTurns();
    benchmark::ClobberMemory();
  }
  pixels = static_cast<double>(box.w) * box.h * 16;
  state.counters["time_per_px"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DotsPreparedAndBlended)->ArgName("deci_deg")->Arg(-527)->Arg(128)->Arg(1031);

// The dot's shape alone, worked out (Rotate into the kept pixels).
void BM_DotPrepared(benchmark::State& state) {
  const double angle = static_cast<double>(state.range(0)) / 10.0;
  Frame frame(75, 15);
  if (!frame.tex) {
    state.SkipWithError("no off-screen renderer");
    return;
  }
  DrawCmd dot = Copy(frame.tex, 120.f, 800.f, 62.4f, 15.f, angle);
  const SDL_Rect box = engine::detail::RotatedBox(dot);
  uint64_t shape = 1;
  for (auto _ : state) {
    if (engine::detail::PrepareTurn(dot, ++shape) < 0) {
      state.SkipWithError("not prepared");
      return;
    }
    ++S().frame;
    engine::detail::PruneTurns();
    benchmark::ClobberMemory();
  }
  state.counters["time_per_px"] = benchmark::Counter(static_cast<double>(box.w) * box.h,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_DotPrepared)->ArgName("deci_deg")->Arg(-527)->Arg(128)->Arg(1031);

}  // namespace
