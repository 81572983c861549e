/*
 * Checks the constants of USettings and GPGSIds for their form and for how they agree with each
 * other. Split cuts a string at a separator and IsPackageId builds on it, so one rule judges both
 * the game's own package name and the entries of the in-house list. The tests only read constants
 * and share no state, so their order does not matter.
 */
#include "base/usettings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/gpgs_ids.h"

namespace {

// Empty pieces are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty piece, so
// the result has at least one element. For the last piece end is npos; npos - start exceeds what
// is left, and substr stops at the end of the text.
std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(sep, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Accepts exactly three parts, each starting with a lower-case letter and going on with letters,
// digits or underscores: "com.reefpop" fails for having two parts, "com.9x.app" for its leading
// digit.
bool IsPackageId(std::string_view id) {
  const auto parts = Split(id, '.');
  if (parts.size() != 3) return false;
  for (const auto& p : parts) {
    if (p.empty() || !std::islower(static_cast<unsigned char>(p[0]))) return false;
    for (char c : p) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
  }
  return true;
}

TEST(USettingsTest, IdentifiersHaveTheirForms) {
  EXPECT_TRUE(IsPackageId(USettings::PACKAGE_NAME)) << USettings::PACKAGE_NAME;
  EXPECT_EQ(USettings::DEVELOPER_ID.size(), 19u);
  for (char c : USettings::DEVELOPER_ID) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)));

  // Store addresses follow from the package name and the developer id.
  EXPECT_EQ(USettings::URL_MARKET_WEB,
            "https://play.google.com/store/apps/details?id=" + std::string(USettings::PACKAGE_NAME));
  EXPECT_EQ(USettings::URL_MARKET_PUB_WEB,
            "https://play.google.com/store/apps/dev?id=" + std::string(USettings::DEVELOPER_ID));

  for (std::string_view id : {GPGSIds::leaderboard_level, GPGSIds::achievement_2, GPGSIds::achievement_3,
                              GPGSIds::achievement_1, GPGSIds::leaderboard_rescue, GPGSIds::achievement_4,
                              GPGSIds::achievement_5}) {
    EXPECT_EQ(id.size(), 18u) << id;
  }
  EXPECT_EQ(USettings::GOOGLE_LEADERBOARD1, GPGSIds::leaderboard_level);
  EXPECT_EQ(USettings::GOOGLE_LEADERBOARD2, GPGSIds::leaderboard_rescue);
  EXPECT_NE(USettings::GOOGLE_LEADERBOARD1, USettings::GOOGLE_LEADERBOARD2);
}

TEST(USettingsTest, InHouseListSplitsIntoThreePackagesInOrder) {
  const auto ids = Split(USettings::DEFAULT_INHOUSE, ':');
  ASSERT_EQ(ids.size(), 3u);
  for (const auto& id : ids) {
    EXPECT_TRUE(IsPackageId(id)) << id;
    EXPECT_NE(id, USettings::PACKAGE_NAME);
  }
  EXPECT_EQ(ids.front(), "com.reefpop.tidetiles");
}

TEST(USettingsTest, WeeklyBoardsHaveTwoEmptyEntries) {
  ASSERT_EQ(USettings::GOOGLE_LEADERBOARD_WEEK.size(), 2u);
  EXPECT_EQ(USettings::GOOGLE_LEADERBOARD_WEEK[0], "");
  EXPECT_EQ(USettings::GOOGLE_LEADERBOARD_WEEK[1], "");
}

TEST(USettingsTest, TextsAreKoreanAndAdIdsHaveTheSdkForms) {
  // Hangul syllables (U+AC00..U+D7A3) start with the bytes EA..ED in UTF-8.
  for (std::string_view text : {USettings::TITLE_SHARE, USettings::ALARM_MESSAGE1, USettings::ALARM_MESSAGE2}) {
    bool hangul = false;
    // One lead byte anywhere is enough. Without the casts a signed char would hold 0xEA as -22 and
    // the range would never match.
    for (char c : text) hangul |= static_cast<unsigned char>(c) >= 0xEA && static_cast<unsigned char>(c) <= 0xED;
    EXPECT_TRUE(hangul) << text;
  }
  EXPECT_NE(USettings::ALARM_MESSAGE1, USettings::ALARM_MESSAGE2);
  const std::string publisher = "ca-app-pub-1234567890123456";
  EXPECT_EQ(USettings::ADMOB_APPID.substr(0, publisher.size()), publisher);
  // The app id has "~" after the publisher number, where the ad unit ids below have "/".
  EXPECT_EQ(USettings::ADMOB_APPID.substr(publisher.size(), 1), "~");
  EXPECT_EQ(USettings::ADMOB_INTERSTITIAL.substr(0, publisher.size() + 1), publisher + "/");
  EXPECT_EQ(USettings::ADMOB_REWARD_ID.substr(0, publisher.size() + 1), publisher + "/");
  EXPECT_NE(USettings::ADMOB_INTERSTITIAL, USettings::ADMOB_REWARD_ID);
}

}  // namespace
