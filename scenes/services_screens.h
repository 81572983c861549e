// The desktop games services' screens, drawn by the game.
#pragma once

// Gives the desktop client the game's screens (DesktopGamesServices::SetScreens).
void InstallServicesScreens();
