// The loading scene's controller: after a second it loads the first real
// scene in the background, shows the load's progress on a bar and a
// percentage each frame, and lets the switch happen 0.2 s after the load is
// ready (at 0.9, when it waits for permission to switch).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/object.h"
#include "engine/process_state.h"
#include "engine/render.h"
#include "engine/routine.h"
#include "engine/scene.h"

class SceneLoader : public engine::Behaviour {
 public:
  std::string FIRST_SCENE_NAME = "Title";  // set in the scene
  engine::Image* imgProgress = nullptr;    // filled to the progress
  engine::TextLabel* txtLoading = nullptr;
  std::shared_ptr<engine::AsyncOperation> asyncOper;

  // How a background load is started: the engine's, unless a test gives its own.
  static inline std::function<std::shared_ptr<engine::AsyncOperation>(const std::string&)> startLoad =
      engine::SceneManager::LoadSceneAsync;
  // The engine's load again (tests).
  static void ResetToStart() { startLoad = engine::SceneManager::LoadSceneAsync; }

  // The label for a progress p: "{0}%" with p × 100 rounded to the nearest
  // whole number, a half to the even one (0.125 → "12%", 0.375 → "38%").
  static std::string ProgressText(float p);

 protected:
  void OnEnable() override;

 private:
  engine::Routine LoadRoutine();
};
REEFPOP_PROCESS_STATE(SceneLoader, Service, &SceneLoader::ResetToStart);
