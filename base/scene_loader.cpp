#include "base/scene_loader.h"

#include <cmath>

#include "base/u_android.h"

using namespace engine;

std::string SceneLoader::ProgressText(float p) {
  // The float's exact value: 0.125f is exactly 12.5 per cent and goes to 12.
  const double percent = static_cast<double>(p) * 100.0;
  double whole = std::floor(percent);
  const double rest = percent - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return std::to_string(static_cast<long long>(whole)) + "%";
}

void SceneLoader::OnEnable() {
  if (FIRST_SCENE_NAME.empty()) {
    // The label keeps the text the scene gave it; the app stays here.
    UAndroid::Instance().ShowToastShort("First Scene is not set.");
    return;
  }
  if (txtLoading) txtLoading->text = "0%";
  StartCoroutine(LoadRoutine());
}

Routine SceneLoader::LoadRoutine() {
  co_await WaitForSeconds{1.f};
  asyncOper = startLoad(FIRST_SCENE_NAME);
  asyncOper->allowSceneActivation = false;
  for (;;) {
    const float p = asyncOper->progress;
    if (p >= 0.9f) break;
    if (imgProgress) imgProgress->fillAmount = p;
    if (txtLoading) txtLoading->text = ProgressText(p);
    co_await NextFrame{};
  }
  // The bar never shows 0.9 to 1: the load is ready, so it is full.
  if (imgProgress) imgProgress->fillAmount = 1.f;
  if (txtLoading) txtLoading->text = "100%";
  co_await WaitForSeconds{0.2f};
  asyncOper->allowSceneActivation = true;
}
