/*
 * Fills the four client slots in one pass, moving parts of the options into the clients that need
 * them; a client already in a slot is destroyed. The options alone decide the games services and
 * the remote configuration, while a headless run decides the device and the advertising.
 */
#include "platform/clients.h"

#include <filesystem>
#include <memory>

#include "engine/application.h"
#include "platform/ad_client.h"
#include "platform/device.h"
#include "platform/games_services.h"
#include "platform/remote_config_client.h"

void InstallDesktopClients(DesktopClientOptions options) {
  if (options.onlineServices) {
    GamesServices::SetCurrent(std::make_unique<OnlineGamesServices>(std::move(*options.onlineServices)));
  } else if (options.gamesServices) {
    GamesServices::SetCurrent(std::make_unique<DesktopGamesServices>(std::move(*options.gamesServices)));
  } else {
    // A service that is absent still gets a client, because Current() stops the program on an
    // empty slot.
    GamesServices::SetCurrent(std::make_unique<NoGamesServices>());
  }
  if (engine::Application::isHeadless()) {
    Device::SetCurrent(std::make_unique<HeadlessDevice>());
    AdClient::SetCurrent(std::make_unique<NoAdClient>());
  } else {
    Device::SetCurrent(std::make_unique<DesktopDevice>(std::move(options.device)));
    AdClient::SetCurrent(std::make_unique<DesktopAdClient>(std::move(options.ads)));
  }
  if (options.remoteConfigUrl.empty()) {
    RemoteConfigClient::SetCurrent(std::make_unique<NoRemoteConfigClient>());
  } else {
    CurlRemoteConfigClient::Options remote;
    remote.url = options.remoteConfigUrl;
    remote.cacheFile =
        options.remoteConfigCache.empty()
            ? (std::filesystem::path(engine::Application::persistentDataPath()) / "remote_config.json").string()
            : options.remoteConfigCache;
    RemoteConfigClient::SetCurrent(std::make_unique<CurlRemoteConfigClient>(remote));
  }
}
