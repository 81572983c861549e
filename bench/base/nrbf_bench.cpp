// One player record through its byte form: a new record, and a played one with a start date
// and a year of weekly amounts (a few absent).
#include <benchmark/benchmark.h>

#include "base/nrbf.h"

namespace {

PlayerData Played() {
  PlayerData d;
  for (int i = 0; i < PlayerData::kStartDateMember; ++i) d.SetInteger(i, 123456789LL * (i + 1) % 2000000000);
  d.startDate("2024-03-01 09:30:00");
  for (int week = 0; week < 52; ++week) {
    d.weekMoney()->Add(week % 9 == 4 ? std::nullopt : StringList::Entry(std::to_string(1000000 + week * 7919)));
  }
  return d;
}

void BM_ClassToByteArray(benchmark::State& state, const PlayerData& record) {
  for (auto _ : state) benchmark::DoNotOptimize(ClassToByteArray(record));
}

void BM_ReadPlayerData(benchmark::State& state, const PlayerData& record) {
  const auto bytes = ClassToByteArray(record);
  for (auto _ : state) benchmark::DoNotOptimize(ReadPlayerData(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

const PlayerData kFresh;
const PlayerData kPlayed = Played();

BENCHMARK_CAPTURE(BM_ClassToByteArray, fresh, kFresh);
BENCHMARK_CAPTURE(BM_ClassToByteArray, played_52_weeks, kPlayed);
BENCHMARK_CAPTURE(BM_ReadPlayerData, fresh, kFresh);
BENCHMARK_CAPTURE(BM_ReadPlayerData, played_52_weeks, kPlayed);

}  // namespace
