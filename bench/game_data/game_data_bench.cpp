// How long the game data takes: all 100 shipped patterns read and parsed (the
// map check and a worst-case title visit), and one SavePref (every toggle).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "game/data/pattern_loader.h"
#include "game/define/define.h"
#include "game/progress/data_manager.h"

namespace {

void BM_LoadAllPatterns(benchmark::State& state) {
  engine::Debug::SetEcho(false);
  engine::Resources::SetRoots({REEFPOP_RESOURCES_DIR});
  PatternLoader loader;
  int codes = 0;
  for (auto _ : state) {
    for (int i = 0; i < G::MAP_COUNT; ++i) {
      if (!loader.Load(i)) {
        state.SkipWithError("a shipped pattern did not load");
        return;
      }
      codes += loader.GetCount();
    }
  }
  benchmark::DoNotOptimize(codes);
  state.counters["patterns"] = benchmark::Counter(static_cast<double>(state.iterations()) * G::MAP_COUNT,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadAllPatterns)->Unit(benchmark::kMillisecond);

void BM_SavePref(benchmark::State& state) {
  engine::Debug::SetEcho(false);
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("reefpop_bench_prefs_" + std::to_string(rd()));
  engine::PlayerPrefs::Open(dir.string());
  DataManager& dm = DataManager::Instance();
  dm.LoadPref();
  for (auto _ : state) {
    DataManager::mbMusic = !DataManager::mbMusic;  // a real change, as a toggle makes
    dm.SavePref();
  }
  engine::PlayerPrefs::Close();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SavePref)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
