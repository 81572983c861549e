// The sprite set: every picture the scenes ask for exists at its size, and uses
// only what the game's SVG rasteriser (nanosvg) draws.
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// Authored at 100 px per world unit; width and height equal the viewBox.
const std::map<std::string, std::pair<int, int>>& ExpectedSizes() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  // Keys are file names without ".svg" and each pair is width, then height: baby_crab is 56 by 48
  // pixels, or 0.56 by 0.48 world units.
  static const std::map<std::string, std::pair<int, int>> kSizes = {
      {"bubble_red", {74, 74}}, {"bubble_green", {74, 74}}, {"bubble_purple", {74, 74}},
      {"bubble_silver", {74, 74}}, {"bubble_blue", {74, 74}}, {"bubble_brown", {74, 74}},
      {"bubble_yellow", {74, 74}}, {"bubble_orange", {74, 74}}, {"baby_crab", {56, 48}},
      {"crab_free", {160, 130}}, {"crab_free_walk", {160, 130}}, {"roof", {720, 150}},
      {"wall_left", {40, 1280}}, {"wall_right", {40, 1280}}, {"background", {720, 1280}},
      {"launcher", {200, 160}}, {"aim_pivot_arrow", {40, 120}}, {"wheel", {110, 110}},
      {"shoot_crab_idle", {220, 180}}, {"shoot_crab_aim", {220, 180}}, {"shoot_crab_like", {220, 180}},
      {"shoot_crab_dislike", {220, 180}}, {"top_bar", {720, 120}}, {"icon_crab", {60, 50}},
      {"btn_pause", {90, 90}}, {"ghost_bubble", {74, 74}}, {"dot", {100, 20}}, {"marker", {20, 20}},
      {"explosion", {120, 120}}, {"shine", {400, 400}}, {"fish_a", {120, 80}}, {"fish_b", {120, 80}},
      {"moving_crab", {160, 130}}, {"popup_panel", {600, 700}}, {"popup_small", {560, 380}},
      {"button_green", {300, 100}}, {"button_blue", {300, 100}}, {"button_orange", {300, 100}},
      {"icon_home", {70, 70}}, {"icon_resume", {70, 70}}, {"icon_leader", {70, 70}},
      {"icon_rate", {70, 70}}, {"icon_share", {70, 70}}, {"icon_more", {70, 70}},
      {"icon_music", {70, 70}}, {"icon_effect", {70, 70}}, {"icon_aim", {70, 70}},
      {"toggle_on", {120, 64}}, {"toggle_off", {120, 64}}, {"finger", {100, 120}},
      {"hurry_cover", {720, 1280}}, {"title_logo", {600, 300}}, {"octopus_head", {300, 280}},
      {"octopus_leg_up", {230, 230}}, {"octopus_leg_down", {250, 250}}, {"bg_bubble", {40, 40}}, {"crab_sad", {160, 130}},
      {"icon_exit", {70, 70}}, {"icon_eraser", {70, 70}}, {"tool_ring", {100, 100}}, {"button_round", {110, 110}},
      {"icon_practice", {70, 70}}, {"icon_contrast", {70, 70}}, {"icon_aim_help", {70, 70}}, {"bubble_red_hc", {74, 74}},
      {"bubble_green_hc", {74, 74}},
      {"bubble_purple_hc", {74, 74}}, {"bubble_silver_hc", {74, 74}}, {"bubble_blue_hc", {74, 74}},
      {"bubble_brown_hc", {74, 74}}, {"bubble_yellow_hc", {74, 74}}, {"bubble_orange_hc", {74, 74}},
      {"tidetiles", {200, 200}}, {"promo_shellmatch", {200, 200}}, {"kelpjump", {200, 200}},
  };
  return kSizes;
}

// Elements nanosvg ignores or cannot resolve; a picture relying on them would
// look different in the game than in a browser.
const std::set<std::string> kUnsupported = {"text", "tspan", "filter", "mask", "clipPath", "use",
                                            "style", "image", "foreignObject", "pattern", "symbol"};

// Goes through the descendants of the node, not the node itself, and adds to the three sets across
// the whole recursion. References are only collected here, because a url can stand before the
// element that defines its id; the caller compares them once the walk is done.
void Walk(pugi::xml_node node, std::set<std::string>& ids, std::set<std::string>& refs,
          std::set<std::string>& bad) {
  for (pugi::xml_node child : node.children()) {
    // Text and comments have no attributes or child elements to look at.
    if (child.type() != pugi::node_element) continue;
    std::string name = child.name();
    // The sets merge repeats, so an element used many times in one picture is reported once.
    if (kUnsupported.count(name)) bad.insert("<" + name + ">");
    for (pugi::xml_attribute a : child.attributes()) {
      std::string an = a.name();
      std::string value = a.value();
      if (an == "id") ids.insert(value);
      // These attributes can ask for the same effects without a listed element being present, so
      // they are caught separately.
      if (an == "filter" || an == "mask" || an == "clip-path" || an == "style") bad.insert(an + "=");
      // An absent attribute is fine; only a value other than the two that SVG defines is reported.
      if (an == "gradientUnits" && value != "userSpaceOnUse" && value != "objectBoundingBox") {
        bad.insert("gradientUnits=" + value);
      }
      // Captures the id alone, so "url(#g1)" gives "g1". It is static because compiling a regex
      // for each attribute would be slow.
      static const std::regex kUrl(R"(url\(#([^)]+)\))");
      // One value may hold several references. The iterator points into the string, so it needs
      // the named copy in value and not a temporary.
      for (std::sregex_iterator it(value.begin(), value.end(), kUrl), end; it != end; ++it) {
        refs.insert((*it)[1]);
      }
    }
    Walk(child, ids, refs, bad);
  }
}

TEST(Sprites, EveryPictureExistsAtItsSizeAndUsesOnlyWhatTheRasteriserDraws) {
  const std::filesystem::path dir = REEFPOP_SPRITES_DIR;
  // Driven by the table, so a new picture is checked only after it is added there.
  for (const auto& [name, size] : ExpectedSizes()) {
    const std::filesystem::path file = dir / (name + ".svg");
    SCOPED_TRACE(file.filename().string());
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_file(file.c_str());
    // A missing or malformed file ends the whole test, while the size and content checks below let
    // the remaining pictures be examined.
    ASSERT_TRUE(parsed) << parsed.description();
    pugi::xml_node svg = doc.document_element();
    ASSERT_STREQ(svg.name(), "svg");
    // A missing attribute reads as 0 and so fails the comparison.
    EXPECT_EQ(svg.attribute("width").as_int(), size.first);
    EXPECT_EQ(svg.attribute("height").as_int(), size.second);
    // Compared as exact text, so for baby_crab it must read "0 0 56 48", with single spaces and no
    // decimals.
    EXPECT_EQ(std::string(svg.attribute("viewBox").value()),
              "0 0 " + std::to_string(size.first) + " " + std::to_string(size.second));

    std::set<std::string> ids, refs, bad;
    Walk(svg, ids, refs, bad);
    for (const std::string& b : bad) ADD_FAILURE() << "unsupported: " << b;
    // A reference without a matching id would leave the shape without its intended paint.
    for (const std::string& r : refs) EXPECT_TRUE(ids.count(r)) << "url(#" << r << ") has no definition";
  }
}

}  // namespace
