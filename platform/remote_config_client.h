// The remote-configuration client: one small JSON document, a flat object
// of settings, fetched once per process from an address (http, https or
// file), with typed reads by key and a default.
//
// Threading: requests and Poll() come from the main thread; completions run
// inside Poll(), on the main thread, which the owner calls once a frame.
// Nothing blocks a frame: transfers advance a step in each Poll().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/client_slot.h"
#include "platform/remote_config_response.h"

class RemoteConfigClient : public ClientSlot<RemoteConfigClient, "RemoteConfigClient"> {
 public:
  using Checked = std::function<void(bool connected)>;
  using Initialized = std::function<void(bool ok)>;
  using Fetched = std::function<void(const RemoteConfigResponse& response)>;

  virtual ~RemoteConfigClient() = default;

  // Whether the configuration's host can be reached now.
  virtual void CheckInternetConnection(Checked done) = 0;
  // Prepares remote access (the service core and an anonymous sign-in where
  // the service has them); false ends the caller's start.
  virtual void Initialize(Initialized done) = 0;
  // Fetches the document; `done` is the fetch-completed event, with the
  // response and its origin.
  virtual void Fetch(Fetched done) = 0;
  // Moves the transfers on and runs the completions that are due.
  virtual void Poll() = 0;
  // Whether there is an address to fetch from at all; without one nothing
  // is asked and nothing is said.
  virtual bool hasAddress() const { return true; }

  // The client in use (Current, Installed, SetCurrent) is the ClientSlot's,
  // installed once at start-up like the games-services client.
};

// No remote configuration (a headless run without --remote-config, a build
// without an address): no address, no connection, and a fetch answers with
// the defaults.
class NoRemoteConfigClient : public RemoteConfigClient {
 public:
  bool hasAddress() const override { return false; }
  void CheckInternetConnection(Checked done) override { done(false); }
  void Initialize(Initialized done) override { done(true); }
  void Fetch(Fetched done) override { done(RemoteConfigResponse()); }
  void Poll() override {}
};

// The real client over libcurl's multi interface. A fetch that fails (no
// network, a DNS failure, a timeout, an HTTP status other than 200, a body
// that is not a JSON object or is over the cap) logs one line with the
// reason and answers with the cached document (origin 1) when the cache
// file holds a valid one, else with none (origin 0). A good body is answered
// at once (origin 2) and written to the cache file whole, flushed, on a
// thread of its own.
class CurlRemoteConfigClient : public RemoteConfigClient {
 public:
  struct Options {
    std::string url;               // http://, https:// or file://
    std::string cacheFile;         // "" keeps no cache
    long timeoutMs = 4000;         // the whole fetch
    long connectTimeoutMs = 1500;  // also the reachability test
    size_t maxBytes = 64 * 1024;
  };
  explicit CurlRemoteConfigClient(Options options);
  ~CurlRemoteConfigClient() override;

  void CheckInternetConnection(Checked done) override;
  void Initialize(Initialized done) override { done(true); }
  void Fetch(Fetched done) override;
  void Poll() override;

  // Transfers still running (tests, benchmarks).
  size_t running() const;
  // Waits until the last good document is in the cache file (tests).
  void WaitForCache();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Scripted by tests: the connection test's answer and the response of a
// fetch, given at once or when the test delivers them.
class FakeRemoteConfigClient : public RemoteConfigClient {
 public:
  bool connected = true;
  bool initializeSucceeds = true;
  bool replyAtOnce = true;
  RemoteConfigResponse response;

  int checks = 0, initializations = 0, fetches = 0, polls = 0;

  void CheckInternetConnection(Checked done) override;
  void Initialize(Initialized done) override;
  void Fetch(Fetched done) override;
  void Poll() override;
  // Runs the held-back completions at the next Poll.
  void DeliverReplies() { deliver_ = true; }

 private:
  void Reply(std::function<void()> reply);
  std::vector<std::function<void()>> pending_;
  bool deliver_ = false;
};
