// The clients of the outside services, chosen once at start-up: the app
// installs the desktop ones here, a test installs its fakes with each
// interface's SetCurrent. Nothing invents a client later.
#pragma once

// GamesServices and Device: the clients this machine has.
void InstallDesktopClients();
