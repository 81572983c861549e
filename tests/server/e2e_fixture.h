// The whole system on one machine: reefpop-server as a child process on a
// fresh database of the binary's test cluster, on a loopback port of its own
// that stays the same across a restart, and the game itself, headless, in
// profiles of its own that point at it (--services http://127.0.0.1:PORT).
//
// A game run is driven by presses of named buttons: where a button is comes
// from the state dump of a run that stops on that screen, so the scripts
// follow the screens as they are laid out. A headless run waits each frame
// for the replies in flight; each run still ends with a stretch of game time,
// in which the last changes of the outbox go out one after the other.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/server/http_client.h"
#include "tests/support/child_process.h"
#include "tests/support/pg_cluster.h"

namespace e2e {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of its own, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("reefpop_e2e_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& s) const { return path_ / s; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

using Child = test_support::ChildProcess;

// reefpop-server, migrated and serving on its database; Stop, Kill and Start
// take it down and bring it back on the same port.
class ServerProcess {
 public:
  ServerProcess() : url_(http_test::FreshDatabase()) { Start(); }

  // The first start takes a free port; a restart the same one, which the games know.
  void Start() {
    for (int attempt = 0;; ++attempt) {
      child_ = std::make_unique<Child>(std::vector<std::string>{
          REEFPOP_SERVER_EXE, "serve", "--listen", "127.0.0.1:" + std::to_string(port_), "--database-url", url_,
          "--player-rate", "0", "--address-rate", "0", "--register-rate", "0", "--page-token-key", "e2e"});
      const std::string port = child_->WaitFor(R"(serving .*port="(\d+)\")", 30);
      if (!port.empty()) {
        port_ = std::stoi(port);
        return;
      }
      // A restart may find the port still held for a moment.
      if (attempt == 3) throw std::runtime_error("reefpop-server did not start:\n" + child_->output());
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
  void Stop() {
    if (child_) child_->Kill(SIGTERM);
    child_.reset();
  }
  void Kill9() {
    if (child_) child_->Kill(SIGKILL);
    child_.reset();
  }
  bool running() const { return child_ != nullptr; }

  uint16_t port() const { return static_cast<uint16_t>(port_); }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& databaseUrl() const { return url_; }

  // Rows of a query on the server's database, each a list of texts.
  std::vector<std::vector<std::string>> Sql(const std::string& sql) const {
    PGconn* conn = PQconnectdb(url_.c_str());
    std::vector<std::vector<std::string>> rows;
    if (PQstatus(conn) != CONNECTION_OK) {
      ADD_FAILURE() << "no connection: " << PQerrorMessage(conn);
      PQfinish(conn);
      return rows;
    }
    PGresult* r = PQexec(conn, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
      for (int i = 0; i < PQntuples(r); ++i) {
        rows.emplace_back();
        for (int j = 0; j < PQnfields(r); ++j) rows.back().push_back(PQgetvalue(r, i, j));
      }
    } else {
      ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
    }
    PQclear(r);
    PQfinish(conn);
    return rows;
  }
  std::string SqlValue(const std::string& sql) const {
    const auto rows = Sql(sql);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
  }

 private:
  std::string url_;
  int port_ = 0;
  std::unique_ptr<Child> child_;
};

// A profile's SQLite file (its preferences, the online cache): one statement, its rows.
inline std::vector<std::vector<std::string>> ProfileSql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::vector<std::string>> rows;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
    sqlite3_close(db);
    return rows;
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(st) == SQLITE_ROW) {
      rows.emplace_back();
      for (int j = 0; j < sqlite3_column_count(st); ++j) {
        const auto* text = sqlite3_column_text(st, j);
        rows.back().push_back(text ? reinterpret_cast<const char*>(text) : "");
      }
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// The bot's game of the small map: seven shots that free its three crabs and
// clear it, as a script the game plays as a real level (its practice-map line
// and its quit dropped). Made once per run of the binary.
inline const std::string& ClearingScript() {
  static const std::string script = [] {
    static TempDir dir;
    Child bot({REEFPOP_BOT_EXE, "--data", REEFPOP_BOT_DATA, "--seeds", "2", "--replay-dir", (dir / "r").string()},
              {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy"});
    if (bot.Wait(120) != 0) throw std::runtime_error("reefpop-bot failed:\n" + bot.output());
    std::istringstream in(ReadText(dir / "r" / "map0-seed2.input"));
    std::string out, line;
    while (std::getline(in, line))
      if (!line.starts_with("# map") && line.find(" quit") == std::string::npos) out += line + "\n";
    return out;
  }();
  return script;
}
constexpr int kCrabsOfTheSmallMap = 3;
// Game time at the end of a run for the last replies and the outbox's
// backoffs (about 1.5 s on the wall clock).
constexpr double kSettle = 900;

// One machine's game: a profile of its own on the server.
class Game {
 public:
  Game(const ServerProcess& server, fs::path profile, std::string player)
      : services_(server.address()), profile_(std::move(profile)), player_(std::move(player)) {
    fs::create_directories(profile_);
  }

  // Sets stored progress before the first run: the level count, the minutes
  // played, the tutorial seen, the next map the small one.
  void SetProgress(int level, int minutesPlayed) {
    ProfileSql(profile_ / "prefs.db", "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value INTEGER)");
    ProfileSql(profile_ / "prefs.db",
               "INSERT OR REPLACE INTO prefs VALUES('mbTutorial', 1), ('miPlayCount', 1), ('miCurrentMap', 0),"
               "('miUserLevel', " + std::to_string(level) + "), ('totalPlayTimeMinutes', " +
                   std::to_string(minutesPlayed) + ");");
  }
  int Pref(const std::string& key) const {
    const auto rows = ProfileSql(profile_ / "prefs.db", "SELECT value FROM prefs WHERE key = '" + key + "'");
    return rows.empty() ? -1 : std::stoi(rows[0][0]);
  }

  struct Run {
    int exit = -1;
    json dump;
    std::string log;
  };
  // Runs the game from `scene` with `script` (lines of --input), for `seconds` of game time.
  Run Play(const std::string& scene, const std::string& script, double seconds, bool smallMap = false) {
    const fs::path dump = profile_ / "dump.json", log = profile_ / "game.log", input = profile_ / "run.input";
    fs::remove(dump);
    std::ofstream(input) << script;
    std::vector<std::string> argv = {REEFPOP_GAME_EXE, "--headless", "--scene", scene, "--seconds",
                                     std::to_string(seconds), "--lang", "en", "--seed", "2", "--player", player_,
                                     "--services", services_, "--profile", profile_.string(), "--dump-state",
                                     dump.string(), "--log", log.string(), "--input", input.string()};
    if (smallMap) {
      argv.push_back("--data");
      argv.push_back(REEFPOP_BOT_DATA);
    }
    Child game(argv, {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy"});
    Run run;
    run.exit = game.Wait(120);
    run.log = ReadText(log);
    run.dump = json::parse(ReadText(dump), nullptr, false);
    EXPECT_EQ(run.exit, 0) << player_ << " " << scene << ":\n" << game.output() << run.log;
    return run;
  }

  // Plays the small map's level through, cleared.
  Run ClearALevel() { return Play("Game", ClearingScript(), 40, true); }

  // A screen's buttons, pressed in turn, `wait` seconds after it opened
  // (long for a screen that shows what the server answers).
  struct Screen {
    std::vector<std::string> buttons;
    double wait = 1.5;
  };
  // From the title, presses the buttons of each screen in turn (a screen's
  // buttons all come from one dump), then lets `settle` seconds pass.
  Run Press(const std::vector<Screen>& screens, double settle = kSettle) {
    std::string script;
    double t = 8.5;  // the title's intro is over
    for (const auto& [screen, wait] : screens) {
      t += wait;
      Run probe = Play("Title", script, t);
      std::map<std::string, std::pair<double, double>> at;
      if (probe.dump.is_object())
        for (const auto& b : probe.dump["buttons"]) at[b["name"]] = {b["x"], b["y"]};
      for (const std::string& name : screen) {
        const auto it = at.find(name);
        if (it == at.end()) {
          ADD_FAILURE() << "no button " << name << " after " << script << " in " << probe.dump.dump();
          return probe;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%.3f down %.3f %.3f\n%.3f up %.3f %.3f\n", t, it->second.first,
                      it->second.second, t + 0.05, it->second.first, it->second.second);
        script += line;
        t += 0.5;
      }
    }
    return Play("Title", script, t + settle);
  }

  const fs::path& profile() const { return profile_; }
  // The player this profile plays as (from its account file).
  std::string PlayerId() const {
    const json account = json::parse(ReadText(profile_ / "services_account.json"), nullptr, false);
    return account.is_object() && account.contains("player_id") ? account["player_id"].get<std::string>() : "";
  }
  // The changes queued in the profile's outbox, by their idempotency keys.
  std::vector<std::string> OutboxKeys() const {
    std::vector<std::string> keys;
    for (const auto& row : ProfileSql(profile_ / "services_cache.db", "SELECT key FROM outbox ORDER BY seq"))
      keys.push_back(row.at(0));
    return keys;
  }

 private:
  std::string services_;
  fs::path profile_;
  std::string player_;
};

}  // namespace e2e
