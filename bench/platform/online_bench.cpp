// A frame of the game with the online client: BetweenFrames and the replies,
// with nothing queued and while a backlog of scores drains to a loopback
// server that answers at once; and the cost of queueing one score in the
// call (written to the offline cache before it returns). `max_frame_us` is
// the longest frame seen, `p99_frame_us` the 99th percentile: draining must
// not make a frame longer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/log.h"
#include "engine/time.h"
#include "platform/online_games_services.h"
#include "tests/platform/online_test_server.h"

namespace {

const std::string kBoard = "CgkIreefpop0EAIQAQ";

TestReply Api(const TestRequest& r) {
  if (r.path == "/v1/players")
    return {201, R"({"player_id": "p1", "installation_id": "i", "token": "rp1.i.secret", "name": "Bench"})"};
  if (r.path.ends_with("/sign-in")) return {200, R"({"player_id": "p1", "name": "Bench", "days_since_last_played": 0})"};
  return {200, R"({"best": 1, "week_best": 1})"};
}

struct Rig {
  std::filesystem::path dir;
  TestServer server{Api};
  std::unique_ptr<OnlineGamesServices> client;
  explicit Rig(const char* name) {
    engine::Debug::SetEcho(false);
    dir = std::filesystem::temp_directory_path() / (std::string("reefpop_online_bench_") + name);
    std::filesystem::remove_all(dir);
    OnlineServicesOptions o;
    o.url = server.url();
    o.profileDir = dir.string();
    o.catalogue.boards = {{kBoard, "Level"}};
    client = std::make_unique<OnlineGamesServices>(std::move(o));
    bool done = false;
    client->SignIn([&](bool) { done = true; });
    for (int i = 0; i < 5000 && !done; ++i) Frame();
  }
  ~Rig() {
    client.reset();
    std::filesystem::remove_all(dir);
  }
  double Frame() {
    const auto t0 = std::chrono::steady_clock::now();
    ++engine::Time::frameCount;
    client->DeliverDue();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // the rest of a frame
    return us;
  }
};

void RunFrames(benchmark::State& state, bool draining) {
  Rig rig(draining ? "drain" : "idle");
  double longest = 0;
  std::vector<double> all;
  for (auto _ : state) {
    state.PauseTiming();
    if (draining && rig.client->queuedChanges() == 0)
      for (int i = 0; i < 200; ++i) rig.client->SubmitScore(kBoard, i, nullptr);
    state.ResumeTiming();
    const double us = rig.Frame();
    state.SetIterationTime(us / 1e6);
    longest = std::max(longest, us);
    all.push_back(us);
  }
  std::sort(all.begin(), all.end());
  state.counters["p99_frame_us"] = all.empty() ? 0 : all[all.size() * 99 / 100];
  state.counters["max_frame_us"] = longest;
  state.counters["sent"] = static_cast<double>(rig.server.requests().size());
}

void BM_OnlineFrameIdle(benchmark::State& state) { RunFrames(state, false); }
void BM_OnlineFrameDraining(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_OnlineFrameIdle)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnlineFrameDraining)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// One score queued: the cache's best raised and the change written, in the call.
void BM_OnlineQueueScore(benchmark::State& state) {
  Rig rig("queue");
  rig.server.Stop();  // nothing drains meanwhile
  int64_t score = 0;
  for (auto _ : state) rig.client->SubmitScore(kBoard, ++score, nullptr);
  state.counters["queued"] = static_cast<double>(rig.client->queuedChanges());
}
BENCHMARK(BM_OnlineQueueScore)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
