/*
 * Runs each advertisement through a cycle of load, keep, show and reload. Start initializes the
 * client, and its answer begins both loads; Load asks for an advertisement, Keep stores the answer
 * and attaches handlers, and those reload the same kind once it has closed or failed to open.
 * Between these steps control passes through one mailbox shared by the process, emptied in Update,
 * so no step sees the result of a request before a later ApplyMail. Show and ShowVideo only use
 * what is held at that moment.
 */
#include "base/ad_manager.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "base/usettings.h"
#include "engine/application.h"
#include "engine/log.h"

using engine::Debug;
using Kind = AdClient::Kind;

namespace {

// The callbacks capture no controller; each mail receives the one that runs it. The mutex guards
// the list only, not the running of the mails.
struct Mailbox {
  std::mutex mutex;
  std::vector<std::function<void(ADManager&)>> mails;
};
Mailbox& Box() {
  // A local static is built once even if several threads arrive together, so the first Post may
  // come from any thread.
  static Mailbox box;
  return box;
}

// A double as the shortest text that reads back the same (10 -> "10", 2.5 -> "2.5").
std::string Amount(double amount) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, amount);
  // to_chars writes no closing zero, so the string is cut at end. The shortest form of a double
  // fits well within 32 characters.
  return ec == std::errc() ? std::string(buf, end) : std::to_string(amount);
}

}  // namespace

void ADManager::Post(Mail mail) {
  Mailbox& box = Box();
  std::lock_guard lock(box.mutex);
  box.mails.push_back(std::move(mail));
}

void ADManager::ResetToStart() {
  Mailbox& box = Box();
  std::lock_guard lock(box.mutex);
  box.mails.clear();
}

void ADManager::ApplyMail() {
  std::vector<Mail> mails;
  {
    Mailbox& box = Box();
    std::lock_guard lock(box.mutex);
    // The list is swapped out under the lock and run after it is released. A mail that leads to
    // Post would otherwise lock the same mutex twice on one thread, and would grow the list during
    // the loop.
    mails.swap(box.mails);
  }
  // A mail may start a load whose answer comes at once: that one waits for
  // the next frame, like any other.
  for (auto& mail : mails) mail(*this);
}

void ADManager::OnEnable() {
  EventManager::SubscribeFunc(EventType::RemoteConfig, EventManager::FuncListener::Of(this, &ADManager::SetRemoteInfo));
  EventManager::Subscribe(EventType::ShowAd, EventManager::Listener::Of(this, &ADManager::Show));
  EventManager::Subscribe(EventType::ShowVideoAd, EventManager::Listener::Of(this, &ADManager::ShowVideo));
}

// Mirrors OnEnable line by line. The bus compares receiver and member function, so these new
// listeners match the old ones; one left out would stay on the bus with a pointer to this object.
void ADManager::OnDisable() {
  EventManager::UnsubscribeFunc(EventType::RemoteConfig,
                                EventManager::FuncListener::Of(this, &ADManager::SetRemoteInfo));
  EventManager::Unsubscribe(EventType::ShowAd, EventManager::Listener::Of(this, &ADManager::Show));
  EventManager::Unsubscribe(EventType::ShowVideoAd, EventManager::Listener::Of(this, &ADManager::ShowVideo));
}

void ADManager::Start() {
  // No advertisement is requested until this answer has come and been run as mail.
  AdClient::Current().Initialize([](const std::string& status) {
    Post([status](ADManager& self) {
      Debug::Log("MobileAds Initialize : " + status);
      self.LoadInterstitial();
      self.LoadRewardVideo();
    });
  });
}

void ADManager::Update() { ApplyMail(); }

void ADManager::OnDestroy() {
  // The client may already be gone at shutdown, so Current is asked for only while one is
  // installed.
  if (!AdClient::Installed()) return;
  if (interstitial) AdClient::Current().Destroy(interstitial);
  if (rewardBasedVideo) AdClient::Current().Destroy(rewardBasedVideo);
  interstitial = rewardBasedVideo = 0;
}

// ---- loading ----------------------------------------------------------------

// What differs between the two kinds of advertisement: the field that holds
// the loaded one, its unit, its log texts and its reload.
struct ADManager::Slot {
  // A pointer to member, not to a variable: the slots are static and are applied to whichever
  // controller runs the code.
  AdClient::AdId ADManager::*field;
  Kind kind;
  std::string_view unitId;
  const char* failedToLoad;
  const char* loaded;
  const char* closed;
  const char* failedToOpen;
  void (ADManager::*reload)();
};

const ADManager::Slot ADManager::kInterstitial{&ADManager::interstitial,
                                               Kind::Interstitial,
                                               USettings::ADMOB_INTERSTITIAL,
                                               "interstitial ad failed to load an ad with error : ",
                                               "Interstitial ad loaded with response : ",
                                               "Interstitial Ad full screen content closed.",
                                               "Interstitial ad failed to open full screen content with error : ",
                                               &ADManager::LoadInterstitial};

const ADManager::Slot ADManager::kRewardVideo{&ADManager::rewardBasedVideo,
                                              Kind::Rewarded,
                                              USettings::ADMOB_REWARD_ID,
                                              "Rewarded ad failed to load an ad with error : ",
                                              "Rewarded ad loaded with response : ",
                                              "Rewarded Ad full screen content closed.",
                                              "Rewarded ad failed to open full screen content with error : ",
                                              &ADManager::LoadRewardVideo};

void ADManager::LoadInterstitial() { Load(kInterstitial); }

void ADManager::LoadRewardVideo() { Load(kRewardVideo); }

void ADManager::Load(const Slot& slot) {
  AdClient& client = AdClient::Current();
  AdClient::AdId& held = this->*slot.field;
  // The old advertisement goes before the new one is requested. Until Keep stores the answer the
  // field is 0, and Show and IsReadyVideo find nothing.
  if (held) {
    client.Destroy(held);
    held = 0;
  }
  // The slots are static constants, so this pointer stays valid however late the answer arrives.
  const Slot* kind = &slot;
  client.Load(slot.kind, std::string(slot.unitId), [kind](const AdClient::Loaded& loaded) {
    Post([kind, loaded](ADManager& self) { self.Keep(*kind, loaded); });
  });
}

void ADManager::Keep(const Slot& slot, const AdClient::Loaded& loaded) {
  // Needs a handle and an empty error text. A failure is only logged: what is held stays, and no
  // new load starts here.
  if (!loaded.ad || !loaded.error.empty()) {
    Debug::LogError(slot.failedToLoad + loaded.error);
    return;
  }
  Debug::Log(slot.loaded + loaded.responseInfo);
  AdClient& client = AdClient::Current();
  AdClient::AdId& held = this->*slot.field;
  // Two loads in flight (a Show while one was loading): the later answer wins.
  if (held && held != loaded.ad) client.Destroy(held);
  held = loaded.ad;
  const Slot* kind = &slot;
  // The reload goes through the mailbox, so Load does not destroy an advertisement from inside
  // that advertisement's own callback. The error text is copied into its mail because the
  // reference may not last until then.
  client.SetHandlers(
      loaded.ad,
      [kind] {
        Post([kind](ADManager& self) {
          Debug::Log(kind->closed);
          (self.*kind->reload)();
        });
      },
      [kind](const std::string& error) {
        Post([kind, error](ADManager& self) {
          Debug::LogError(kind->failedToOpen + error);
          (self.*kind->reload)();
        });
      });
}

// ---- showing ----------------------------------------------------------------

void ADManager::Show() {
  // An exception from the client ends here as a log line, so the bus goes on to the remaining
  // listeners of ShowAd.
  try {
    AdClient& client = AdClient::Current();
    if (interstitial && client.CanShow(interstitial)) {
      const int c = miRequestCount;
      // Counted before the call to Show, so a request whose Show throws still counts. With a
      // frequency of 2, the counts 0, 1, 2, 3 show at 0 and 2: the first and third requests.
      miRequestCount = c + 1;
      // The remainder truncates like C#'s (its sign follows c); with a
      // frequency of 0 it is c itself, so only the very first request shows.
      const int64_t remainder = miFrequency == 0 ? c : int64_t{c} % miFrequency;
      if (remainder == 0) client.Show(interstitial, {});
    } else {
      LoadInterstitial();
    }
  } catch (const std::exception& e) {
    Debug::Log(std::string("AD is not initialized : ") + e.what());
  }
}

bool ADManager::IsReadyVideo() {
  if (!rewardBasedVideo) return false;
  try {
    // Holding a handle is not enough; the client decides whether it can be shown. An exception
    // counts as not ready.
    return AdClient::Current().CanShow(rewardBasedVideo);
  } catch (const std::exception& e) {
    Debug::Log(std::string("AD is not initialized : ") + e.what());
    return false;
  }
}

void ADManager::ShowVideo() {
  if (!IsReadyVideo()) return;
  try {
    // The reward is separate from the closing handler set in Keep, which does the reload. It is
    // copied into the mail, and Rewarded is published from ApplyMail.
    AdClient::Current().Show(rewardBasedVideo, [](const AdClient::Reward& reward) {
      Post([reward](ADManager&) {
        Debug::Log("Rewarded ad rewarded the user. Type: " + reward.type + ", amount: " + Amount(reward.amount) + ".");
        EventManager::Publish(EventType::Rewarded);
      });
    });
  } catch (const std::exception& e) {
    Debug::Log(std::string("AD is not initialized : ") + e.what());
  }
}

void ADManager::ShowExit() { engine::Application::Quit(); }

void ADManager::HandleRewardBasedVideoRewarded() {
  // Calling an empty std::function would throw, hence the test.
  if (giveReward) giveReward();
}

void ADManager::HandleRewardBasedVideoFailedToLoad() { LoadRewardVideo(); }

void ADManager::HandleRewardBasedVideoClosed() { LoadRewardVideo(); }

// ---- remote configuration ---------------------------------------------------

void ADManager::SetRemoteInfo(const EventManager::Objects& remote) {
  // Element 6 is the seventh, so a shorter list is ignored.
  if (remote.size() <= 6) return;
  // The pointer form of any_cast gives null for another type instead of throwing. It converts
  // nothing: an int64_t or a text leaves the frequency as it was.
  if (const int32_t* frequency = std::any_cast<int32_t>(&remote[6])) miFrequency = *frequency;
}
