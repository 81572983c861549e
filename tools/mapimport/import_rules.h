// Reading the open level format of other free bubble shooters into our
// pattern codes: levels are blocks of rows split by blank lines, rows of
// cells split by spaces, alternating 8 and 7 cells from an 8-cell row (the
// 7-cell rows indented), a digit 0-7 for a colour and '-' for an empty cell.
// Those levels have no crabs: PlaceCrabs gives each level its crabs by a
// rule of ours.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mapimport {

// Their colour digit -> our bubble code, the one table of the importer.
inline constexpr std::array<int, 8> kColourOf = {12 /*0 red*/,   14 /*1 green*/, 15 /*2 blue*/,  10 /*3 yellow*/,
                                                 16 /*4 purple*/, 11 /*5 orange*/, 17 /*6 silver*/, 13 /*7 brown*/};

struct Level {
  int number = 0;            // 1 for the file's first level
  std::vector<int> codes;    // our codes, eight a row; empty when the level is refused
  std::string error;         // why it was refused
};

// Every level of the text, in order, each read or refused on its own.
std::vector<Level> ReadLevels(std::string_view text);

// How many crabs a level of `bubbles` bubbles gets: one for every twelve, one
// to four.
int CrabCount(int bubbles);
// Turns the bubbles that hold the most others up (those whose loss drops the
// most bubbles) into crabs of their colour, preferring, among equals, one a
// shot can reach (the least buried), then the lowest on the board, then the
// leftmost.
void PlaceCrabs(std::vector<int>& codes);

}  // namespace mapimport
