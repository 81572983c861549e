// Indices of the text tables (one entry per player-visible sentence) and the
// turn limit of the roof.
#pragma once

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

  // Indices of the screens' own labels (titles, buttons, hints), a second
  // pair of tables in the same resource (TransLoader::GetLabel).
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
    static constexpr int COUNT = 49;
  };
};
