#include "platform/clients.h"

#include <memory>

#include "platform/device.h"
#include "platform/games_services.h"

void InstallDesktopClients(std::optional<DesktopServicesOptions> gamesServices) {
  if (gamesServices) GamesServices::SetCurrent(std::make_unique<DesktopGamesServices>(std::move(*gamesServices)));
  else GamesServices::SetCurrent(std::make_unique<NoGamesServices>());
  Device::SetCurrent(std::make_unique<DesktopDevice>());
}
