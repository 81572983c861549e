// A second, independent writer of MS-NRBF records for the tests: it spells out each record so a
// test can build the exact stream it expects, or the forms other writers use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/player_data.h"

namespace nrbf_test {

class Bytes {
 public:
  Bytes& u8(int v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& i32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<int>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& i64(std::int64_t v) {
    for (int i = 0; i < 8; ++i) u8(static_cast<int>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& str(std::string_view s) {
    auto n = static_cast<std::uint32_t>(s.size());
    while (n >= 0x80) {
      u8(static_cast<int>((n & 0x7F) | 0x80));
      n >>= 7;
    }
    u8(static_cast<int>(n));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& raw(const Bytes& other) {
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
  }
  Bytes& header(std::int32_t root) { return u8(0).i32(root).i32(-1).i32(1).i32(0); }
  Bytes& library(std::int32_t id, std::string_view name) { return u8(12).i32(id).str(name); }
  Bytes& string(std::int32_t id, std::string_view s) { return u8(6).i32(id).str(s); }
  Bytes& ref(std::int32_t id) { return u8(9).i32(id); }
  Bytes& null() { return u8(10); }
  Bytes& end() { return u8(11); }

  std::vector<std::uint8_t> b;
};

inline const std::vector<std::string>& MemberNames() {
  static const std::vector<std::string> names = {
      "<version>k__BackingField",        "<stageMoney>k__BackingField",     "<userLevel>k__BackingField",
      "<userNameIndex>k__BackingField",  "<userWealth>k__BackingField",     "<userBestWealth>k__BackingField",
      "<userBestScore>k__BackingField",  "<userStartMoney>k__BackingField", "<userWinRowCount>k__BackingField",
      "<aiLevel>k__BackingField",        "<aiDisplayLevel>k__BackingField", "<aiMoney>k__BackingField",
      "<aiStartMoney>k__BackingField",   "<playCount>k__BackingField",      "<winCount>k__BackingField",
      "<winPerfectCount>k__BackingField", "<behindWinCount>k__BackingField", "<behindLoseCount>k__BackingField",
      "<totalWinScore>k__BackingField",  "<totalLoseScore>k__BackingField", "<godoriCount>k__BackingField",
      "<hongdanCount>k__BackingField",   "<chungdanCount>k__BackingField",  "<chodanCount>k__BackingField",
      "<startDate>k__BackingField",      "listWeekMoney"};
  return names;
}

// 32-bit members; the other 18 integers are 64-bit.
inline bool IsInt32Member(int i) { return i == 0 || i == 2 || i == 3 || i == 8 || i == 9 || i == 10; }

// The ways a writer may lay out the same record.
struct Form {
  std::int32_t rootId = 1, libraryId = 2, listId = 3, arrayId = 4, firstStringId = 5, stringIdStep = 1;
  std::string className = "PlayerData";
  std::string libraryName = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
  std::string listTypeName =
      "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
      "PublicKeyToken=b77a5c561934e089]]";
  bool typed = true;               // records 5 and 4; false: 3 and 2 with typed primitive records
  bool rootLast = false;           // the list and its array before the root
  bool listInline = false;         // the list record in the member slot
  bool itemsBinaryArray = false;   // the item array as record 7
  bool reverseMembers = false;     // the root's members in reverse order
  bool extraMember = false;        // an extra member the record does not have
  bool narrowInts = false;         // every integer declared as Int32 (values must fit)
  bool individualNulls = false;    // one null record per absent entry instead of runs
  bool startDateByReference = false;  // startDate refers to a string written after the root
  bool repeatFirstEntry = false;   // entries equal to the first one refer to its string object
  int spareCapacity = 0;           // absent slots after the last entry
  std::string extraMemberName = "<extra>k__BackingField";
  // Faults and oddities for the reader tests:
  std::map<int, Bytes> untypedValues;     // member index -> its value record (untyped form only)
  std::optional<Bytes> itemsValue;        // the list's _items value in place of the array reference
  std::optional<std::int32_t> sizeOverride;  // the list's _size
};

inline Bytes BuildStream(const PlayerData& d, const Form& f) {
  const auto& names = MemberNames();
  std::vector<int> order;
  for (int i = 0; i < 26; ++i) order.push_back(i);
  if (f.reverseMembers) std::reverse(order.begin(), order.end());

  std::int32_t nextString = f.firstStringId;
  const auto stringId = [&] {
    const std::int32_t id = nextString;
    nextString += f.stringIdStep;
    return id;
  };

  Bytes startDateObject;  // when written at the top level
  std::int32_t startDateId = 0;
  if (d.startDate() && f.startDateByReference) startDateId = stringId();

  Bytes array;
  const StringList* list = d.weekMoney().get();
  if (list) {
    const int count = list->Count();
    if (f.itemsBinaryArray) {
      array.u8(7).i32(f.arrayId).u8(0).i32(1).i32(count + f.spareCapacity).u8(1);
    } else {
      array.u8(17).i32(f.arrayId).i32(count + f.spareCapacity);
    }
    int nulls = 0;
    const auto flush = [&] {
      if (nulls == 0) return;
      if (f.individualNulls) {
        for (int k = 0; k < nulls; ++k) array.null();
      } else if (nulls == 1) {
        array.null();
      } else if (nulls < 256) {
        array.u8(13).u8(nulls);
      } else {
        array.u8(14).i32(nulls);
      }
      nulls = 0;
    };
    std::int32_t firstId = 0;
    for (int k = 0; k < count; ++k) {
      const auto& e = (*list)[k];
      if (!e) {
        ++nulls;
        continue;
      }
      flush();
      if (f.repeatFirstEntry && firstId != 0 && *e == *(*list)[0]) {
        array.ref(firstId);
        continue;
      }
      const std::int32_t id = stringId();
      if (k == 0) firstId = id;
      array.string(id, *e);
    }
    nulls += f.spareCapacity;
    flush();
  }

  Bytes listRecord;
  if (list) {
    const Bytes items = f.itemsValue ? *f.itemsValue : Bytes().ref(f.arrayId);
    const std::int32_t size = f.sizeOverride ? *f.sizeOverride : list->Count();
    if (f.typed) {
      listRecord.u8(4).i32(f.listId).str(f.listTypeName).i32(3).str("_items").str("_size").str("_version");
      listRecord.u8(6).u8(0).u8(0).u8(8).u8(8).raw(items).i32(size).i32(list->Version());
    } else {
      listRecord.u8(2).i32(f.listId).str(f.listTypeName).i32(3).str("_items").str("_size").str("_version");
      listRecord.raw(items).u8(8).u8(8).i32(size).u8(8).u8(8).i32(list->Version());
    }
  }

  Bytes root;
  const int memberCount = 26 + (f.extraMember ? 1 : 0);
  root.u8(f.typed ? 5 : 3).i32(f.rootId).str(f.className).i32(memberCount);
  for (int i : order) root.str(names[static_cast<std::size_t>(i)]);
  if (f.extraMember) root.str(f.extraMemberName);
  if (f.typed) {
    for (int i : order) root.u8(i < 24 ? 0 : i == 24 ? 1 : 3);
    if (f.extraMember) root.u8(0);
    for (int i : order) {
      if (i < 24) root.u8(IsInt32Member(i) || f.narrowInts ? 8 : 9);
      if (i == 25) root.str(f.listTypeName);
    }
    if (f.extraMember) root.u8(11);  // Single
  }
  root.i32(f.libraryId);
  for (int i : order) {
    if (!f.typed && f.untypedValues.count(i)) {
      root.raw(f.untypedValues.at(i));
      continue;
    }
    if (i < 24) {
      if (!f.typed) root.u8(8).u8(IsInt32Member(i) || f.narrowInts ? 8 : 9);
      if (IsInt32Member(i) || f.narrowInts) {
        root.i32(static_cast<std::int32_t>(d.Integer(i)));
      } else {
        root.i64(d.Integer(i));
      }
    } else if (i == 24) {
      if (!d.startDate()) {
        root.null();
      } else if (f.startDateByReference) {
        root.ref(startDateId);
        startDateObject.string(startDateId, *d.startDate());
      } else {
        root.string(stringId(), *d.startDate());
      }
    } else if (!list) {
      root.null();
    } else if (f.listInline) {
      root.raw(listRecord);
    } else {
      root.ref(f.listId);
    }
  }
  if (f.extraMember) {
    if (!f.typed) root.u8(8).u8(11);
    root.i32(0x3F800000);  // 1.0f
  }

  Bytes s;
  s.header(f.rootId).library(f.libraryId, f.libraryName);
  if (f.rootLast) {
    s.raw(listRecord).raw(array).raw(root);
  } else {
    s.raw(root);
    if (list && !f.listInline) s.raw(listRecord);
    if (list) s.raw(array);
  }
  s.raw(startDateObject).end();
  return s;
}

}  // namespace nrbf_test
