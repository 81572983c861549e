// Indices of the text tables (one entry per player-visible sentence) and the
// turn limit of the roof.
#pragma once

#include <iterator>
#include <optional>
#include <string_view>

struct D {
  static constexpr int TXT_TITLE = 0;
  static constexpr int TXT_RESCUE_UP = 1;
  static constexpr int TXT_RESCUE_COUNT = 2;  // a format: "{0}" is the crab count
  static constexpr int TXT_RESCUE_DOWN = 3;
  static constexpr int TXT_CLEAR_UP = 4;
  static constexpr int TXT_CLEAR_DOWN = 5;
  static constexpr int TXT_FAIL_UP = 6;
  static constexpr int TXT_FAIL_DOWN = 7;
  static constexpr int TXT_THANKS = 8;
  static constexpr int TXT_REVIEW = 9;
  static constexpr int TXT_SHARE = 10;  // ".NEWLINE." marks line breaks
  static constexpr int TXT_ALARM = 11;
  static constexpr int TXT_EXIT = 12;
  static constexpr int TXT_BTN_LEADER = 13;
  static constexpr int TXT_BTN_RATE = 14;
  static constexpr int TXT_BTN_SHARE = 15;
  static constexpr int TXT_BTN_OTHER = 16;
  static constexpr int TXT_BTN_HOME = 17;

  static constexpr int MAX_TURN_COUNT = 8;

  // Ids of the screens' own labels (titles, buttons, hints). The resource
  // names each label (<Label id="BTN_CLOSE">, TransLoader::GetLabel); NAMES
  // below ties the ids to those names.
  struct Label {
    static constexpr int TUTORIAL = 0;
    static constexpr int BTN_OK = 1;
    static constexpr int TOUCH = 2;  // "tap to continue" under a result popup
    static constexpr int CLEAR_TITLE = 3;
    static constexpr int BTN_LATER = 4;
    static constexpr int FAIL_TITLE = 5;
    static constexpr int SETTING_TITLE = 6;
    static constexpr int MUSIC = 7;
    static constexpr int EFFECT = 8;
    static constexpr int AIMING = 9;
    static constexpr int BTN_CLOSE = 10;
    static constexpr int PAUSE_TITLE = 11;
    static constexpr int BTN_RESUME = 12;
    static constexpr int BTN_PLAY = 13;
    static constexpr int BTN_EXIT = 14;
    static constexpr int PRACTICE_TITLE = 15;
    static constexpr int PRACTICE_NOTE = 16;  // on the result popups of a practice run
    // The games-services screens.
    static constexpr int RANK_FORMAT = 17;   // "{0}" is the rank
    static constexpr int SCORE_FORMAT = 18;  // "{0}" is the score
    static constexpr int RANKING_TITLE = 19;
    static constexpr int LEADERBOARDS = 20;
    static constexpr int ACHIEVEMENTS = 21;
    static constexpr int SAVED_GAMES = 22;
    static constexpr int BTN_DELETE = 23;
    static constexpr int BTN_RANKING = 24;
    static constexpr int LOCKED = 25;
    static constexpr int UNLOCKED = 26;
    static constexpr int BTN_LOAD = 27;
    static constexpr int BTN_SAVE = 28;
    static constexpr int RECORD_SERVER = 29;
    static constexpr int RECORD_LOCAL = 30;
    static constexpr int LEVEL_WORD = 31;
    static constexpr int CRABS_WORD = 32;
    static constexpr int PLAY_TIME_WORD = 33;
    static constexpr int SAVED_WORD = 34;
    static constexpr int AIM_HELP = 35;  // the settings' switch of the shot's path
    static constexpr int HIGH_CONTRAST = 36;
    static constexpr int DEMO = 37;  // the banner of the title's demo
    // The map editor.
    static constexpr int EDITOR_TITLE = 38;
    static constexpr int BTN_UNDO = 39;
    static constexpr int BTN_REDO = 40;
    static constexpr int BTN_CLEAR = 41;
    static constexpr int BTN_NEW = 42;
    static constexpr int BTN_PLAYTEST = 43;
    static constexpr int EDITOR_NO_PROBLEM = 44;
    static constexpr int EDITOR_NEW_MAP = 45;
    static constexpr int EDITOR_GAME_MAP = 46;  // "{0}" is the map's number
    static constexpr int EDITOR_MY_MAP = 47;    // "{0}" is the map's number
    static constexpr int EDITOR_PACK_FULL = 48;
    static constexpr int PRACTICE_EMPTY = 49;  // the practice picker before any map is cleared
    static constexpr int NO_SCORES = 50;       // a board that nobody has a score on yet
    // The boards and the achievements in the player's language, in the order
    // of the games services' catalogue: the two boards, then each
    // achievement's name and description.
    static constexpr int BOARD_LEVEL = 51;
    static constexpr int BOARD_RESCUE = 52;
    static constexpr int ACHIEVEMENT_TEXTS = 53;  // name of the first, its description at +1, the next at +2
    static constexpr int ACHIEVEMENT_COUNT = 5;
    // The buttons of the list of boards that open those screens (the
    // screens' titles are in capitals, the buttons are not).
    static constexpr int BTN_ACHIEVEMENTS = 63;
    static constexpr int BTN_SAVED_GAMES = 64;
    // The level's top bar: what is played.
    static constexpr int TOP_LEVEL = 65;     // "{0}" is the level
    static constexpr int TOP_PRACTICE = 66;  // "{0}" is the map's number
    static constexpr int TOP_PLAYTEST = 67;
    static constexpr int SCORE_FORMAT_ONE = 68;  // SCORE_FORMAT for a score of exactly 1
    // TUTORIAL and TOUCH in the words of the keyboard and of a pad; how a
    // crab is freed, under the tutorial's controls.
    static constexpr int TUTORIAL_KEYS = 69;
    static constexpr int TUTORIAL_PAD = 70;
    static constexpr int TUTORIAL_CRAB = 71;
    static constexpr int TOUCH_KEYS = 72;
    static constexpr int TOUCH_PAD = 73;
    static constexpr int PLAY_TIME_FORMAT = 74;  // "{0}" hours and "{1}" minutes
    // The saved games' toasts (".NEWLINE." breaks a line).
    static constexpr int TOAST_CHECKING = 75;
    static constexpr int TOAST_SIGN_IN = 76;
    static constexpr int TOAST_LOAD_FAILED = 77;
    static constexpr int TOAST_READ_FAILED = 78;
    static constexpr int TOAST_NO_DATA = 79;
    static constexpr int TOAST_LOADED = 80;
    static constexpr int TOAST_SAVED = 81;
    static constexpr int TOAST_SAVE_FAILED = 82;
    static constexpr int TOAST_SAVED_SAFELY = 83;
    static constexpr int TOAST_SAVE_FAILED_LATER = 84;
    static constexpr int TOAST_RESET = 85;
    static constexpr int TOAST_RESET_FAILED = 86;
    // The settings' one-line explanations of the two aiming switches.
    static constexpr int AIMING_HINT = 87;
    static constexpr int AIM_HELP_HINT = 88;
    // The editor's live check: one text for each rule of the map checker
    // (mapcheck::Rule), and the word before the one that holds a playtest back.
    static constexpr int RULE_NOT_A_BUBBLE = 89;
    static constexpr int RULE_BELOW_LINE = 90;
    static constexpr int RULE_TOO_LONG = 91;
    static constexpr int RULE_IN_THE_WALL = 92;
    static constexpr int RULE_LOOSE = 93;         // "{0}" is how many
    static constexpr int RULE_NO_CRAB = 94;
    static constexpr int RULE_PAST_THE_LINE = 95;
    static constexpr int RULE_DEEP_CRAB = 96;     // "{0}" is how deep
    static constexpr int RULE_SEALED_CRAB = 97;
    static constexpr int PLAYTEST_REFUSED = 98;
    // The games services of a server: the ranking's mark while it cannot be
    // reached, and linking another machine to the player.
    static constexpr int OFFLINE = 99;
    static constexpr int BTN_LINK = 100;
    static constexpr int LINK_TITLE = 101;
    static constexpr int BTN_SHOW_CODE = 102;
    static constexpr int LINK_CODE = 103;   // "{0}" is the code
    static constexpr int LINK_VALID = 104;  // "{0}" is the minutes
    static constexpr int LINK_NO_CODE = 105;
    static constexpr int LINK_ENTER = 106;
    static constexpr int BTN_ERASE = 107;
    static constexpr int BTN_USE_CODE = 108;
    static constexpr int LINK_DONE = 109;  // "{0}" is the player's name
    static constexpr int LINK_FAILED = 110;
    static constexpr int COUNT = 111;

    struct Named {
      int id;
      std::string_view name;
    };
#define REEFPOP_LABEL(id) Named{id, #id}
    static constexpr Named NAMES[] = {
        REEFPOP_LABEL(TUTORIAL),         REEFPOP_LABEL(BTN_OK),           REEFPOP_LABEL(TOUCH),
        REEFPOP_LABEL(CLEAR_TITLE),      REEFPOP_LABEL(BTN_LATER),        REEFPOP_LABEL(FAIL_TITLE),
        REEFPOP_LABEL(SETTING_TITLE),    REEFPOP_LABEL(MUSIC),            REEFPOP_LABEL(EFFECT),
        REEFPOP_LABEL(AIMING),           REEFPOP_LABEL(BTN_CLOSE),        REEFPOP_LABEL(PAUSE_TITLE),
        REEFPOP_LABEL(BTN_RESUME),       REEFPOP_LABEL(BTN_PLAY),         REEFPOP_LABEL(BTN_EXIT),
        REEFPOP_LABEL(PRACTICE_TITLE),   REEFPOP_LABEL(PRACTICE_NOTE),    REEFPOP_LABEL(RANK_FORMAT),
        REEFPOP_LABEL(SCORE_FORMAT),     REEFPOP_LABEL(RANKING_TITLE),    REEFPOP_LABEL(LEADERBOARDS),
        REEFPOP_LABEL(ACHIEVEMENTS),     REEFPOP_LABEL(SAVED_GAMES),      REEFPOP_LABEL(BTN_DELETE),
        REEFPOP_LABEL(BTN_RANKING),      REEFPOP_LABEL(LOCKED),           REEFPOP_LABEL(UNLOCKED),
        REEFPOP_LABEL(BTN_LOAD),         REEFPOP_LABEL(BTN_SAVE),         REEFPOP_LABEL(RECORD_SERVER),
        REEFPOP_LABEL(RECORD_LOCAL),     REEFPOP_LABEL(LEVEL_WORD),       REEFPOP_LABEL(CRABS_WORD),
        REEFPOP_LABEL(PLAY_TIME_WORD),   REEFPOP_LABEL(SAVED_WORD),       REEFPOP_LABEL(AIM_HELP),
        REEFPOP_LABEL(HIGH_CONTRAST),    REEFPOP_LABEL(DEMO),             REEFPOP_LABEL(EDITOR_TITLE),
        REEFPOP_LABEL(BTN_UNDO),         REEFPOP_LABEL(BTN_REDO),         REEFPOP_LABEL(BTN_CLEAR),
        REEFPOP_LABEL(BTN_NEW),          REEFPOP_LABEL(BTN_PLAYTEST),     REEFPOP_LABEL(EDITOR_NO_PROBLEM),
        REEFPOP_LABEL(EDITOR_NEW_MAP),   REEFPOP_LABEL(EDITOR_GAME_MAP),  REEFPOP_LABEL(EDITOR_MY_MAP),
        REEFPOP_LABEL(EDITOR_PACK_FULL), REEFPOP_LABEL(PRACTICE_EMPTY),   REEFPOP_LABEL(NO_SCORES),
        REEFPOP_LABEL(BOARD_LEVEL),      REEFPOP_LABEL(BOARD_RESCUE),
        // Each achievement's name, then its description.
        {ACHIEVEMENT_TEXTS + 0, "ACHIEVEMENT_1"}, {ACHIEVEMENT_TEXTS + 1, "ACHIEVEMENT_1_TEXT"},
        {ACHIEVEMENT_TEXTS + 2, "ACHIEVEMENT_2"}, {ACHIEVEMENT_TEXTS + 3, "ACHIEVEMENT_2_TEXT"},
        {ACHIEVEMENT_TEXTS + 4, "ACHIEVEMENT_3"}, {ACHIEVEMENT_TEXTS + 5, "ACHIEVEMENT_3_TEXT"},
        {ACHIEVEMENT_TEXTS + 6, "ACHIEVEMENT_4"}, {ACHIEVEMENT_TEXTS + 7, "ACHIEVEMENT_4_TEXT"},
        {ACHIEVEMENT_TEXTS + 8, "ACHIEVEMENT_5"}, {ACHIEVEMENT_TEXTS + 9, "ACHIEVEMENT_5_TEXT"},
        REEFPOP_LABEL(BTN_ACHIEVEMENTS), REEFPOP_LABEL(BTN_SAVED_GAMES),
        REEFPOP_LABEL(TOP_LEVEL),        REEFPOP_LABEL(TOP_PRACTICE),     REEFPOP_LABEL(TOP_PLAYTEST),
        REEFPOP_LABEL(SCORE_FORMAT_ONE), REEFPOP_LABEL(TUTORIAL_KEYS),    REEFPOP_LABEL(TUTORIAL_PAD),
        REEFPOP_LABEL(TUTORIAL_CRAB),    REEFPOP_LABEL(TOUCH_KEYS),       REEFPOP_LABEL(TOUCH_PAD),
        REEFPOP_LABEL(PLAY_TIME_FORMAT),
        REEFPOP_LABEL(TOAST_CHECKING),
        REEFPOP_LABEL(TOAST_SIGN_IN),
        REEFPOP_LABEL(TOAST_LOAD_FAILED),
        REEFPOP_LABEL(TOAST_READ_FAILED),
        REEFPOP_LABEL(TOAST_NO_DATA),
        REEFPOP_LABEL(TOAST_LOADED),
        REEFPOP_LABEL(TOAST_SAVED),
        REEFPOP_LABEL(TOAST_SAVE_FAILED),
        REEFPOP_LABEL(TOAST_SAVED_SAFELY),
        REEFPOP_LABEL(TOAST_SAVE_FAILED_LATER),
        REEFPOP_LABEL(TOAST_RESET),
        REEFPOP_LABEL(TOAST_RESET_FAILED),
        REEFPOP_LABEL(AIMING_HINT),      REEFPOP_LABEL(AIM_HELP_HINT),
        REEFPOP_LABEL(RULE_NOT_A_BUBBLE), REEFPOP_LABEL(RULE_BELOW_LINE),  REEFPOP_LABEL(RULE_TOO_LONG),
        REEFPOP_LABEL(RULE_IN_THE_WALL),  REEFPOP_LABEL(RULE_LOOSE),       REEFPOP_LABEL(RULE_NO_CRAB),
        REEFPOP_LABEL(RULE_PAST_THE_LINE), REEFPOP_LABEL(RULE_DEEP_CRAB),  REEFPOP_LABEL(RULE_SEALED_CRAB),
        REEFPOP_LABEL(PLAYTEST_REFUSED),
        REEFPOP_LABEL(OFFLINE),          REEFPOP_LABEL(BTN_LINK),         REEFPOP_LABEL(LINK_TITLE),
        REEFPOP_LABEL(BTN_SHOW_CODE),    REEFPOP_LABEL(LINK_CODE),        REEFPOP_LABEL(LINK_VALID),
        REEFPOP_LABEL(LINK_NO_CODE),     REEFPOP_LABEL(LINK_ENTER),       REEFPOP_LABEL(BTN_ERASE),
        REEFPOP_LABEL(BTN_USE_CODE),     REEFPOP_LABEL(LINK_DONE),        REEFPOP_LABEL(LINK_FAILED),
    };
#undef REEFPOP_LABEL

    // The name of label `id`; empty for an id that is none.
    static constexpr std::string_view NameOf(int id) {
      for (const Named& n : NAMES)
        if (n.id == id) return n.name;
      return {};
    }
    static constexpr std::optional<int> IdOf(std::string_view name) {
      for (const Named& n : NAMES)
        if (n.name == name) return n.id;
      return std::nullopt;
    }
    // Every id from 0 to COUNT - 1 named once, every name once.
    static constexpr bool NamesAreWhole() {
      if (std::size(NAMES) != COUNT) return false;
      for (int id = 0; id < COUNT; ++id) {
        int named = 0;
        for (const Named& n : NAMES) named += n.id == id;
        if (named != 1 || IdOf(NameOf(id)) != id) return false;
      }
      return true;
    }
  };
};
static_assert(D::Label::NamesAreWhole(), "D::Label::NAMES must name every label id once, each by its own name");
