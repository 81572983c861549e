// Stored settings: integers by key, read with a default, written in memory and
// flushed by Save() in one SQLite transaction, so a crash at any moment leaves
// the old set or the new one, never a mix. A damaged store (an empty file
// included) is moved aside (logged) and the defaults are used. Keys are read
// from the store as they are first asked for, so keys nobody uses cost nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine {

class PlayerPrefs {
 public:
  // Opens (or creates) DIR/prefs.db. Returns false, with one line, when the
  // store cannot be written: a store that can still be read (a read-only
  // folder, a full disk) keeps the player's progress and saving is off until
  // a later Save finds it writable; otherwise the values live in memory only.
  static bool Open(const std::string& dir);
  // Keeps `keys` in DIR/prefs.db (the profile's own store) while the rest
  // live in the store Open opened: a map pack's progress is its own, the
  // player's settings are the player's. False (logged) as Open says; the keys
  // then stay with the rest. Close ends it.
  static bool ShareKeys(const std::string& dir, const std::vector<std::string>& keys);
  static void Close();
  static std::string path();

  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetInt(const std::string& key, int value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes every pending change in one transaction. Returns false (logged) on failure.
  static bool Save();
};

}  // namespace engine
