// What an SVG sprite may cost, checked on its bytes before the rasteriser
// sees them: the rasteriser's time grows faster than the file (one path of
// hundreds of thousands of segments takes minutes) and a size in physical
// units (mm, cm, in, pt, pc) can ask for gigabytes. Pure: no SDL.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct SvgBudget {
  size_t maxBytes = size_t{1} << 20;  // the shipped sprites are below 16 KB
  size_t maxElements = 10000;         // they have at most a few hundred
  size_t maxPathSegments = 20000;     // path commands and point pairs, all paths together
  double maxSide = 8192;              // declared width or height, in pixels at 96 dpi
  // The rasteriser's time is at most its pixels times the elements it fills
  // them with: elements × width × height at the declared size. The shipped
  // sprites cost at most 7·10^7 (the background drawn at 1440x2560, 2.6·10^8);
  // full-canvas fills at this cost take about 3 s, once. Drawn larger, a
  // sprite's texture is kept within the same cost (rasterised smaller and
  // scaled up).
  double maxRasterCost = 3e8;
};

struct SvgCheck {
  std::optional<std::string> error;  // "<name>: <why>" when the sprite must not be drawn
  double width = 0, height = 0;      // the declared size in pixels (width/height, else the viewBox)
  size_t elements = 0;
};

// Checks `bytes` (a whole SVG file) against the budget. `name` names the file
// in the error. The declared size counts in every unit: px or none, in, cm,
// mm, pt, pc, em, ex and % (of the viewBox).
SvgCheck CheckSvg(std::string_view bytes, const std::string& name, const SvgBudget& budget = {});

}  // namespace engine
