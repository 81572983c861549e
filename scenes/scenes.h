// Scene content: each scene is built by name from code, under the contract of
// scenes/scene_setup.h.
#pragma once

#include "game/define/scene_names.h"

// Registers every scene of scenes/scene_list.h with the engine's SceneManager.
void RegisterScenes();

// The services that start with the app and live for the whole process: the
// advertising controller initialises its client and loads, the device bridge
// listens for the remote configuration, which is fetched. The app starts them
// in the first scene of every run, whichever it is; the loading scene too,
// when a test builds it alone. Once started, calling it again does nothing.
void StartAppServices();

// Each scene's own registration.
#define SCENE(Register) void Register();
#include "scenes/scene_list.h"
#undef SCENE
