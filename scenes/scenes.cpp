/*
 * Turns the scene list into registrations and wraps each scene's builder in a closure that readies
 * preferences, texts, sound and games services before the builder runs, then makes the camera it
 * named the main one.
 */
#include "scenes/scenes.h"

#include "base/ad_manager.h"
#include "base/my_google.h"
#include "base/remote_info.h"
#include "base/u_android.h"
#include "engine/check.h"
#include "game/data/trans_loader.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"
#include "scenes/scene_setup.h"
#include "scenes/services_screens.h"

void RegisterScenes() {
// Expands the list into calls; scenes.h expands the same list into declarations, so each use must
// undefine the macro afterwards.
#define SCENE(Register) Register();
#include "scenes/scene_list.h"
#undef SCENE
  InstallServicesScreens();
}

void StartAppServices() {
  ADManager::Instance();
  UAndroid::Instance();
  RemoteInfo::Instance();
}

engine::GameObject& MakeMainCamera(engine::Scene& scene, SceneSetup& setup) {
  engine::GameObject& camera = scene.CreateObject("Main Camera");
  camera.tag = "MainCamera";
  setup.mainCamera = &camera.AddComponent<engine::Camera>();
  return camera;
}

void RegisterScene(const std::string& name, SceneBuilder build, std::vector<std::string> preload, Prefs prefs,
                   Sound sound) {
  // Captured by value because the closure outlives this call's parameters; it calls build without
  // moving from it, so every reload can build again.
  auto contract = [name, build = std::move(build), prefs, sound](engine::Scene& scene) {
    // mbLoaded is read at each load, not at registration.
    if (prefs == Prefs::EveryCreation || !DataManager::mbLoaded) DataManager::Instance().LoadPref();
    TransLoader::Instance().Load();
    if (sound == Sound::Needed) SoundManager::Instance();
    if (GamesServices::Installed()) MyGoogle::Instance();
    SceneSetup setup;
    build(scene, setup);
    REEFPOP_CHECK(setup.mainCamera, "scene \"" + name + "\" names no main camera in its SceneSetup");
    engine::Camera::SetMain(setup.mainCamera);
  };
  engine::SceneManager::Register(name, std::move(contract), std::move(preload));
}
