// The names the game's scenes are registered and loaded under.
#pragma once

inline constexpr const char* kSceneLoading = "Loading";
inline constexpr const char* kSceneGame = "Game";
inline constexpr const char* kSceneTitle = "Title";
inline constexpr const char* kSceneCommon = "Common";  // the ranking screen
inline constexpr const char* kSceneEditor = "Editor";  // the map editor
