// Scene content: each scene is built by name from code.
#pragma once

// Registers every scene of the game with the engine's SceneManager.
void RegisterScenes();

// Scene names.
inline constexpr const char* kSceneGame = "Game";
inline constexpr const char* kSceneTitle = "Title";
