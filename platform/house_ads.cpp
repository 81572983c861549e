/*
 * Serves house advertisements from a list of promos, drawn as cards by the device overlay. Load
 * makes a record for the next promo and reports its id after a delay; SetHandlers attaches
 * callbacks to that id, Show builds the card from the record, and Destroy erases it. A record can
 * be shown once, so another showing needs another Load. The countdown and the reward are driven by
 * the card's tick function, which works on copied values rather than on the record.
 */
#include "platform/house_ads.h"

#include <cmath>
#include <memory>

#include "engine/log.h"
#include "platform/device_overlay.h"

DesktopAdClient::DesktopAdClient(Options options) : options_(std::move(options)) {
  // The list must not be empty, because Load takes the promo index modulo its size.
  if (options_.promos.empty()) options_.promos.push_back({"Reef Pop", "", "", "", ""});
}

// The pointer goes into records_, so it is good only until a Load or Destroy changes the vector.
DesktopAdClient::Record* DesktopAdClient::Find(AdId ad) {
  for (auto& r : records_)
    if (r.id == ad) return &r;
  return nullptr;
}

void DesktopAdClient::Initialize(InitDone done) {
  DeviceOverlay::Get().RunAfter(0.f, [done = std::move(done)] { done("House ads ready"); });
}

void DesktopAdClient::Load(Kind kind, const std::string& unitId, LoadDone done) {
  // Ids start at 1, and the promo index wraps: with three promos the loads take 0, 1, 2, 0.
  Record record{++next_, kind, nextPromo_++ % options_.promos.size(), false, {}, {}};
  Loaded loaded{record.id, "", unitId + " : house ad \"" + options_.promos[record.promo].title + "\""};
  records_.push_back(std::move(record));
  DeviceOverlay::Get().RunAfter(options_.loadSeconds, [done = std::move(done), loaded] { done(loaded); });
}

void DesktopAdClient::SetHandlers(AdId ad, Closed closed, FailedToOpen failed) {
  if (Record* r = Find(ad)) {
    r->closed = std::move(closed);
    r->failed = std::move(failed);
  }
}

bool DesktopAdClient::CanShow(AdId ad) {
  Record* r = Find(ad);
  return r && !r->shown;
}

void DesktopAdClient::Show(AdId ad, Rewarded rewarded) {
  Record* r = Find(ad);
  if (!r) return;
  if (r->shown) {
    if (r->failed) r->failed("The ad has already been shown.");
    return;
  }
  r->shown = true;
  const Promo& promo = options_.promos[r->promo];
  engine::Debug::Log(std::string("Ads : showing the house ") +
                     (r->kind == Kind::Interstitial ? "interstitial" : "rewarded ad") + " \"" + promo.title + "\"");
  // Copied, since the card may outlive the record once Destroy has erased it.
  Closed closed = r->closed;
  const bool english = DeviceOverlay::InEnglish(options_.english);
  auto say = [english](const std::string& ko, const std::string& en) { return english && !en.empty() ? en : ko; };
  const std::string close = say("닫기", "Close");
  DeviceOverlay::Card card;
  card.title = say(promo.title, promo.titleEn);
  card.message = say(promo.message, promo.messageEn);
  card.picture = promo.picture;
  card.pausesGame = true;
  // The back key is the close button: it waits as the button does.
  card.backButton = 0;
  if (r->kind == Kind::Interstitial) {
    card.footnote = say("광고", "Ad");
    const float wait = options_.closeAfterSeconds;
    card.buttons.push_back({close, closed});
    // The close button counts down first.
    auto last = std::make_shared<int>(-1);
    card.tick = [wait, last, close](CardView& view, float seconds) {
      // With a wait of 3, half a second in gives ceil(2.5) = 3 and the label shows 3; at 3 seconds
      // it gives 0, which enables the button and restores its text.
      const int left = static_cast<int>(std::ceil(wait - seconds));
      if (left == *last) return;
      *last = left;
      view.SetButtonEnabled(0, left <= 0);
      view.SetButtonLabel(0, left > 0 ? std::to_string(left) : close);
    };
  } else {
    card.footnote = say("보상형 광고: 끝까지 보면 보상을 받아요", "Rewarded ad: watch to the end for your reward");
    card.ring = true;
    const float length = options_.rewardSeconds;
    const Reward reward{options_.rewardType, options_.rewardAmount};
    auto granted = std::make_shared<bool>(false);
    card.buttons.push_back({close, closed});
    const std::string done = say("보상을 받았어요!", "Reward received!");
    card.tick = [length, reward, granted, rewarded, done](CardView& view, float seconds) {
      view.SetRing(length > 0.f ? seconds / length : 1.f);
      // Copies of this function share granted, so the reward is given once, at the first tick to
      // reach the full length.
      if (*granted || seconds < length) return;
      *granted = true;
      view.SetMessage(done);
      if (rewarded) rewarded(reward);
    };
  }
  DeviceOverlay::Get().ShowCard(std::move(card));
}

void DesktopAdClient::Destroy(AdId ad) {
  std::erase_if(records_, [ad](const Record& r) { return r.id == ad; });
}
