// The advertising controller: interstitials at the configured frequency and
// the exit. Until an ad client is installed it shows nothing.
#pragma once

#include "base/mono_singleton.h"

class ADManager : public MonoSingleton<ADManager> {
 public:
  static ADManager& Create(engine::Scene& scene) { return CreateOnNewObject(scene); }

  // Requests an interstitial (none yet: there is no ad client).
  void Show();
  // Ends the app at once; shows no advertisement.
  void ShowExit();
};
