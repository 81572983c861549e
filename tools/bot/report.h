// reefpop-bot's map report: per map, what the bot's games on it came to, as a
// table (CSV and Markdown) and charts (PNG, drawn on SDL surfaces with the
// game's font), beside the difficulty the maps are meant to have.
#pragma once

#include <string>
#include <vector>

#include "tools/bot/bot.h"

namespace bot {

struct MapStats {
  int map = 0;
  int games = 0;
  int clears = 0;
  int shots = 0;       // every shot of every game
  int clearShots = 0;  // the shots of the cleared games
  int descents = 0;    // every roof descent of every game
  double clearRate() const { return games ? 100.0 * clears / games : 0.0; }
  double meanShotsToClear() const { return clears ? static_cast<double>(clearShots) / clears : 0.0; }
  double meanDescents() const { return games ? static_cast<double>(descents) / games : 0.0; }
  // The difficulty: the shots it takes to clear the map, the lost games'
  // shots included (every shot on it over its clears; all its shots plus one
  // game's worth when it was never cleared, so it stays on the chart).
  double shotsPerClear() const;
  void Add(const LevelResult& r);
};

// The difficulty the maps are shaped to: the bot clears each map at least
// this often (in percent) ...
double IntendedClearRate(int map);
// ... in about this many shots per clear, rising smoothly over the maps.
double IntendedShotsPerClear(int map);

// Writes DIR/report.csv, DIR/report.md and DIR/map-report.png; `summary` is
// the bot's summary line, quoted in the Markdown. False (with a line on
// stderr) when a file could not be written.
bool WriteReport(const std::string& dir, const std::vector<MapStats>& maps, int seeds, const std::string& summary);

}  // namespace bot
