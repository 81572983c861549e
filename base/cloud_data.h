// What the games-services wrapper asks of the game's progress holder
// (DataManager), which lives in a layer above it: the holder installs itself
// here when it is made. Nothing here owns the holder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/player_data.h"

class CloudDataHost {
 public:
  virtual ~CloudDataHost() = default;
  // The record read from a saved game's bytes; false (logged, nothing
  // changed but an absent record made empty) when they are not one.
  virtual bool SetDataFromSavedGames(const std::vector<std::uint8_t>& bytes) = 0;
  // A new empty record when there is none.
  virtual void InitPlayerData() = 0;
  // The record a save writes, and the play time sent with it.
  virtual PlayerData GetDataForSave() = 0;
  virtual int TotalPlayTimeMinutes() const = 0;
  // One more minute of play.
  virtual void AddPlayMinute() = 0;
  // The player signed in from a score query.
  virtual void SetLogined(bool logined) = 0;

  // The holder in use; nullptr before the game made one.
  static CloudDataHost* Current();
  static void SetCurrent(CloudDataHost* host);
};

// A behaviour that answers completions by method name: the cloud load and the
// score queries call back "the method on the target".
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // Returns false when it has no such method (logged by the caller).
  virtual bool SendMessage(const std::string& method) = 0;
  virtual bool SendMessage(const std::string& method, std::int64_t value) {
    (void)value;
    return SendMessage(method);
  }
};
