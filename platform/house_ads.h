// The desktop's advertising client: our own house advertisements. An
// interstitial is a full-screen card promoting a tip of the game or one of
// the maker's other games, closable after a short countdown; a rewarded ad
// is a card with a ring that fills while it plays and reports its reward
// when it completes (closing it early gives none). The cards speak the
// game's language, and the back key closes them as their close button does
// (the interstitial's once its countdown is over). Answers come on the main
// thread, a moment after the request, as a network would give them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ad_client.h"

class DesktopAdClient : public AdClient {
 public:
  struct Promo {
    std::string title, message;      // in Korean
    std::string titleEn, messageEn;  // in English; empty: as in Korean
    std::string picture;             // a sprite resource path
  };
  struct Options {
    std::vector<Promo> promos;  // shown in turn
    // Whether the game speaks English now; empty: as the system language says.
    std::function<bool()> english;
    float loadSeconds = 0.3f;
    float closeAfterSeconds = 3.f;  // the interstitial's countdown
    float rewardSeconds = 5.f;      // how long the rewarded ad plays
    std::string rewardType = "house";
    double rewardAmount = 1;
  };
  explicit DesktopAdClient(Options options);

  void Initialize(InitDone done) override;
  void Load(Kind kind, const std::string& unitId, LoadDone done) override;
  void SetHandlers(AdId ad, Closed closed, FailedToOpen failed) override;
  bool CanShow(AdId ad) override;
  void Show(AdId ad, Rewarded rewarded) override;
  void Destroy(AdId ad) override;

 private:
  struct Record {
    AdId id;
    Kind kind;
    size_t promo;
    bool shown = false;
    Closed closed;
    FailedToOpen failed;
  };
  Record* Find(AdId ad);
  Options options_;
  std::vector<Record> records_;
  AdId next_ = 0;
  size_t nextPromo_ = 0;
};
