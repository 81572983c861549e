// The leaderboards and achievements of this game as the desktop games
// services present them (titles, achievement names and sizes).
#pragma once

#include "platform/desktop_games_services.h"

ServicesCatalogue GameServicesCatalogue();
