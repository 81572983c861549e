// What the server is told at start: from a config file of `key = value`
// lines (--config FILE) and from flags of the same names, which win. The keys
// and their defaults are listed in docs/server-api.md's "Running the server".
#pragma once

#include <cstddef>
#include <string>

namespace CLI {
class App;
}

namespace server {

// A token bucket: `perSecond` tokens come back each second, up to `burst`.
// A rate of 0 turns the limit off.
struct RateLimit {
  double perSecond = 0;
  double burst = 0;
};

struct Settings {
  std::string listen = "127.0.0.1:8787";
  std::string databaseUrl = "postgresql:///reefpop";
  int poolSize = 8;
  int ioThreads = 2;
  int workerThreads = 0;  // 0: as many as the pool has connections
  double headerTimeoutS = 10;
  double bodyTimeoutS = 30;
  double stopGraceS = 10;
  size_t bodyCap = 16 * 1024;
  size_t saveBytesCap = 1024 * 1024;
  int retryAfterS = 2;
  RateLimit player{20, 40};
  RateLimit address{200, 400};
  RateLimit registration{0.2, 10};  // registering and redeeming a link code, per address
  std::string pageTokenKey;

  int Workers() const { return workerThreads > 0 ? workerThreads : poolSize; }
  // The cap of a saved game's PUT body: its bytes in base64 and room for the
  // rest of the fields (a description of 256 bytes, escaped at worst).
  size_t SaveBodyCap() const { return (saveBytesCap + 2) / 3 * 4 + 4096; }
};

// Adds --config and every setting's flag to `app` (the values land in
// `settings` when the app parses). Bad values are CLI11's errors, which say
// which flag or key is wrong.
void AddSettingsOptions(CLI::App& app, Settings& settings);

// Empty when the settings can be served; else what is wrong with them.
std::string CheckSettings(const Settings& settings);

// "host:port" split; false when it is not that (IPv6 as [::1]:8787).
bool SplitListen(const std::string& listen, std::string& host, unsigned short& port);

}  // namespace server
