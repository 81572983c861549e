// What the saved-game reader promises for any bytes, checked by its fuzz
// target and, on the corpus, by every test run: a refusal gives a reason; an
// accepted file has a play time of zero or more and no more body than it had
// bytes, and writing it back gives a file that reads to the same game and
// writes the same again.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/saved_games_folder.h"

namespace saved_game_checks {

// "" when every promise holds, else the broken one.
inline std::string CheckSavedGame(std::span<const std::uint8_t> data) {
  std::string why;
  const auto game = SavedGamesFolder::Decode(data, &why);
  if (!game) return why.empty() ? "refused without a reason" : "";
  if (game->playedMs < 0) return "a negative play time";
  if (game->bytes.size() > data.size()) return "more body than bytes";
  const auto written = SavedGamesFolder::Encode(*game);
  const auto again = SavedGamesFolder::Decode(written, &why);
  if (!again) return "its own written form is refused: " + why;
  if (again->name != game->name || again->description != game->description || again->playedMs != game->playedMs ||
      again->modifiedMs != game->modifiedMs || again->bytes != game->bytes || again->version != game->version ||
      again->basedOn != game->basedOn)
    return "written back, it reads to another game";
  if (SavedGamesFolder::Encode(*again) != written) return "writing it again gives other bytes";
  return "";
}

}  // namespace saved_game_checks
