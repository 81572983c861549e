// The advertising client: interstitials and rewarded ads, as the game's
// advertising controller uses them.
//
// Threading: completions and the events of a shown ad (closed, failed to
// open, rewarded) may run on any thread, as a mobile SDK delivers them; the
// controller hands them to the main thread before it touches anything.
// Requests (Initialize, Load, CanShow, Show, Destroy) come from the main
// thread. CanShow and Show may throw std::exception when the client is not
// ready; the controller catches it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/client_slot.h"

class AdClient : public ClientSlot<AdClient, "AdClient"> {
 public:
  enum class Kind { Interstitial, Rewarded };
  // A loaded ad; 0 is none.
  using AdId = uint64_t;
  struct Loaded {
    AdId ad = 0;               // 0 when the load failed
    std::string error;         // why it failed
    std::string responseInfo;  // the ad's response information, as text
  };
  struct Reward {
    std::string type;
    double amount = 0;
  };
  using InitDone = std::function<void(const std::string& status)>;
  using LoadDone = std::function<void(const Loaded& result)>;
  using Closed = std::function<void()>;
  using FailedToOpen = std::function<void(const std::string& error)>;
  using Rewarded = std::function<void(const Reward& reward)>;

  virtual ~AdClient() = default;

  virtual void Initialize(InitDone done) = 0;
  virtual void Load(Kind kind, const std::string& unitId, LoadDone done) = 0;
  // The handlers of a loaded ad's full-screen content.
  virtual void SetHandlers(AdId ad, Closed closed, FailedToOpen failed) = 0;
  virtual bool CanShow(AdId ad) = 0;
  // Shows a loaded ad; `rewarded` hears the reward of a rewarded ad that was
  // watched to its end (never for an interstitial).
  virtual void Show(AdId ad, Rewarded rewarded) = 0;
  virtual void Destroy(AdId ad) = 0;

  // The client in use (Current, Installed, SetCurrent) is the ClientSlot's,
  // installed once at start-up like the games-services client.
};

// No advertising at all (a headless run): nothing is ever loaded and nothing
// answers; one line says so at initialisation.
class NoAdClient : public AdClient {
 public:
  void Initialize(InitDone done) override;
  void Load(Kind, const std::string&, LoadDone) override {}
  void SetHandlers(AdId, Closed, FailedToOpen) override {}
  bool CanShow(AdId) override { return false; }
  void Show(AdId, Rewarded) override {}
  void Destroy(AdId) override {}
};

// Scripted by tests. Loads succeed or fail as told, answer at once or when
// the test delivers them (from any thread it likes), and shown ads close,
// fail to open or grant their reward when the test says.
class FakeAdClient : public AdClient {
 public:
  bool loadSucceeds = true;
  bool replyAtOnce = true;   // false: completions wait for DeliverReplies()
  bool canShow = true;       // what CanShow answers for a loaded ad
  bool throwOnShow = false;  // CanShow and Show throw, as an uninitialised SDK does
  std::string loadError = "No fill";
  std::string initStatus = "Ready";

  struct Record {
    Kind kind;
    AdId ad;
    Closed closed;
    FailedToOpen failed;
    Rewarded rewarded;
    bool destroyed = false;
  };

  void Initialize(InitDone done) override;
  void Load(Kind kind, const std::string& unitId, LoadDone done) override;
  void SetHandlers(AdId ad, Closed closed, FailedToOpen failed) override;
  bool CanShow(AdId ad) override;
  void Show(AdId ad, Rewarded rewarded) override;
  void Destroy(AdId ad) override;

  // Runs the completions held back, in request order (safe from any thread).
  void DeliverReplies();
  size_t pendingReplies() const;

  // The shown ad of this kind closes, fails to open, or grants its reward.
  void CloseShown(Kind kind);
  void FailShown(Kind kind, const std::string& error);
  void RewardShown(const Reward& reward);

  int initializations = 0;
  std::vector<std::pair<Kind, std::string>> loads;  // kind and unit id of every request
  std::vector<AdId> shows;                          // every ad shown, in order
  std::vector<AdId> destroyed;
  const Record* Find(AdId ad) const;
  AdId Shown(Kind kind) const;  // the last ad of this kind shown, or 0

 private:
  void Reply(std::function<void()> reply);
  Record* FindMutable(AdId ad);
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
  std::vector<Record> records_;
  AdId next_ = 0;
};
