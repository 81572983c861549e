// The clients of the outside services, chosen once at start-up: the app
// installs the desktop ones here, a test installs its fakes with each
// interface's SetCurrent. Nothing invents a client later.
#pragma once

#include <optional>

#include "platform/desktop_games_services.h"

// GamesServices and Device: the clients this machine has. Without options the
// run has no games-services client (NoGamesServices).
void InstallDesktopClients(std::optional<DesktopServicesOptions> gamesServices = std::nullopt);
