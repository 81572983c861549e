// The desktop games services at the sizes a busy machine reaches: a board of
// 100 000 players, a saved game holding a 52-week record, and the leaderboard
// screen opened over a scene.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "base/gpgs_ids.h"
#include "base/my_google.h"
#include "base/nrbf.h"
#include "base/services_catalogue.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/window.h"
#include "game/progress/data_manager.h"
#include "platform/desktop_games_services.h"
#include "platform/device.h"
#include "scenes/scenes.h"

namespace fs = std::filesystem;

namespace {

const std::string kLevel(GPGSIds::leaderboard_level);

fs::path Root() {
  static const fs::path root = fs::temp_directory_path() / ("reefpop-services-bench-" + std::to_string(getpid()));
  return root;
}

// A store whose level board holds `rows` players, made once per size.
std::string StoreWith(int rows) {
  const fs::path dir = Root() / ("store" + std::to_string(rows));
  if (fs::exists(dir / "services.db")) return dir.string();
  fs::create_directories(dir);
  {
    ServicesStore make;
    make.Open(dir.string());
  }
  sqlite3* db = nullptr;
  sqlite3_open((dir / "services.db").c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* players = nullptr;
  sqlite3_stmt* scores = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO players VALUES(?1, ?1, 0)", -1, &players, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO scores VALUES(?1, ?2, ?3)", -1, &scores, nullptr);
  std::mt19937 gen(3);
  for (int i = 0; i < rows; ++i) {
    const std::string id = "p" + std::to_string(i);
    sqlite3_bind_text(players, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(players);
    sqlite3_reset(players);
    sqlite3_bind_text(scores, 1, kLevel.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(scores, 2, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(scores, 3, static_cast<int64_t>(gen() % 9999));
    sqlite3_step(scores);
    sqlite3_reset(scores);
  }
  sqlite3_finalize(players);
  sqlite3_finalize(scores);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return dir.string();
}

std::unique_ptr<DesktopGamesServices> SignedIn(const std::string& services, const std::string& profile) {
  DesktopServicesOptions o;
  o.servicesDir = services;
  o.profileDir = (Root() / profile).string();
  o.playerName = "Bench";
  o.catalogue = GameServicesCatalogue();
  auto c = std::make_unique<DesktopGamesServices>(std::move(o));
  c->SignIn({});
  c->DeliverAll();
  return c;
}

// One report of a new best and its reply.
void BM_ReportScore(benchmark::State& state) {
  engine::Debug::SetEcho(false);
  auto client = SignedIn(StoreWith(static_cast<int>(state.range(0))), "report");
  int64_t score = 10000;
  for (auto _ : state) {
    bool ok = false;
    client->SubmitScore(kLevel, ++score, [&](bool s) { ok = s; });
    client->DeliverAll();
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_ReportScore)->Arg(100000)->Unit(benchmark::kMillisecond);

// A frame's report and retry while another program holds the store's write
// lock: the report is queued, the retry finds the store busy, neither waits.
void BM_ReportScoreToALockedStore(benchmark::State& state) {
  engine::Debug::SetEcho(false);
  const std::string services = StoreWith(100);
  auto client = SignedIn(services, "locked");
  sqlite3* other = nullptr;
  sqlite3_open((fs::path(services) / "services.db").c_str(), &other);
  if (sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    state.SkipWithError("the lock was not taken");
    sqlite3_close(other);
    return;
  }
  int64_t score = 10000;
  for (auto _ : state) {
    client->SubmitScore(kLevel, ++score, {});
    client->DeliverAll();  // the next frame: its retry
  }
  state.counters["waiting"] = static_cast<double>(client->store().waitingChanges());
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}
BENCHMARK(BM_ReportScoreToALockedStore)->Unit(benchmark::kMicrosecond);

// The top 100 with their ranks and the asking player's row.
void BM_ReadTop100(benchmark::State& state) {
  engine::Debug::SetEcho(false);
  auto client = SignedIn(StoreWith(static_cast<int>(state.range(0))), "top");
  client->SubmitScore(kLevel, 5000, {});
  client->DeliverAll();
  for (auto _ : state) {
    size_t rows = 0;
    client->LoadScores(kLevel, ScoreStart::Top, 100, [&](const ScorePage& p) { rows = p.scores.size(); });
    client->DeliverAll();
    if (rows != 100) state.SkipWithError("not 100 rows");
  }
}
BENCHMARK(BM_ReadTop100)->Arg(100000)->Unit(benchmark::kMillisecond);

// The page around a player in the middle of the board.
void BM_ReadAroundThePlayer(benchmark::State& state) {
  engine::Debug::SetEcho(false);
  auto client = SignedIn(StoreWith(static_cast<int>(state.range(0))), "around");
  client->SubmitScore(kLevel, 5000, {});
  client->DeliverAll();
  for (auto _ : state) {
    client->LoadScores(kLevel, ScoreStart::PlayerCentered, 100, [](const ScorePage&) {});
    client->DeliverAll();
  }
}
BENCHMARK(BM_ReadAroundThePlayer)->Arg(100000)->Unit(benchmark::kMillisecond);

// Commit a record with 52 weeks of amounts, then open and read it back.
void BM_CommitAndReopen52Weeks(benchmark::State& state) {
  engine::Debug::SetEcho(false);
  auto client = SignedIn((Root() / "saves").string(), "saver");
  PlayerData record;
  record.userLevel(12);
  auto weeks = std::make_shared<StringList>();
  for (int w = 0; w < 52; ++w) weeks->Add(std::to_string(1000000 + w * 12345));
  record.weekMoney(weeks);
  const auto bytes = ClassToByteArray(record);
  SavedGameMeta meta;
  client->OpenSavedGame("SAVED_GAMES", [&](RequestStatus, const SavedGameMeta& m) { meta = m; });
  client->DeliverAll();
  int64_t played = 0;
  for (auto _ : state) {
    client->CommitSavedGame(meta, bytes, played += 60000, "bench", {});
    client->OpenSavedGame("SAVED_GAMES", [&](RequestStatus, const SavedGameMeta& m) { meta = m; });
    size_t read = 0;
    client->DeliverAll();
    client->ReadSavedGame(meta, [&](RequestStatus, const std::vector<uint8_t>& b) { read = b.size(); });
    client->DeliverAll();
    if (read != bytes.size()) state.SkipWithError("the record did not come back");
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CommitAndReopen52Weeks)->Unit(benchmark::kMillisecond);

// From the press (the board screen asked for) to the end of the first frame
// drawn with it, over the ranking scene, on a board of 100 rows. The rows
// arrive and are drawn in the frame after.
void BM_LeaderboardScreenFirstFrame(benchmark::State& state) {
  engine::Debug::SetEcho(false);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::Renderer::Options o;
  o.headless = false;
  if (!engine::Renderer::Init(o)) {
    state.SkipWithError("no off-screen renderer");
    return;
  }
  engine::Resources::SetRoots({REEFPOP_SOURCE_RESOURCES, REEFPOP_GENERATED_RESOURCES});
  engine::PlayerPrefs::Open((Root() / "screen-profile").string());
  Device::SetCurrent(std::make_unique<FakeDevice>());
  GamesServices::SetCurrent(SignedIn(StoreWith(100), "screen"));
  RegisterScenes();
  engine::SceneManager::LoadSceneNow("Common");
  auto frame = [] { engine::Runtime::Get().Tick(1.f / 60.f, [] { engine::Renderer::DrawFrame(); }); };
  for (int i = 0; i < 10; ++i) frame();
  for (auto _ : state) {
    GamesServices::Current().ShowLeaderboard(kLevel);
    frame();
    state.PauseTiming();
    frame();  // the rows
    if (auto* panel = engine::SceneManager::GetActiveScene().Find("LeaderboardScreen"))
      engine::Destroy(*panel);
    frame();
    state.ResumeTiming();
  }
  engine::Runtime::Reset();
  GamesServices::SetCurrent(nullptr);
  engine::PlayerPrefs::Close();
  engine::Renderer::Shutdown();
}
BENCHMARK(BM_LeaderboardScreenFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

// Removes the stores once every benchmark has run.
struct Cleanup {
  Cleanup() { Root(); }  // its path is made first, so it is still there when this runs
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(Root(), ec);
  }
} cleanup;

}  // namespace
