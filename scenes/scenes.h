// Scene content: each scene is built by name from code.
#pragma once

#include "game/define/scene_names.h"

// Registers every scene of the game with the engine's SceneManager.
void RegisterScenes();
