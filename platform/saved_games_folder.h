// Saved games as files in one folder (the player's, or a folder that a sync
// tool shares between machines). A saved game may have several versions: one
// file per writer, "<name>.<writer>.rsave", and any other file of the form
// "<name>.<anything>.rsave" that a sync tool made of a conflict. Opening picks
// the version with the longest play time (the later one of equal ones).
//
// A file holds a short text header with the description and then the bytes:
//   REEFPOP-SAVE 1\n name=..\n description=..\n played_ms=..\n modified_ms=..\n size=N\n \n <N bytes>
// A write goes to a new file that replaces the old one only once it is whole
// on disk, so a crash leaves the old version or the new one. A file that does
// not read (damaged, foreign, cut short) is logged by its path, left where it
// is and never chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SavedGameFile {
  std::string path;
  std::string name;
  std::string description;
  int64_t playedMs = 0;
  int64_t modifiedMs = 0;
  std::vector<uint8_t> bytes;
};

class SavedGamesFolder {
 public:
  explicit SavedGamesFolder(std::string dir) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }

  struct Opened {
    std::optional<SavedGameFile> best;  // none: no readable version
    int damaged = 0;                    // versions that do not read
  };
  // Every readable version of `name` competes; `withBytes` keeps the bytes of the winner.
  Opened Open(const std::string& name, bool withBytes) const;
  // Reads one version file; nullopt (with the reason) when it does not read.
  static std::optional<SavedGameFile> ReadFile(const std::string& path, bool withBytes, std::string* why);
  // Writes this writer's version of `game.name`. Returns the reason when it could not.
  std::optional<std::string> Write(const SavedGameFile& game, const std::string& writer) const;
  // Removes every version of `name`.
  bool Delete(const std::string& name) const;
  // The best version of every saved game, most recently changed first.
  std::vector<SavedGameFile> List() const;

  static bool ValidName(const std::string& name);
  static std::vector<uint8_t> Encode(const SavedGameFile& game);

 private:
  std::vector<std::string> Versions(const std::string& name) const;
  std::string dir_;
};
