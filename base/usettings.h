// The values that differ from one product of this code base to the next. Everything that names
// the product, its maker or its accounts is a placeholder of this build, kept here and in
// gpgs_ids.h so that a publisher changes them in one place; the store addresses follow from
// PACKAGE_NAME and DEVELOPER_ID.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/gpgs_ids.h"

namespace usettings_detail {

// Joins string constants at compile time, so the derived addresses stay constants.
template <const std::string_view&... Parts>
struct Join {
  static constexpr auto Build() {
    constexpr std::size_t size = (Parts.size() + ... + 0);
    std::array<char, size + 1> out{};
    std::size_t at = 0;
    ((std::copy(Parts.begin(), Parts.end(), out.begin() + at), at += Parts.size()), ...);
    return out;
  }
  static constexpr auto chars = Build();
  static constexpr std::string_view value{chars.data(), chars.size() - 1};
};

inline constexpr std::string_view kStoreHost = "https://play.google.com";
inline constexpr std::string_view kAppDetailsPath = "/store/apps/details?id=";
inline constexpr std::string_view kDeveloperPath = "/store/apps/dev?id=";
inline constexpr std::string_view kPackageName = "com.reefpop.bubbles";
inline constexpr std::string_view kDeveloperId = "1234567890123456789";

}  // namespace usettings_detail

struct USettings {
  // Features this build contains; nothing tests them at run time.
  static constexpr bool USE_SAVED_GAMES = true;
  static constexpr bool USE_REWARD_VIDEO = true;
  static constexpr bool IS_MULTIPLAY_GAME = false;

  static constexpr std::string_view PACKAGE_NAME = usettings_detail::kPackageName;
  static constexpr std::string_view COMPANY = "Reef Pop Studio";
  static constexpr std::string_view DEVELOPER_ID = usettings_detail::kDeveloperId;

  static constexpr std::string_view URL_MARKET_WEB =
      usettings_detail::Join<usettings_detail::kStoreHost, usettings_detail::kAppDetailsPath,
                             usettings_detail::kPackageName>::value;
  // The store page of any app: this followed by its package id.
  static constexpr std::string_view URL_MARKET_APP_PREFIX =
      usettings_detail::Join<usettings_detail::kStoreHost, usettings_detail::kAppDetailsPath>::value;
  static constexpr std::string_view URL_MARKET_PUB_WEB =
      usettings_detail::Join<usettings_detail::kStoreHost, usettings_detail::kDeveloperPath,
                             usettings_detail::kDeveloperId>::value;

  static constexpr std::string_view EMAIL_ADDRESS = "support@reefpop.example";
  static constexpr std::string_view EMAIL_SUBJECT = "[Reef Pop] 문의";

  // The maker's other games, in the order in which they are offered.
  static constexpr std::string_view DEFAULT_INHOUSE =
      "com.reefpop.tidetiles:com.reefpop.shellmatch:com.reefpop.kelpjump";

  // The one promoted game with a picture of its own; every other id's picture
  // is named after the id's third piece.
  static constexpr std::string_view PROMOTION_PACKAGE = "com.reefpop.shellmatch";
  static constexpr std::string_view PROMOTION_IMAGE = "promo_shellmatch";
  // What the desktop's installed-app test knows of, joined by ":".
  static constexpr std::string_view DESKTOP_INSTALLED_APPS = "com.reefpop.tidetiles";

  // Weekly boards by week of the year counted from 0; only weeks 0 and 1 name one (none yet).
  static inline const std::array<std::string, 2> GOOGLE_LEADERBOARD_WEEK{"", ""};

  static constexpr std::string_view GOOGLE_LEADERBOARD1 = GPGSIds::leaderboard_level;
  static constexpr std::string_view GOOGLE_LEADERBOARD2 = GPGSIds::leaderboard_rescue;
  static constexpr std::string_view GOOGLE_LEADERBOARD3 = "";
  static constexpr std::string_view GOOGLE_LEADERBOARD4 = "";
  static constexpr std::string_view GOOGLE_LEADERBOARD5 = "";

  static constexpr std::string_view GOOGLE_ACHIEVEMENT1 = "";
  static constexpr std::string_view GOOGLE_ACHIEVEMENT2 = "";
  static constexpr std::string_view GOOGLE_ACHIEVEMENT3 = "";
  static constexpr std::string_view GOOGLE_ACHIEVEMENT4 = "";
  static constexpr std::string_view GOOGLE_ACHIEVEMENT5 = "";

  // Advertising ids in the advertising SDK's forms ("ca-app-pub-<16 digits>~<10 digits>" for the
  // app, ".../<10 digits>" for a unit).
  static constexpr std::string_view ADMOB_APPID = "ca-app-pub-1234567890123456~1234567890";
  static constexpr std::string_view ADMOB_INTERSTITIAL = "ca-app-pub-1234567890123456/1000000001";
  static constexpr std::string_view ADMOB_REWARD_ID = "ca-app-pub-1234567890123456/1000000002";

  // The maker's other games that a promotion may show: the package id, the
  // name, a line in Korean and in English. Their pictures are
  // Sprites/<image>.svg, the image name following the promoted id (the third
  // piece of the id, or PROMOTION_IMAGE for PROMOTION_PACKAGE).
  struct OurGame {
    std::string_view id, name, ko, en;
  };
  static constexpr std::array<OurGame, 3> OUR_GAMES{{
      {"com.reefpop.tidetiles", "Tide Tiles", "밀물이 들어오기 전에 타일을 맞춰요. 리프 팝 스튜디오의 새 퍼즐!",
       "Match the tiles before the tide comes in. A new puzzle from Reef Pop Studio!"},
      {"com.reefpop.shellmatch", "Shell Match", "모래밭의 조개를 짝지어 모아요. 리프 팝 스튜디오의 짝 맞추기!",
       "Pair up the shells on the beach. A matching game from Reef Pop Studio!"},
      {"com.reefpop.kelpjump", "Kelp Jump", "다시마 숲을 뛰어오르는 문어와 함께 바다 끝까지! 리프 팝 스튜디오",
       "Leap through the kelp forest with the octopus, all the way to the sea's end!"},
  }};

  // The desktop's house advertisements: a tip of the game or one of the
  // maker's other games each (title and text in Korean, then in English,
  // picture).
  struct HouseAd {
    std::string_view title, message, titleEn, messageEn, picture;
  };
  static constexpr std::array<HouseAd, 4> HOUSE_ADS{{
      {"리프 팝 팁", "벽에 튕겨 쏘면 닿지 않는 방울도 맞출 수 있어요. 조준선이 튕기는 길을 보여 줘요.", "Reef Pop tip",
       "Bank a shot off the wall to reach bubbles you cannot hit straight. The aim line shows the bounce.",
       "Sprites/bubble_blue"},
      {"Tide Tiles", OUR_GAMES[0].ko, "Tide Tiles", OUR_GAMES[0].en, "Sprites/tidetiles"},
      {"리프 팝 팁", "아기 게가 든 방울 위의 방울을 떨어뜨리면 한 번에 여러 마리를 구할 수 있어요.", "Reef Pop tip",
       "Drop the bubbles that hold up the crab bubbles to free several crabs at once.", "Sprites/baby_crab"},
      {"Kelp Jump", OUR_GAMES[2].ko, "Kelp Jump", OUR_GAMES[2].en, "Sprites/kelpjump"},
  }};

  // The app's product name (reminders, shares).
  static constexpr std::string_view PRODUCT_NAME = "Reef Pop";

  // The remote configuration's document that a window fetches (the app's
  // --remote-config replaces it). This build has no service: empty, so
  // nothing is fetched; a publisher puts its address here.
  static constexpr std::string_view REMOTE_CONFIG_URL = "";

  // The games-services server a window plays with (the app's --services
  // replaces it). Empty: the games services are this machine's own store and
  // nothing is asked of the network; a publisher puts its server here.
  static constexpr std::string_view SERVICES_URL = "";

  static constexpr std::string_view TITLE_SHARE = "방울 속 아기 게들을 함께 구해 주세요! 리프 팝에서 기다릴게요.";
  static constexpr std::string_view ALARM_MESSAGE1 = "아기 게들이 방울 속에서 기다리고 있어요!";
  static constexpr std::string_view ALARM_MESSAGE2 = "오늘도 바다가 열렸어요. 리프 팝 한 판 어때요?";
};
