// The contract every scene of the game is built under.
//
// A scene is one file, scenes/<name>_scene.cpp, whose Register function calls
// RegisterScene below, and one line in scenes/scene_list.h. On every load of
// a registered scene, in this order:
//  1. The engine (SceneManager::LoadSceneNow): the old scene is gone and the
//     time scale is 1, every layer collides with every layer, no main camera
//     is named (the first scene of a run keeps what start-up set instead).
//  2. The preferences (DataManager::LoadPref, which also loads the map
//     rotation): a scene registered with Prefs::EveryCreation (the title
//     screen) loads them each time it is created, so its labels are built
//     in the player's language; any other scene loads them only when no
//     scene of this process has loaded them yet (a run that starts in the
//     level).
//  3. The text table (TransLoader::Load), so labels can take their texts.
//  4. The sound manager exists (SoundManager::Instance, made by its factory
//     on first use and kept for the process), unless the scene is registered
//     with Sound::NotYet: the loading scene plays nothing, and reading every
//     clip before its first frame would hold the start of the app up; the
//     scene it loads lists the clips in its preload, so its background load
//     reads them. The games-services wrapper exists too when the run has a
//     client (MyGoogle, which signs in when it starts and runs the client's
//     replies every frame).
//  5. The builder makes the scene's objects and names its main camera in the
//     SceneSetup: the one drawn through and converting the pointer. A scene
//     without one is a programmer error. A second camera (the game's grey one)
//     is handed to the behaviour that switches to it, which names it with
//     engine::Camera::SetMain; no camera is found by its object's name.
// The builder must not change what 1 to 4 prepared for another scene: a
// behaviour that needs a different time scale or layer switch sets it when it
// wakes, and it lasts until the next load.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/scene.h"

struct SceneSetup {
  engine::Camera* mainCamera = nullptr;
};

enum class Prefs { OncePerProcess, EveryCreation };
enum class Sound { Needed, NotYet };

// The scene's main camera: an object "Main Camera" tagged "MainCamera" with a
// Camera, named in `setup`. Returns the object (a scene adds to it).
engine::GameObject& MakeMainCamera(engine::Scene& scene, SceneSetup& setup);

using SceneBuilder = std::function<void(engine::Scene& scene, SceneSetup& setup)>;

// Registers scene `name` with the engine under the contract above. `preload`
// lists the resources a background load reads first (its progress).
void RegisterScene(const std::string& name, SceneBuilder build, std::vector<std::string> preload = {},
                   Prefs prefs = Prefs::OncePerProcess, Sound sound = Sound::Needed);
