/*
 * Fills the desktop games services' catalogue with this game's two leaderboards and five
 * achievements, keyed by the ids in GPGSIds.
 */
#include "base/services_catalogue.h"

#include <string>

#include "base/gpgs_ids.h"

ServicesCatalogue GameServicesCatalogue() {
  ServicesCatalogue c;
  c.boards = {{std::string(GPGSIds::leaderboard_level), "Cleared levels"},
              {std::string(GPGSIds::leaderboard_rescue), "Rescued crabs"}};
  // The last number is the size: 10 or 100 for the counted ones, 1 for a single step.
  c.achievements = {
      {std::string(GPGSIds::achievement_1), "First rescue", "Free your first baby crab", 1},
      {std::string(GPGSIds::achievement_2), "Ten levels", "Clear 10 levels", 10},
      {std::string(GPGSIds::achievement_3), "Crab keeper", "Free 100 baby crabs", 100},
      {std::string(GPGSIds::achievement_4), "Steady roof", "Clear a level before the roof comes down", 1},
      {std::string(GPGSIds::achievement_5), "Deep reef", "Reach level 100", 1},
  };
  return c;
}
