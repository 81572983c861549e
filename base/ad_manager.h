// The advertising controller: one interstitial and one rewarded video kept
// loaded, an interstitial shown on every n-th ready request (n, the
// frequency, is 2 until the remote configuration says otherwise), a rewarded
// video on request, and the app's exit.
//
// The advertising client may answer on any thread. Its completions never
// touch this object there: each is posted to a mailbox that the controller
// empties on the main thread, in its Update, before anything is stored, a
// load is started or Rewarded is published.
#pragma once

#include <functional>
#include <string>

#include "base/event_manager.h"
#include "base/mono_singleton.h"
#include "engine/process_state.h"
#include "platform/ad_client.h"

class ADManager : public MonoSingleton<ADManager> {
 public:
  static ADManager& Create(engine::Scene& scene) { return CreateOnNewObject(scene); }

  int miMilgiFree = 2;  // the card game's; the bubble game does not read it

  // Asks for an interstitial: every Frequency()-th request that finds one
  // ready shows it; a request without one starts a load and does not count.
  void Show();
  // Shows the rewarded video if one is ready; nothing otherwise.
  void ShowVideo();
  // Ends the app at once; no advertisement.
  void ShowExit();
  void LoadInterstitial();
  void LoadRewardVideo();

  int Frequency() const { return miFrequency; }
  void SetFrequency(int frequency) { miFrequency = frequency; }
  int RequestCount() const { return miRequestCount; }
  bool HasInterstitial() const { return interstitial != 0; }
  bool HasRewardVideo() const { return rewardBasedVideo != 0; }

  // Bus listener of RemoteConfig: element 6, when it is an integer, is the new frequency.
  void SetRemoteInfo(const EventManager::Objects& remote);

  // Not attached to any event of the client.
  void HandleRewardBasedVideoRewarded();
  void HandleRewardBasedVideoFailedToLoad();
  void HandleRewardBasedVideoClosed();

  // The game's reward for a watched video (its progress store lives above
  // this layer); empty: nothing is given.
  static inline std::function<void()> giveReward;

  // Completions waiting for the main thread, dropped (tests).
  static void ResetToStart();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  using Mail = std::function<void(ADManager&)>;
  // From any thread: runs `mail` on the main thread in the next Update.
  static void Post(Mail mail);
  void ApplyMail();

  struct Slot;
  static const Slot kInterstitial, kRewardVideo;
  void Load(const Slot& slot);
  void Keep(const Slot& slot, const AdClient::Loaded& loaded);
  bool IsReadyVideo();

  AdClient::AdId interstitial = 0;
  AdClient::AdId rewardBasedVideo = 0;
  bool rewardBasedEventHandlersSet = false;
  int miFrequency = 2;
  int miRequestCount = 0;
};
REEFPOP_PROCESS_STATE(ADManager, Service, &ADManager::ResetToStart);
