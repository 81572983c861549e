#include "scenes/scenes.h"

void RegisterGameScene();

void RegisterScenes() { RegisterGameScene(); }
