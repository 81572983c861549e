// reefpop-server: the games-services server.
//   reefpop-server [serve]                 serves the API (the default)
//   reefpop-server migrate                 brings the database's schema up to this server's
//   reefpop-server admin set-config FILE   sets the remote configuration
// Settings come from --config FILE and from flags, which win.
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "server/http/api.h"
#include "server/http/log.h"
#include "server/http/metrics.h"
#include "server/http/remote_config_file.h"
#include "server/http/server.h"
#include "server/http/settings.h"
#include "server/store/store.h"

namespace {

using server::Log;
using server::LogLevel;

// The schema this server knows, or a message and false.
bool SchemaFits(server::Pool& pool, const std::string& url) {
  int have = 0;
  try {
    have = server::SchemaVersionOf(pool);
  } catch (const server::DbUnavailable& e) {
    Log(LogLevel::Error, "database_unreachable", {{"database", server::RedactUrl(url)}, {"what", e.what()}});
    return false;
  } catch (const std::exception& e) {
    Log(LogLevel::Error, "schema_unreadable", {{"database", server::RedactUrl(url)}, {"what", e.what()}});
    return false;
  }
  // Only an equal version passes. Serving does not migrate by itself: an old schema is reported
  // with the command to run, and a newer one is left alone.
  const int want = server::SchemaVersionWanted();
  if (have == want) return true;
  const std::string haveText = std::to_string(have);
  const std::string wantText = std::to_string(want);
  if (have < want)
    Log(LogLevel::Error, "schema_too_old",
        {{"schema", haveText}, {"wanted", wantText}, {"fix", "run reefpop-server migrate"}});
  else
    Log(LogLevel::Error, "schema_unknown",
        {{"schema", haveText}, {"wanted", wantText}, {"why", "the database is newer than this server"}});
  return false;
}

// Each object here uses the ones declared before it, so their order matters: on return the HTTP
// server goes first and the pool last.
int Serve(const server::Settings& settings) {
  // The signals wait for the main thread's sigwait; every thread made after
  // this inherits the mask.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  // This must come before the pool and the server make threads. A thread with SIGTERM unblocked
  // could receive it, and the default action would end the process without the stop below.
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  server::Pool pool(settings.databaseUrl, settings.poolSize);
  // Checked before the port is opened, so no request meets a schema this server does not know.
  if (!SchemaFits(pool, settings.databaseUrl)) return 1;
  server::Store store(pool);
  server::Metrics metrics;
  server::Api api(store, pool, settings, metrics);
  server::HttpServer http(settings, api, metrics);
  try {
    http.Start();
  } catch (const std::exception& e) {
    Log(LogLevel::Error, "cannot_serve", {{"what", e.what()}});
    return 1;
  }
  // The port is logged apart from the listen setting because that may say 0, and then only the
  // server knows the real one.
  Log(LogLevel::Info, "serving",
      {{"listen", settings.listen},
       {"port", std::to_string(http.port())},
       {"database", server::RedactUrl(settings.databaseUrl)},
       {"pool", std::to_string(settings.poolSize)}});
  int signal = 0;
  // The main thread waits here for as long as the server runs; the requests are handled on other
  // threads.
  sigwait(&stops, &signal);
  Log(LogLevel::Info, "stopping", {{"signal", signal == SIGTERM ? "SIGTERM" : "SIGINT"}});
  // The server stops before the pool closes, so requests in flight can still use their
  // connections.
  http.Stop();
  pool.Close();
  Log(LogLevel::Info, "stopped");
  return 0;
}

// Gives the process's exit code: 0 only when the schema ends at the version this server wants.
int Migrate(const server::Settings& settings) {
  server::Pool pool(settings.databaseUrl, 1);
  try {
    const int before = server::SchemaVersionOf(pool);
    const int want = server::SchemaVersionWanted();
    // Refused before Migrate is called, so a newer database is not touched.
    if (before > want) {
      Log(LogLevel::Error, "schema_unknown",
          {{"schema", std::to_string(before)},
           {"wanted", std::to_string(want)},
           {"why", "the database is newer than this server"}});
      return 1;
    }
    const int after = server::Migrate(pool);
    // From version 3 to 5 this prints "Applied schema versions 4 to 5", as `before` itself was
    // there already.
    if (after == before)
      std::printf("The schema is at version %d already; nothing applied.\n", after);
    else
      std::printf("Applied schema versions %d to %d.\n", before + 1, after);
    Log(LogLevel::Info, "migrated", {{"from", std::to_string(before)}, {"to", std::to_string(after)}});
    return after == want ? 0 : 1;
  } catch (const server::DbUnavailable& e) {
    Log(LogLevel::Error, "database_unreachable",
        {{"database", server::RedactUrl(settings.databaseUrl)}, {"what", e.what()}});
  } catch (const std::exception& e) {
    Log(LogLevel::Error, "migrate_failed", {{"what", e.what()}});
  }
  // Reached only after one of the catches above has logged its reason.
  return 1;
}

// The file is read and checked before the pool is made, so a bad file is refused without the
// database.
int SetConfig(const server::Settings& settings, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Log(LogLevel::Error, "config_unreadable", {{"file", file}});
    return 1;
  }
  // The parentheses around the first iterator keep this from being read as a function declaration.
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (const std::string why = server::CheckRemoteConfig(body); !why.empty()) {
    Log(LogLevel::Error, "config_refused", {{"file", file}, {"why", why}});
    return 1;
  }
  server::Pool pool(settings.databaseUrl, 1);
  try {
    // SchemaFits has logged the reason already, so nothing is added here.
    if (!SchemaFits(pool, settings.databaseUrl)) return 1;
    server::Store store(pool);
    // The file's own text is handed over, not the parsed form written out again.
    store.SetRemoteConfig(body);
    // Read back from the store, so the ETag printed belongs to the configuration it now holds.
    const server::Store::Config now = store.RemoteConfig();
    std::printf("The remote configuration is set (ETag \"%s\").\n", now.etag.c_str());
    return 0;
  } catch (const std::exception& e) {
    Log(LogLevel::Error, "config_not_set", {{"file", file}, {"what", e.what()}});
  }
  return 1;
}

}  // namespace

// Exits with 2 for settings that do not fit together and with the command's own 0 or 1 otherwise;
// parse errors exit with CLI11's code.
int main(int argc, char** argv) {
  server::Settings settings;
  CLI::App app("Reef Pop's games-services server", "reefpop-server");
  server::AddSettingsOptions(app, settings);
  // No subcommand at all is allowed and means serve.
  app.require_subcommand(0, 1);
  // Fallthrough passes options that the subcommand does not know up to its parent, so the
  // settings' flags also work after the command's name. For set-config they climb through admin,
  // which therefore needs it too.
  CLI::App* serve = app.add_subcommand("serve", "Serve the API (the default)")->fallthrough();
  CLI::App* migrate = app.add_subcommand("migrate", "Apply the schema's missing versions")->fallthrough();
  CLI::App* admin = app.add_subcommand("admin", "Operators' commands")->fallthrough()->require_subcommand(1);
  std::string configFile;
  CLI::App* setConfig =
      admin->add_subcommand("set-config", "Set the remote configuration from a flat JSON file")->fallthrough();
  setConfig->add_option("FILE", configFile, "The JSON object of settings")->required();
  // Returns from main on a parse error and also after --help.
  CLI11_PARSE(app, argc, argv);
  (void)serve;
  // Must follow the parse, which fills the settings. It applies to all the commands, so migrate
  // also refuses a bad listen address.
  if (const std::string why = server::CheckSettings(settings); !why.empty()) {
    Log(LogLevel::Error, "bad_settings", {{"why", why}});
    return 2;
  }
  if (migrate->parsed()) return Migrate(settings);
  if (setConfig->parsed()) return SetConfig(settings, configFile);
  // Needs no test for `serve`, since it is what remains when no other command was given.
  return Serve(settings);
}
