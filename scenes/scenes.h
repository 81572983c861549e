// Scene content: each scene is built by name from code, under the contract of
// scenes/scene_setup.h.
#pragma once

#include "game/define/scene_names.h"

// Registers every scene of scenes/scene_list.h with the engine's SceneManager.
void RegisterScenes();

// Each scene's own registration.
#define SCENE(Register) void Register();
#include "scenes/scene_list.h"
#undef SCENE
