// The text form of a player record that reefpop-save prints and reads: one "name=value" line per
// member, numbers in decimal, strings as JSON strings or null, the week list as a JSON array.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/player_data.h"

// JSON string literal: \" \\ \b \f \n \r \t, other control characters (C0, DEL, C1) as \u00xx,
// everything else as raw UTF-8.
std::string QuoteJson(std::string_view text);

// The members in the given order (PlayerData member indices; all of them when empty).
std::string PlayerDataToText(const PlayerData& data, std::span<const int> memberOrder = {});

struct PlayerDataTextResult {
  std::optional<PlayerData> data;
  std::string error;  // "line N: ..." when data is empty
};

// Reads the text back. Lines may come in any order; a member that has no line keeps the value of
// a new record; blank lines are skipped. The week list is built entry by entry, as the game
// builds it. Unknown or repeated names, numbers out of range and malformed JSON are errors.
PlayerDataTextResult PlayerDataFromText(std::string_view text);
