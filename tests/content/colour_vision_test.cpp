// The eight bubble colours as players with a colour-vision deficiency see
// them: each bubble picture (ordinary and high-contrast) is rasterised,
// simulated for protanopia, deuteranopia and tritanopia (Machado, Oliveira
// and Fernandes 2009, full severity, on linear RGB), and every pair of
// colours must stay apart by its mark (the outlines part clearly) or by its
// lightness (CIE L* of the body). The figures are printed as a report.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kColours[8] = {"red", "green", "purple", "silver", "blue", "brown", "yellow", "orange"};

struct Matrix {
  const char* name;
  double m[3][3];
};
const Matrix kVision[] = {
    {"normal", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"protanopia", {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}},
    {"deuteranopia",
     {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}},
    {"tritanopia", {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}},
};

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// CIE L* of a linear RGB colour.
double Lightness(const std::array<double, 3>& lin) {
  double y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  return y > 0.008856 ? 116.0 * std::cbrt(y) - 16.0 : 903.3 * y;
}

struct Bubble {
  std::array<double, 3> body{};  // mean linear RGB of the ring between the mark and the rim
  std::vector<bool> mark;        // the mark's pixels
};

// A picture's pixels at 4x, as RGBA bytes, from its SVG text.
std::vector<Uint8> Raster(const std::string& svg, int& n) {
  n = 296;
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* raw = rw ? IMG_LoadSizedSVG_RW(rw, n, n) : nullptr;
  if (rw) SDL_RWclose(rw);
  EXPECT_NE(raw, nullptr) << SDL_GetError();
  if (!raw) return {};
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(raw);
  std::vector<Uint8> out(static_cast<size_t>(n * n * 4));
  for (int y = 0; y < n; ++y)
    std::copy_n(static_cast<const Uint8*>(s->pixels) + y * s->pitch, n * 4, out.data() + y * n * 4);
  SDL_FreeSurface(s);
  return out;
}

std::string ReadText(const std::string& file) {
  std::string text;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
    std::fclose(f);
  }
  return text;
}

// The body's mean colour (linear RGB) on the lower half of the ring between
// the mark and the rim, clear of the highlight; and the mark alone, drawn
// solid from the picture's own mark group (the last group, whose first
// attribute is its fill), as a mask.
Bubble Read(const std::string& file) {
  Bubble out;
  const std::string svg = ReadText(file);
  int n = 0;
  std::vector<Uint8> px = Raster(svg, n);
  if (px.empty()) return out;
  const double c = n / 2.0, unit = n / 74.0;
  int count = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double r = std::hypot(x + 0.5 - c, y + 0.5 - c) / unit;
      if (r > 24.5 && r < 30.0 && y > c) {
        const Uint8* p = &px[static_cast<size_t>((y * n + x) * 4)];
        for (int k = 0; k < 3; ++k) out.body[k] += ToLinear(p[k] / 255.0);
        ++count;
      }
    }
  for (double& v : out.body) v /= std::max(count, 1);
  // The mark group: an ordinary bubble's dark face (its light edge comes
  // first), or the high-contrast bubble's one group after the comment.
  const size_t dark = svg.find("fill-opacity=\"0.55\">");
  const size_t g = dark != std::string::npos ? svg.rfind("<g ", dark) : svg.find("<g ", svg.find("colour mark"));
  EXPECT_NE(g, std::string::npos) << file << ": no colour mark";
  if (g == std::string::npos) return out;
  const size_t open = svg.find('>', g) + 1, close = svg.find("</g>", open);
  std::string head = svg.substr(g, open - g);
  std::string transform;
  if (size_t t = head.find("transform=\""); t != std::string::npos)
    transform = head.substr(t, head.find('"', t + 11) - t + 1);
  const std::string alone =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"74\" height=\"74\" viewBox=\"0 0 74 74\">"
      "<g fill=\"#000000\" " +
      transform + ">" + svg.substr(open, close - open) + "</g></svg>";
  std::vector<Uint8> mark = Raster(alone, n);
  out.mark.assign(static_cast<size_t>(n * n), false);
  for (size_t i = 0; i < out.mark.size() && !mark.empty(); ++i) out.mark[i] = mark[i * 4 + 3] >= 128;
  return out;
}

// How far apart two marks' outlines are: the largest distance from a point
// of either outline to the other outline (the Hausdorff distance), in the
// picture's units (a bubble is 74 across). Two shapes of the same size and
// place differ where their outlines part.
double OutlineDistance(const std::vector<bool>& a, const std::vector<bool>& b) {
  const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(a.size()))));
  auto outline = [n](const std::vector<bool>& m) {
    std::vector<std::pair<int, int>> pts;
    for (int y = 1; y + 1 < n; ++y)
      for (int x = 1; x + 1 < n; ++x) {
        auto at = [&](int xx, int yy) { return m[static_cast<size_t>(yy * n + xx)]; };
        if (at(x, y) && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1))) pts.emplace_back(x, y);
      }
    return pts;
  };
  const auto pa = outline(a), pb = outline(b);
  auto directed = [](const std::vector<std::pair<int, int>>& from, const std::vector<std::pair<int, int>>& to) {
    double worst = 0.0;
    for (auto [x, y] : from) {
      int best = 1 << 30;
      for (auto [u, v] : to) best = std::min(best, (x - u) * (x - u) + (y - v) * (y - v));
      worst = std::max(worst, std::sqrt(static_cast<double>(best)));
    }
    return worst;
  };
  if (pa.empty() || pb.empty()) return 0.0;
  return std::max(directed(pa, pb), directed(pb, pa)) * 74.0 / n;
}

TEST(ColourVision, EveryPairOfColoursStaysApartByMarkOrByLightness) {
  constexpr double kApartOutline = 3.0;  // outlines parting this far (4% of a bubble) tell two marks apart
  constexpr double kApartLightness = 10.0;
  for (const char* suffix : {"", "_hc"}) {
    std::vector<Bubble> bubbles;
    for (const char* colour : kColours)
      bubbles.push_back(Read(std::string(REEFPOP_SPRITES_DIR) + "/bubble_" + colour + suffix + ".svg"));
    std::printf(
        "bubbles%s: how far the marks' outlines part (of 74), and the L* difference of the bodies "
        "(normal/protan/deutan/tritan)\n",
        suffix);
    for (size_t i = 0; i < 8; ++i)
      for (size_t j = i + 1; j < 8; ++j) {
        const double apart = OutlineDistance(bubbles[i].mark, bubbles[j].mark);
        std::string lightness;
        double closest = 1e9;
        for (const Matrix& v : kVision) {
          auto see = [&v](const std::array<double, 3>& c) {
            std::array<double, 3> o{};
            for (int r = 0; r < 3; ++r)
              o[r] = std::clamp(v.m[r][0] * c[0] + v.m[r][1] * c[1] + v.m[r][2] * c[2], 0.0, 1.0);
            return o;
          };
          const double d = std::fabs(Lightness(see(bubbles[i].body)) - Lightness(see(bubbles[j].body)));
          closest = std::min(closest, d);
          char buf[16];
          std::snprintf(buf, sizeof buf, "%s%.0f", lightness.empty() ? "" : "/", d);
          lightness += buf;
        }
        std::printf("  %-6s %-6s marks %4.1f  dL* %s\n", kColours[i], kColours[j], apart, lightness.c_str());
        EXPECT_TRUE(apart >= kApartOutline || closest >= kApartLightness)
            << kColours[i] << " and " << kColours[j] << suffix << ": marks part by " << apart
            << ", lightness as close as " << closest;
      }
  }
}

// The high-contrast marks are larger than the ordinary ones.
TEST(ColourVision, HighContrastMarksAreLarger) {
  for (const char* colour : kColours) {
    auto area = [](const Bubble& b) { return std::count(b.mark.begin(), b.mark.end(), true); };
    const Bubble plain = Read(std::string(REEFPOP_SPRITES_DIR) + "/bubble_" + colour + ".svg");
    const Bubble strong = Read(std::string(REEFPOP_SPRITES_DIR) + "/bubble_" + colour + "_hc.svg");
    EXPECT_GT(area(strong), area(plain) * 13 / 10) << colour;
  }
}

}  // namespace
