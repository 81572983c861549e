// The player record's byte form: an MS-NRBF stream, the format of .NET's BinaryFormatter, which
// the saves already stored in players' cloud accounts have.
//
// The writer produces the stream Mono's BinaryFormatter writes for the same record (header, the
// library, the PlayerData class record with member types, the 26 values, the list object, its
// item array, the end record), numbered as Mono numbers it.
//
// The reader parses any well-formed stream of the standard's records, takes the layout from the
// class and member records (so library and type names, member order, record order and object
// numbering are free), resolves references by id and then picks the PlayerData out of the root.
// It is fed by cloud saves: every length is checked against the bytes left, nesting is limited,
// and what it keeps grows with the input, never with a count the input claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/player_data.h"

// The names our writer puts into the stream (the ones Mono writes for the game's assembly).
inline constexpr std::string_view kPlayerDataLibraryName =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view kStringListTypeName =
    "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";

struct NrbfError {
  std::string message;
  std::size_t offset = 0;  // where the faulty record (or value) starts
  int recordType = -1;     // its record type, -1 when the fault is not inside a record

  // "message at offset N (record type T)"
  std::string Describe() const;
};

struct PlayerDataReadResult {
  std::optional<PlayerData> data;
  NrbfError error;  // set when data is empty
  // PlayerData member indices (see PlayerData::StreamNames) in the order the stream lists them.
  std::vector<int> memberOrder;
  explicit operator bool() const { return data.has_value(); }
};

// The record as a stream. Cannot fail: absent strings and lists have their own encodings.
std::vector<std::uint8_t> ClassToByteArray(const PlayerData& data);

// The root object of the stream as a PlayerData, or the reason why there is none.
PlayerDataReadResult ReadPlayerData(std::span<const std::uint8_t> bytes);

// ReadPlayerData for callers that only need the record: a rejected stream is logged as an error
// and gives nullopt, and the caller's operation stops there.
std::optional<PlayerData> ByteArrayToClass(std::span<const std::uint8_t> bytes);
