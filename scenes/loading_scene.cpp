// The loading scene: the sea, the logo, a bar with a percentage under it,
// and the SceneLoader that loads the first real scene behind them.
#include "base/scene_loader.h"
#include "engine/render.h"
#include "game/base/d.h"
#include "game/data/trans_loader.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_setup.h"
#include "scenes/scenes.h"

using namespace engine;

namespace {

void BuildLoading(Scene& scene, SceneSetup& setup) {
  MakeMainCamera(scene, setup);

  kit::MakeSprite(scene, "Background", "background", {0.f, 0.f, 0.f}, kit::kBackground);
  kit::MakeSprite(scene, "Logo", "title_logo", {0.f, 2.2f, 0.f}, kit::kHud);
  kit::MakeLabel(scene, "TxtTitle", TransLoader::Instance().GetStringAtIndex(D::TXT_TITLE), {0.f, 2.05f, 0.f}, 0.78f,
                 kit::kHudText);

  GameObject& frame = kit::MakeSprite(scene, "ProgressFrame", "loading_frame", {0.f, -2.6f, 0.f}, kit::kHud);
  GameObject& fill = scene.CreateObject("Progress", &frame.transform());
  fill.transform().SetPosition({0.f, -2.6f + 0.01f, 0.f});
  Image& bar = fill.AddComponent<Image>();
  bar.sprite = kit::Sprite("loading_fill");
  bar.size = {4.6f, 0.42f};
  bar.fillAmount = 0.f;
  bar.sortingOrder = kit::kHud + 1;
  TextLabel& percent = kit::MakeLabel(scene, "TxtLoading", "", {0.f, -3.35f, 0.f}, 0.46f, kit::kHudText);

  // The services that start with the app; here the remote configuration is
  // fetched while the bar fills.
  StartAppServices();

  GameObject& root = scene.CreateObject("SceneLoader");
  SceneLoader& loader = root.AddComponent<SceneLoader>();
  loader.FIRST_SCENE_NAME = kSceneTitle;
  loader.imgProgress = &bar;
  loader.txtLoading = &percent;
}

}  // namespace

void RegisterLoadingScene() {
  RegisterScene(kSceneLoading, BuildLoading, {}, Prefs::OncePerProcess, Sound::NotYet);
}
