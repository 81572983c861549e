/*
 * Ties each setting to a flag and a config key of the same name, then checks what a range on one
 * flag cannot express. AddSettingsOptions comes before the parse and CheckSettings after it. The
 * listen address is tested with the same SplitListen that the server uses when it binds.
 */
#include "server/http/settings.h"

#include <CLI/CLI.hpp>

#include "server/store/store.h"

namespace server {

// The options keep references into `s`, so it must outlive the parse. The defaults shown in the
// help are read from `s` during this call, so they must be in place already.
void AddSettingsOptions(CLI::App& app, Settings& s) {
  app.set_config("--config", "", "A file of `key = value` settings (the flags' names without --)");
  // Makes an unknown key in the file an error; otherwise a misspelt setting would quietly keep its
  // default.
  app.allow_config_extras(false);
  app.add_option("--listen", s.listen, "Address and port to listen on")->capture_default_str();
  app.add_option("--database-url", s.databaseUrl, "PostgreSQL URL (a password in it is never logged)");
  app.add_option("--pool-size", s.poolSize, "Database connections")->check(CLI::Range(1, 1000))->capture_default_str();
  app.add_option("--io-threads", s.ioThreads, "Threads for the network")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  app.add_option("--worker-threads", s.workerThreads, "Threads for the database work (0: the pool's size)")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  // The lower bound of 0.05 becomes 50 ms; a timeout of 0 would expire a read at once.
  app.add_option("--header-timeout", s.headerTimeoutS, "Seconds a connection has to send a request's headers")
      ->check(CLI::Range(0.05, 3600.0))
      ->capture_default_str();
  app.add_option("--body-timeout", s.bodyTimeoutS, "Seconds a request has to send its body")
      ->check(CLI::Range(0.05, 3600.0))
      ->capture_default_str();
  app.add_option("--stop-grace", s.stopGraceS, "Seconds a stop waits for the requests in flight")
      ->check(CLI::Range(0.0, 3600.0))
      ->capture_default_str();
  app.add_option("--body-cap", s.bodyCap, "Bytes of a request body (but a saved game's)")
      ->check(CLI::Range(size_t{1}, size_t{1} << 30))
      ->capture_default_str();
  // The upper bound is the store's own limit, so a cap above what it keeps is refused at the
  // parse.
  app.add_option("--save-bytes-cap", s.saveBytesCap, "Bytes of one saved game (at most what the store keeps)")
      ->check(CLI::Range(size_t{1}, Store::kMaxSaveBytes))
      ->capture_default_str();
  app.add_option("--retry-after", s.retryAfterS, "Seconds a 503 asks the client to wait")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  app.add_option("--player-rate", s.player.perSecond, "Requests per second of one player (0: no limit)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--player-burst", s.player.burst, "Requests one player may make at once")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--address-rate", s.address.perSecond, "Requests per second of one address (0: no limit)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--address-burst", s.address.burst, "Requests one address may make at once")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--register-rate", s.registration.perSecond,
                 "Registrations and link redemptions per second of one address (0: no limit)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--register-burst", s.registration.burst, "Registrations one address may make at once")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--page-token-key", s.pageTokenKey,
                 "Key that signs the leaderboards' page tokens (the same on every server of one database)");
}

// Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:8787" gives "[::1]",
// which then loses its brackets, and 8787. `host` may be changed even when the result is false;
// `port` is set only on success.
bool SplitListen(const std::string& listen, std::string& host, unsigned short& port) {
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon + 1 >= listen.size()) return false;
  host = listen.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return false;
  unsigned value = 0;
  for (size_t i = colon + 1; i < listen.size(); ++i) {
    const char c = listen[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested at each digit, so a long run of digits cannot overflow: the value is at most 65535 *
    // 10 + 9 before the test.
    if (value > 65535) return false;
  }
  port = static_cast<unsigned short>(value);
  return true;
}

std::string CheckSettings(const Settings& s) {
  std::string host;
  unsigned short port = 0;
  if (!SplitListen(s.listen, host, port)) return "listen must be host:port, not " + s.listen;
  // A bucket holds no more than its burst and a request needs a whole token, so a burst under 1
  // would refuse every request. At rate 0 the limiter does not look at the burst.
  if (s.player.perSecond > 0 && s.player.burst < 1) return "player-burst must be at least 1";
  if (s.address.perSecond > 0 && s.address.burst < 1) return "address-burst must be at least 1";
  if (s.registration.perSecond > 0 && s.registration.burst < 1) return "register-burst must be at least 1";
  return {};
}

}  // namespace server
