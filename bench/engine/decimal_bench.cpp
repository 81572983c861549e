// The decimal reader on the numbers an input script holds ("2.1166667770594358",
// "-2.95000005"), on long ones that take the exact way, and the library's
// from_chars on the same texts for scale. The figure is time per number.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/decimal_text.h"

namespace {

// Two generators with fixed seeds build the same texts on every run, and Run feeds one such list
// to a reader and counts each text as an item. Each benchmark pairs a list with a reader, so
// ReadDecimal and from_chars parse identical input. The lists are built before the timed loop
// starts.
std::vector<std::string> ScriptNumbers() {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> x(-2.96, 2.96), t(0, 600);
  std::vector<std::string> out;
  char buf[40];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(buf, sizeof buf, "%.17g", t(gen));
    out.emplace_back(buf);
    // Nine significant digits are enough to restore a float exactly, as 17 are for the double
    // above.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<float>(x(gen)));
    out.emplace_back(buf);
  }
  return out;
}

std::vector<std::string> LongNumbers() {
  std::mt19937 gen(2);
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) {
    std::string s = "0.";
    for (int k = 0; k < 40; ++k) s += static_cast<char>('0' + gen() % 10);
    // The cast comes before the subtraction because gen() is unsigned: a draw of 5 must give -295,
    // not wrap round. Exponents run from -300 to 299, so no value overflows a double.
    s += "e" + std::to_string(static_cast<int>(gen() % 600) - 300);
    out.push_back(s);
  }
  return out;
}

template <class Read>
void Run(benchmark::State& state, const std::vector<std::string>& texts, Read read) {
  for (auto _ : state) {
    for (const std::string& s : texts) {
      double v = 0;
      read(s, v);
      // Keeps the compiler from dropping a parse whose result is otherwise unused.
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void ReadDecimalScript(benchmark::State& state) {
  Run(state, ScriptNumbers(), [](const std::string& s, double& v) { engine::ReadDecimal(s.data(), s.data() + s.size(), v); });
}
void ReadDecimalLong(benchmark::State& state) {
  Run(state, LongNumbers(), [](const std::string& s, double& v) { engine::ReadDecimal(s.data(), s.data() + s.size(), v); });
}
#if defined(__GLIBCXX__)
// The guard macro comes from the library's own headers, so it must be tested after the includes.
void FromCharsScript(benchmark::State& state) {
  Run(state, ScriptNumbers(), [](const std::string& s, double& v) { std::from_chars(s.data(), s.data() + s.size(), v); });
}
void FromCharsLong(benchmark::State& state) {
  Run(state, LongNumbers(), [](const std::string& s, double& v) { std::from_chars(s.data(), s.data() + s.size(), v); });
}
BENCHMARK(FromCharsScript);
BENCHMARK(FromCharsLong);
#endif
BENCHMARK(ReadDecimalScript);
BENCHMARK(ReadDecimalLong);

}  // namespace
