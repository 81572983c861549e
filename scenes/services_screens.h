// The desktop games services' screens, drawn by the game.
#pragma once

#include "engine/scene.h"

class RankManager;

// Gives the games-services client the game's screens (GamesServices::SetScreens).
void InstallServicesScreens();

// The ranking screen's rows (the ten best and the player's own, with the
// RankManager that fills them) under `parent`, drawn at `order`: the scene
// "Common" and the ranking panel over a level both show them.
RankManager& MakeRankingRows(engine::Scene& scene, engine::Transform* parent, int order);
