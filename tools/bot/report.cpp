/*
 * Turns the per-map totals into a CSV table, a Markdown table and a PNG chart. Add folds one
 * played level at a time into plain sums, and the means are worked out from those sums when asked
 * for, so nothing has to be kept in step. WriteReport walks the finished list once for both tables
 * and then passes it to DrawCharts, which stacks the panels on one SDL surface. A Panel carries
 * its values as functions, which lets DrawPanel treat all the charts alike. The two intended
 * curves are shared by the tables and the charts, so a change to them shows in both.
 */
#include "tools/bot/report.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/window.h"

namespace fs = std::filesystem;

namespace bot {

// With 50 shots and 2 clears this is 25. With no clear, 60 shots over 3 games give 60 + 20 = 80,
// which is worse than a single clear in those 60 shots would have been. No games at all give 0.
double MapStats::shotsPerClear() const {
  if (clears) return static_cast<double>(shots) / clears;
  return games ? static_cast<double>(shots) + static_cast<double>(shots) / games : 0.0;
}

// A level that never reached its first shot still counts as a game here. The map number is left
// alone, so the caller must have set it.
void MapStats::Add(const LevelResult& r) {
  ++games;
  shots += r.shots;
  descents += r.descents;
  if (r.clear) {
    ++clears;
    clearShots += r.shots;
  }
}

double IntendedClearRate(int map) {
  // Every early map nearly always; the last ones still most of the time.
  const double t = std::clamp(map, 0, 99) / 99.0;
  // The square keeps the early maps high and puts most of the drop late: map 0 gives 100, map 50
  // about 89.8 and map 99 gives 60. The clamp makes later numbers repeat the value of map 99.
  return 100.0 - 40.0 * t * t;
}

double IntendedShotsPerClear(int map) {
  // A few shots on the first maps, rising a little faster towards the end.
  const double t = std::clamp(map, 0, 99) / 99.0;
  // Map 0 gives 4, map 50 about 4 + 5.05 + 3.57 = 12.6, and map 99 gives 28.
  return 4.0 + 10.0 * t + 14.0 * t * t;
}

namespace {

// ---- the charts -------------------------------------------------------------------

constexpr int kWidth = 1400;
constexpr int kPanelHeight = 420;
// Margins inside each panel for its title, labels and axis. They leave a plot of 1400 - 90 - 30 =
// 1280 by 420 - 56 - 44 = 320 pixels.
constexpr int kLeft = 90, kRight = 30, kTop = 56, kBottom = 44;

// Holds plain pointers and frees none of them; DrawCharts creates and releases the surface and
// fonts. The surface must be set before any drawing, while a missing font just makes Text draw
// nothing.
struct Canvas {
  SDL_Surface* surface = nullptr;
  TTF_Font* font = nullptr;
  TTF_Font* bold = nullptr;

  Uint32 Rgb(Uint8 r, Uint8 g, Uint8 b) const { return SDL_MapRGB(surface->format, r, g, b); }
  void Fill(int x, int y, int w, int h, Uint32 colour) {
    SDL_Rect rect{x, y, w, h};
    SDL_FillRect(surface, &rect, colour);
  }
  // A line `thick` pixels wide, as squares along it.
  void Line(double x0, double y0, double x1, double y1, int thick, Uint32 colour) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    // Two steps a pixel leave no gaps after rounding. At least one step keeps the division below
    // valid when both ends are the same point.
    const int steps = std::max(1, static_cast<int>(len * 2));
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      Fill(static_cast<int>(std::lround(x0 + (x1 - x0) * t)) - thick / 2,
           static_cast<int>(std::lround(y0 + (y1 - y0) * t)) - thick / 2, thick, thick, colour);
    }
  }
  // Text with its left (align 0), centre (1) or right (2) at x, its top at y.
  void Text(const std::string& text, int x, int y, int align, SDL_Color colour, bool strong = false) {
    TTF_Font* f = strong ? bold : font;
    if (!f || text.empty()) return;
    SDL_Surface* t = TTF_RenderUTF8_Blended(f, text.c_str(), colour);
    if (!t) return;
    // The x given is the anchor, so the rendered width decides the shift: a text 40 wide at x 100
    // starts at 100, 80 or 60 for align 0, 1 or 2.
    SDL_Rect at{x - (align == 1 ? t->w / 2 : align == 2 ? t->w : 0), y, t->w, t->h};
    SDL_BlitSurface(t, nullptr, surface, &at);
    SDL_FreeSurface(t);
  }
};

// A round top for an axis: 1, 2, 2.5 or 5 times a power of ten.
double NiceTop(double v) {
  // The logarithm below needs a positive value, and a chart with nothing but zeros still needs a
  // top above zero to divide by.
  if (v <= 0) return 1.0;
  // The power of ten at or below v. For 23 it is 10, and the steps 10 and 20 are too low, so the
  // top becomes 25.
  const double p = std::pow(10.0, std::floor(std::log10(v)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (m * p >= v) return m * p;
  // Reached if rounding in log10 or pow leaves p a little too small for the steps above.
  return 10.0 * p;
}

// Drops the decimal from whole values: 20 prints as "20" and 2.5 as "2.5". The tolerance lets a
// sum that is off by a rounding error still count as whole.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, std::fabs(v - std::round(v)) < 1e-9 ? "%.0f" : "%.1f", v);
  return text;
}

// The panel table fills these fields by position, so their order matters there. `measured` must be
// set, as DrawPanel calls it without a test.
struct Panel {
  std::string title;
  std::string unit;
  std::function<double(const MapStats&)> measured;
  std::function<double(int)> intended;  // empty: no intended curve
  double top = 0;                       // 0: from the data
  std::string intendedLabel;
};

void DrawPanel(Canvas& c, int y0, const Panel& p, const std::vector<MapStats>& maps) {
  const SDL_Color ink{30, 40, 60, 255}, grey{110, 120, 135, 255};
  const int plotW = kWidth - kLeft - kRight, plotH = kPanelHeight - kTop - kBottom;
  const int px = kLeft, py = y0 + kTop;
  double top = p.top;
  if (top <= 0) {
    for (const MapStats& m : maps) top = std::max(top, p.measured(m));
    if (p.intended)
      for (const MapStats& m : maps) top = std::max(top, p.intended(m.map));
    // Adds 5% of headroom before rounding up: a highest value of 28 becomes 29.4 and the axis ends
    // at 50. The intended values count for the listed maps alone.
    top = NiceTop(top * 1.05);
  }
  c.Text(p.title, px, y0 + 14, 0, ink, true);
  // Grid and the value axis.
  for (int i = 0; i <= 5; ++i) {
    const int y = py + plotH - plotH * i / 5;
    c.Fill(px, y, plotW, 1, c.Rgb(222, 228, 236));
    c.Text(Number(top * i / 5) + p.unit, px - 8, y - 9, 2, grey);
  }
  c.Fill(px, py, 1, plotH + 1, c.Rgb(150, 160, 175));
  c.Fill(px, py + plotH, plotW, 1, c.Rgb(150, 160, 175));
  // One bar a map, at its map number.
  const double slot = static_cast<double>(plotW) / 100.0;
  auto xOf = [&](int map) { return px + slot * (map + 0.5); };
  // Screen y grows downwards, so the value is subtracted from the bottom edge. The clamp keeps the
  // curve inside the plot, since it covers maps that may not have helped set the top.
  auto yOf = [&](double v) { return py + plotH - plotH * std::clamp(v / top, 0.0, 1.0); };
  for (const MapStats& m : maps) {
    const double v = p.measured(m);
    // The height comes from the rounded distance to the bottom line, so each bar stands exactly on
    // the axis.
    const int h = static_cast<int>(std::lround(py + plotH - yOf(v)));
    const bool never = m.clears == 0;
    c.Fill(static_cast<int>(xOf(m.map) - slot * 0.38), py + plotH - h, std::max(1, static_cast<int>(slot * 0.76)), h,
           never ? c.Rgb(214, 72, 72) : c.Rgb(52, 132, 196));
  }
  for (int map = 0; map < 100; map += 10) {
    c.Fill(static_cast<int>(xOf(map)), py + plotH, 1, 6, c.Rgb(150, 160, 175));
    c.Text(std::to_string(map), static_cast<int>(xOf(map)), py + plotH + 8, 1, grey);
  }
  c.Text("map", px + plotW, py + plotH + 8, 2, grey);
  if (p.intended) {
    // Draws 99 pieces joining maps 0 to 99, whichever maps were played, so a partial report still
    // shows the whole curve.
    for (int map = 0; map < 99; ++map)
      c.Line(xOf(map), yOf(p.intended(map)), xOf(map + 1), yOf(p.intended(map + 1)), 3, c.Rgb(240, 150, 30));
    c.Fill(px + plotW - 330, y0 + 22, 28, 4, c.Rgb(240, 150, 30));
    c.Text(p.intendedLabel, px + plotW - 294, y0 + 14, 0, ink);
  }
}

// Returns false when the surface cannot be made or the PNG cannot be saved. Without a usable font
// the charts are still drawn and saved, just without text.
bool DrawCharts(const std::string& path, const std::vector<MapStats>& maps, int seeds) {
  const bool ttf = TTF_WasInit() > 0 || TTF_Init() == 0;
  Canvas c;
  const std::vector<Panel> panels = {
      {"Clear rate (bars; red: never cleared)", "%", [](const MapStats& m) { return m.clearRate(); }, IntendedClearRate,
       100.0, "intended: at least this often"},
      {"Difficulty: shots per clear, the lost games' shots included", "",
       [](const MapStats& m) { return m.shotsPerClear(); }, IntendedShotsPerClear, 0.0, "intended difficulty"},
      {"Mean shots of a cleared game", "", [](const MapStats& m) { return m.meanShotsToClear(); }, nullptr, 0.0, ""},
      {"Mean roof descents per game", "", [](const MapStats& m) { return m.meanDescents(); }, nullptr, 0.0, ""},
  };
  // The first panel starts at 60, below the heading, and 10 pixels remain under the last one.
  // Adding an entry to `panels` makes the picture taller by itself.
  const int height = 70 + kPanelHeight * static_cast<int>(panels.size());
  c.surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!c.surface) return false;
  const std::string fontFile = engine::Renderer::fontPath();
  if (ttf && !fontFile.empty()) {
    c.font = TTF_OpenFont(fontFile.c_str(), 17);
    c.bold = TTF_OpenFont(fontFile.c_str(), 21);
  }
  c.Fill(0, 0, kWidth, height, c.Rgb(250, 251, 253));
  c.Text("Reef Pop: the bot on every map, " + std::to_string(seeds) + (seeds == 1 ? " seed" : " seeds") + " each",
         kLeft, 22, 0, SDL_Color{30, 40, 60, 255}, true);
  for (size_t i = 0; i < panels.size(); ++i) DrawPanel(c, 60 + kPanelHeight * static_cast<int>(i), panels[i], maps);
  const bool ok = IMG_SavePNG(c.surface, path.c_str()) == 0;
  // Fonts must be closed while SDL_ttf is still running, so this comes before TTF_Quit.
  if (c.font) TTF_CloseFont(c.font);
  if (c.bold) TTF_CloseFont(c.bold);
  SDL_FreeSurface(c.surface);
  if (ttf) TTF_Quit();
  return ok;
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing flushes what is still buffered, so a full disk shows up in the test below. A file that
  // never opened fails the same test.
  out.close();
  if (out) return true;
  std::fprintf(stderr, "reefpop-bot: cannot write %s\n", path.string().c_str());
  return false;
}

}  // namespace

bool WriteReport(const std::string& dir, const std::vector<MapStats>& maps, int seeds, const std::string& summary) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::ostringstream csv, md;
  char row[256];
  csv << "map,games,clears,clear_rate,mean_shots_clear,shots_per_clear,intended_shots_per_clear,intended_clear_rate,"
         "mean_descents\n";
  md << "# Map report\n\n"
     << "`reefpop-bot --report` played every map with seeds 1 to " << seeds
     << ". Shots per clear counts every shot on the map, the lost games' too, over its clears (a map never cleared: "
        "all its shots and one game's more).\n\n"
     << "```\n"
     << summary << "\n```\n\n"
     << "![map report](map-report.png)\n\n"
     << "| map | games | clears | clear rate | intended at least | mean shots of a clear | shots per clear | "
        "intended | mean roof descents |\n"
     << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const MapStats& m : maps) {
    std::snprintf(row, sizeof row, "%d,%d,%d,%.1f,%.2f,%.2f,%.2f,%.1f,%.2f\n", m.map, m.games, m.clears, m.clearRate(),
                  m.meanShotsToClear(), m.shotsPerClear(), IntendedShotsPerClear(m.map), IntendedClearRate(m.map),
                  m.meanDescents());
    csv << row;
    // The mean is rounded to a tenth first so that 12.04 prints as "12" and not "12.0". The string
    // Number returns lives until the end of this whole statement, long enough for snprintf to read
    // it.
    std::snprintf(row, sizeof row, "| %d | %d | %d | %.0f%% | %.0f%% | %s | %.1f | %.1f | %.2f |\n", m.map, m.games,
                  m.clears, m.clearRate(), IntendedClearRate(m.map),
                  m.clears ? Number(std::round(m.meanShotsToClear() * 10) / 10).c_str() : "-", m.shotsPerClear(),
                  IntendedShotsPerClear(m.map), m.meanDescents());
    md << row;
  }
  bool ok = WriteText(fs::path(dir) / "report.csv", csv.str());
  // The write stands before `&& ok` so that it is tried even when the CSV failed; the other way
  // round would skip it.
  ok = WriteText(fs::path(dir) / "report.md", md.str()) && ok;
  const std::string png = (fs::path(dir) / "map-report.png").string();
  if (!DrawCharts(png, maps, seeds)) {
    std::fprintf(stderr, "reefpop-bot: cannot write %s: %s\n", png.c_str(), SDL_GetError());
    ok = false;
  }
  return ok;
}

}  // namespace bot
