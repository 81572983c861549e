/*
 * Measures an SVG's bytes against a budget and reports either its declared size or the first
 * reason to refuse it. The checks run from cheap to costly: byte count, XML parse, one walk that
 * counts elements and path segments, then the size from width, height and viewBox. Size comes last
 * because the final limit multiplies it by the element count from the walk. Nothing is kept
 * between calls.
 */
#include "engine/svg_budget.h"

#include <pugixml.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/decimal_text.h"

namespace engine {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '\f'; }

// The segments the rasteriser flattens in a path's data or a shape's point
// list: each command letter, and each pair of numbers (a point).
size_t Segments(std::string_view data) {
  size_t letters = 0, numbers = 0;
  bool inNumber = false;
  for (char c : data) {
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) || c == '.';
    if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') ++letters;
    if (digit && !inNumber) ++numbers;
    // An exponent's 'e' keeps the number open, so "1e5" counts once; a sign or separator closes
    // it, so "10-20" counts as two.
    inNumber = digit || ((c == 'e' || c == 'E') && inNumber);
  }
  // "M10 20 30 40" has one letter and four numbers, giving 1 + 2 = 3; an odd number left over
  // rounds up to a whole point.
  return letters + (numbers + 1) / 2;
}

// A length with its unit, in pixels at 96 dpi. `percentOf` is what 100% is.
std::optional<double> Length(std::string_view text, double percentOf) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = ReadDecimal(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  std::string_view unit(end, static_cast<size_t>(text.data() + text.size() - end));
  struct Unit {
    const char* name;
    double px;
  };
  // Pixels per unit, from 96 to the inch: "25.4mm" gives 25.4 × 9.6 / 2.54 = 96. em and ex are
  // fixed at 16 and 8, whatever font size the file sets.
  static constexpr Unit kUnits[] = {{"", 1},         {"px", 1},       {"in", 96},  {"cm", 96 / 2.54},
                                    {"mm", 9.6 / 2.54}, {"pt", 96.0 / 72}, {"pc", 16}, {"em", 16},
                                    {"ex", 8}};
  for (const Unit& u : kUnits)
    if (unit == u.name) return value * u.px;
  // "50%" of a viewBox 200 wide is 100; without a viewBox it comes to 0, which CheckSvg refuses as
  // no size.
  if (unit == "%") return value / 100 * percentOf;
  return std::nullopt;
}

}  // namespace

SvgCheck CheckSvg(std::string_view bytes, const std::string& name, const SvgBudget& budget) {
  SvgCheck out;
  auto fail = [&](const std::string& why) {
    out.error = name + ": " + why;
    return out;
  };
  // Comes before the parse, so an oversized file never has a document tree built for it.
  if (bytes.size() > budget.maxBytes)
    return fail(std::to_string(bytes.size()) + " bytes, more than the " + std::to_string(budget.maxBytes) +
                " a sprite may have");
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
  if (!parsed) return fail(std::string("not well-formed XML: ") + parsed.description());
  pugi::xml_node svg = doc.document_element();
  if (std::strcmp(svg.name(), "svg") != 0) return fail("the root element is not <svg>");

  // Every element once, without recursion however deep the nesting.
  size_t elements = 0, segments = 0;
  for (pugi::xml_node n = svg; n;) {
    if (n.type() == pugi::node_element) {
      if (++elements > budget.maxElements)
        return fail("more than " + std::to_string(budget.maxElements) + " elements");
      // A missing attribute reads as an empty string and adds 0, so no test for the element's kind
      // is needed.
      segments += Segments(n.attribute("d").value()) + Segments(n.attribute("points").value());
      if (segments > budget.maxPathSegments)
        return fail("more than " + std::to_string(budget.maxPathSegments) + " path segments");
    }
    // Goes down first; with no child, climbs to the nearest ancestor that has a next sibling.
    // Reaching the root again ends the walk, so comments after it are not visited.
    if (pugi::xml_node child = n.first_child()) {
      n = child;
      continue;
    }
    while (n && n != svg && !n.next_sibling()) n = n.parent();
    if (!n || n == svg) break;
    n = n.next_sibling();
  }

  double viewW = 0, viewH = 0;
  // Without a viewBox both view sizes stay 0, so width and height must then be given as lengths of
  // their own.
  if (const char* box = svg.attribute("viewBox").value(); *box) {
    double v[4];
    std::string_view rest(box);
    for (double& x : v) {
      while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
      auto [end, ec] = ReadDecimal(rest.data(), rest.data() + rest.size(), x);
      if (ec != std::errc() || !std::isfinite(x)) return fail("a viewBox that is not four numbers");
      rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    }
    viewW = v[2];
    viewH = v[3];
  }
  auto side = [&](const char* attribute, double view) -> std::optional<double> {
    const char* text = svg.attribute(attribute).value();
    // Each side falls back on its own: width="50" with viewBox "0 0 100 200" gives 50 x 200.
    if (!*text) return view;
    return Length(text, view);
  };
  std::optional<double> w = side("width", viewW), h = side("height", viewH);
  if (!w || !h) return fail("a width or height in no known unit");
  if (*w <= 0 || *h <= 0) return fail("no size: neither width and height nor a viewBox");
  if (*w > budget.maxSide || *h > budget.maxSide) {
    char size[64];
    std::snprintf(size, sizeof size, "%.0f x %.0f", *w, *h);
    return fail(std::string("declares ") + size + " pixels, more than " + std::to_string(int(budget.maxSide)) +
                " a side");
  }
  // Multiplied as doubles, so large counts cannot wrap round. The root counts as an element too:
  // at 8192 x 8192, four elements cost about 2.7e8 and pass the default budget, five cost about
  // 3.4e8 and fail.
  if (const double cost = static_cast<double>(elements) * *w * *h; cost > budget.maxRasterCost) {
    char text[160];
    std::snprintf(text, sizeof text, "%zu elements over %.0f x %.0f pixels, more than the %.0f element-pixels a sprite may cost",
                  elements, *w, *h, budget.maxRasterCost);
    return fail(text);
  }
  // Filled in only once every check has passed; a refused file leaves these at 0 beside its error.
  out.width = *w;
  out.height = *h;
  out.elements = elements;
  return out;
}

}  // namespace engine
