#include "platform/clients.h"

#include <memory>

#include "platform/ad_client.h"
#include "platform/device.h"
#include "platform/games_services.h"

void InstallDesktopClients() {
  GamesServices::SetCurrent(std::make_unique<DesktopGamesServices>());
  Device::SetCurrent(std::make_unique<DesktopDevice>());
  AdClient::SetCurrent(std::make_unique<NoAdClient>());
}
