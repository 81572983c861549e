// Saved games as files in one folder (the player's, or a folder that a sync
// tool shares between machines, or several profiles on one machine share).
// Every commit is a new version, a file of its own, "<name>.<version>.rsave",
// that names the versions it was based on (every one its open read). A
// version no other version is based on is a head: a commit based on the head
// replaces it (the old file is removed, and its name in the new header keeps
// it out where the removal failed or a sync tool brings it back). Two commits based on the same
// version both stay heads, side by side, and opening picks the head with the
// longest play time (the later one of equal ones); the next commit, based on
// every head its open saw, resolves them into one again.
//
// Files of older builds ("<name>.<writer>.rsave", rewritten in place, and
// copies a sync tool made of a conflict: any "<name>.<anything>.rsave") carry
// no version: theirs is the middle of the file name and their modified time,
// so a rewrite is a new version. Being based on nothing, they are all heads
// and meet by play time, as before. An older build reads the files of this one
// as it read its own (the fields it does not know are passed over): with the
// replaced versions removed, it sees the heads and picks by play time too.
//
// A file holds a short text header with the description and then the bytes:
//   REEFPOP-SAVE 1\n name=..\n [version=..\n based_on=a/b\n] description=..\n played_ms=..\n modified_ms=..\n
//   size=N\n digest=..\n \n <N bytes>
// The digest (64-bit FNV-1a of the bytes, 16 hex digits) lets a version whose
// header survived but whose bytes did not be told from a whole one; files
// written before it existed have none and are checked by their size alone.
// A write goes to a new file that replaces the old one only once it is whole
// on disk, so a crash leaves the old version or the new one. A version that
// does not read (damaged, foreign, cut short) is logged by its path, renamed
// aside ("<file>.damaged") and never chosen, so the next save starts afresh;
// the part files of writers that died are removed when the folder is opened.
//
// Reading checks the magic, the header and the size the header states against
// the file's before it reads the bytes, in bounded pieces; nothing larger
// than a saved game can be is read at all. Opening and listing also come as
// jobs that read a bounded number of bytes a step, so that the game spreads
// them over frames and no frame waits for a folder full of large files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct SavedGameFile {
  std::string path;
  std::string name;
  std::string description;
  int64_t playedMs = 0;
  int64_t modifiedMs = 0;
  std::vector<uint8_t> bytes;
  // This version (files of older builds: none in the file; the folder names it
  // from the file name) and the versions it replaces.
  std::string version{};
  std::vector<std::string> basedOn{};
};

class SavedGamesFolder;

// Reads one version file a piece at a time.
class SavedGameReader {
 public:
  SavedGameReader(std::string path, bool withBytes);
  ~SavedGameReader();
  SavedGameReader(const SavedGameReader&) = delete;
  SavedGameReader& operator=(const SavedGameReader&) = delete;
  // Reads on, taking what it reads from `budget`. True once finished.
  bool Step(uint64_t& budget);
  // Once finished: the version, or none with the reason.
  std::optional<SavedGameFile>& result() { return result_; }
  const std::string& why() const { return why_; }
  // Whether it is the content that is bad, not the reading.
  bool damaged() const { return damaged_; }

 private:
  bool Fail(std::string why, bool damaged);
  bool Start(uint64_t& budget);
  std::string path_;
  bool withBytes_;
  int fd_ = -1;
  bool started_ = false, finished_ = false;
  uint64_t size_ = 0, seen_ = 0, digest_ = 0;
  struct Header;
  std::unique_ptr<Header> header_;
  std::optional<SavedGameFile> result_;
  std::string why_;
  bool damaged_ = false;
};

class SavedGamesFolder {
 public:
  // The most bytes a version file may hold, header included.
  static constexpr uint64_t kMostBytes = 16u << 20;
  // The most bytes a header may take.
  static constexpr size_t kMostHeader = 8u << 10;

  explicit SavedGamesFolder(std::string dir) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }

  struct Opened {
    std::optional<SavedGameFile> best;  // none: no readable version
    std::vector<std::string> heads;     // every head's version, the best first
    // Every version read, heads and replaced ones not yet removed: what a commit
    // based on this open replaces (so that none of them comes back as a head
    // when the one that replaced it goes).
    std::vector<std::string> versions;
    int damaged = 0;                    // versions that do not read (now set aside, when they could be)
  };
  // The heads of `name` compete; `withBytes` keeps the bytes of the winner.
  Opened Open(const std::string& name, bool withBytes) const;
  class ListJob;
  // Open as steps: each Step reads about `budget` bytes at most (at least one piece).
  class OpenJob {
   public:
    OpenJob(const SavedGamesFolder& folder, std::string name, bool withBytes);
    bool Step(uint64_t& budget);  // true once done; what it read is taken from `budget`
    Opened& result() { return opened_; }

   private:
    friend class SavedGamesFolder::ListJob;  // which clears the part files once for all the names
    OpenJob(std::string dir, std::string name, std::vector<std::string> versions, bool withBytes);
    std::optional<size_t> Best() const;
    void Choose(std::optional<size_t> best);
    bool Again();
    std::string dir_, name_;
    bool withBytes_;
    std::vector<std::string> versions_;
    size_t next_ = 0;
    std::vector<SavedGameFile> seen_;           // every readable version; only the leading one's bytes
    std::optional<size_t> holder_;              // which one holds its bytes
    std::unique_ptr<SavedGameReader> reading_;  // a version, or at the end the winner's bytes read again
    bool readingBest_ = false;
    int tries_ = 0;
    Opened opened_;
  };
  // List as steps, the same way.
  class ListJob {
   public:
    explicit ListJob(const SavedGamesFolder& folder);
    bool Step(uint64_t& budget);
    std::vector<SavedGameFile>& result() { return out_; }

   private:
    std::string dir_;
    std::vector<std::string> names_;
    size_t next_ = 0;
    std::unique_ptr<OpenJob> opening_;
    std::vector<SavedGameFile> out_;
  };
  // Reads one version file; nullopt (with the reason) when it does not read.
  // `damaged` (may be null) says whether it is the content that is bad, not the reading.
  static std::optional<SavedGameFile> ReadFile(const std::string& path, bool withBytes, std::string* why,
                                               bool* damaged = nullptr);
  // Reads a whole version held in memory, by the same rules as a file.
  static std::optional<SavedGameFile> Decode(std::span<const uint8_t> data, std::string* why);
  // Writes a new version of `game.name` by `writer`, based on `game.basedOn`
  // (an open's `versions`; none for a new game), and removes the versions it
  // replaces. Sets `game.version` and `game.path`. Returns the reason when it could not.
  std::optional<std::string> Write(SavedGameFile& game, const std::string& writer) const;
  // Removes every version of `name`.
  bool Delete(const std::string& name) const;
  // The best version of every saved game, most recently changed first.
  std::vector<SavedGameFile> List() const;
  // Removes the part files ("<file>.part-<pid>") left by writers on this
  // machine that are gone, once they are older than `olderThanSeconds`.
  // Returns how many went.
  int ClearStaleParts(int64_t olderThanSeconds = 60) const;

  static bool ValidName(const std::string& name);
  static std::vector<uint8_t> Encode(const SavedGameFile& game);
  static uint64_t Digest(std::span<const uint8_t> bytes);
  // The version of a file read from `path`: its own, or for a file of an older
  // build the middle of its name and its modified time.
  static std::string VersionOf(const SavedGameFile& game, const std::string& path);

 private:
  std::vector<std::string> Versions(const std::string& name) const;
  std::vector<std::string> Names() const;
  void RemoveReplaced(const std::string& name, const std::string& version) const;
  std::string dir_;
};
