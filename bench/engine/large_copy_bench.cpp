// A sprite drawn far larger than the window (a picture file declaring 8192 x
// 8192 drawn at its own size: 6144 pixels a side on a 540x960 frame),
// upright and turned by `deg` degrees, one whole frame a run on the
// off-screen software frame. Only the part the frame shows should cost
// anything: measured 1.7 ms upright and 18.6 ms turned a frame, against
// 198 ms and 1.28 s when the whole copy was stretched and turned.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/detail/render_state.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace {

void BM_SpriteFarLargerThanTheFrame(benchmark::State& state) {
  engine::Renderer::Options o;
  o.headless = true;
  if (!engine::Renderer::Init(o)) {
    state.SkipWithError("no renderer");
    return;
  }
  const std::string path = (std::filesystem::temp_directory_path() / ("large-copy-" + std::to_string(getpid()) + ".svg")).string();
  std::ofstream(path) << "<svg xmlns='http://www.w3.org/2000/svg' width='8192' height='8192'>"
                         "<rect width='8192' height='8192' fill='#40c0f0'/>"
                         "<circle cx='4000' cy='4000' r='3000' fill='#f00' fill-opacity='0.5'/></svg>";
  auto sprite = engine::LoadSpriteFile(path, "Sprites/large");
  std::filesystem::remove(path);
  if (!sprite) {
    state.SkipWithError("the sprite did not load");
    engine::Renderer::Shutdown();
    return;
  }
  engine::Scene& scene = engine::Runtime::Get().activeScene();
  scene.CreateObject("Main Camera").AddComponent<engine::Camera>();
  engine::GameObject& big = scene.CreateObject("Large");
  big.transform().SetRotation(static_cast<float>(state.range(0)));
  big.AddComponent<engine::SpriteRenderer>().sprite = sprite.get();
  engine::detail::RenderScene(false);  // rasterised once, before the clock
  float x = 0.f;
  for (auto _ : state) {
    big.transform().SetPosition({x += 0.01f, 0.f, 0.f});
    engine::detail::RenderScene(false);
  }
  engine::Runtime::Reset();
  engine::Renderer::Shutdown();
}
BENCHMARK(BM_SpriteFarLargerThanTheFrame)->ArgName("deg")->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
