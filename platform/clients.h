// The clients of the outside services, chosen once at start-up: the app
// installs the desktop ones here, a test installs its fakes with each
// interface's SetCurrent. Nothing invents a client later.
#pragma once

#include <optional>
#include <string>

#include "platform/desktop_games_services.h"
#include "platform/device.h"
#include "platform/house_ads.h"
#include "platform/online_games_services.h"

struct DesktopClientOptions {
  // The desktop games services; none: no games-services client (NoGamesServices).
  std::optional<DesktopServicesOptions> gamesServices;
  // The games services of a server (--services http://...); set, it is used
  // in place of the desktop ones.
  std::optional<OnlineServicesOptions> onlineServices;
  // Where the remote configuration is fetched from (http, https or file);
  // empty: no remote configuration in this run.
  std::string remoteConfigUrl;
  // Where its last good document is kept; empty: remote_config.json in the
  // profile folder.
  std::string remoteConfigCache;
  // The desktop device's settings (a window's; a headless run has no device).
  DesktopDevice::Options device;
  // The house advertisements of a window's advertising client.
  DesktopAdClient::Options ads;
};

// GamesServices, Device, AdClient and RemoteConfigClient: the clients this
// machine has. A headless run has no device and no advertising.
void InstallDesktopClients(DesktopClientOptions options = {});
