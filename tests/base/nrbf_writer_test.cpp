/*
 * Compares the bytes ClassToByteArray gives for a PlayerData with streams put together by hand
 * from the Bytes builder. ExpectedPrefix supplies the part that does not depend on the values, and
 * the tests append the integers, the date, the list records and the end mark after it. Object ids
 * start at 3, since the record takes 1 and the library 2, so a date that is present moves the ids
 * of the list and its array up by one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/nrbf.h"
#include "nrbf_builder.h"

namespace {

using nrbf_test::Bytes;

// Header, library and the class record as the format lays them out, spelled out by hand.
Bytes ExpectedPrefix() {
  Bytes s;
  s.header(1).library(2, "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
  s.u8(5).i32(1).str("PlayerData").i32(26);
  for (const auto& name : nrbf_test::MemberNames()) s.str(name);
  // In the type bytes 0 is a primitive, 1 a string and 3 a system class. The loop further down
  // adds the detail those types need: 8 for an Int32, 9 for an Int64, then the class name for the
  // list. The string needs none.
  for (int i = 0; i < 24; ++i) s.u8(0);
  s.u8(1).u8(3);
  for (int i = 0; i < 24; ++i) s.u8(nrbf_test::IsInt32Member(i) ? 8 : 9);
  s.str("System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
        "PublicKeyToken=b77a5c561934e089]]");
  // The id of the library that defines the class, as declared by the library record above.
  s.i32(2);
  return s;
}

// A system class record names no library, unlike the one for PlayerData. Its _items field is a
// string array (6) written as a reference, so size and version stand here while the array follows
// as a record of its own under arrayId.
Bytes ListRecord(std::int32_t id, std::int32_t arrayId, std::int32_t size, std::int32_t version) {
  Bytes s;
  s.u8(4).i32(id).str("System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, "
                      "Culture=neutral, PublicKeyToken=b77a5c561934e089]]");
  s.i32(3).str("_items").str("_size").str("_version").u8(6).u8(0).u8(0).u8(8).u8(8);
  s.ref(arrayId).i32(size).i32(version);
  return s;
}

TEST(NrbfWriterTest, NewRecordIsTheWholeExpectedStream) {
  Bytes expected = ExpectedPrefix();
  int wide = 0, narrow = 0;
  for (int i = 0; i < 24; ++i) {
    if (nrbf_test::IsInt32Member(i)) {
      expected.i32(0);
      ++narrow;
    } else {
      expected.i64(0);
      ++wide;
    }
  }
  EXPECT_EQ(wide, 18);
  EXPECT_EQ(narrow, 6);
  // The null date uses no id, so the list gets 3 and its empty array 4.
  expected.null().ref(3).raw(ListRecord(3, 4, 0, 0));
  expected.u8(17).i32(4).i32(0).end();
  EXPECT_EQ(ClassToByteArray(PlayerData()), expected.b);
}

TEST(NrbfWriterTest, UserLevelChangesOnlyItsFourBytes) {
  const auto fresh = ClassToByteArray(PlayerData());
  PlayerData reset;
  reset.userLevel(1);
  const auto level = ClassToByteArray(reset);
  ASSERT_EQ(level.size(), fresh.size());
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (fresh[i] != level[i]) differing.push_back(i);
  }
  // userLevel follows version (4 bytes) and stageMoney (8 bytes).
  const std::size_t at = ExpectedPrefix().b.size() + 12;
  // Integers are stored low byte first, so going from 0 to 1 changes just the first of the four
  // bytes.
  EXPECT_EQ(differing, std::vector<std::size_t>{at});
  EXPECT_EQ(std::vector<std::uint8_t>(level.begin() + at, level.begin() + at + 4),
            (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST(NrbfWriterTest, StartDateAndEntriesGetObjectsOfTheirOwn) {
  PlayerData d;
  d.startDate("2024-03-01");
  auto list = d.weekMoney();
  list->Add("10");      // capacity 4
  list->Add(std::nullopt);
  list->Add("30");
  const auto bytes = ClassToByteArray(d);

  Bytes expected = ExpectedPrefix();
  for (int i = 0; i < 24; ++i) nrbf_test::IsInt32Member(i) ? expected.i32(0) : expected.i64(0);
  expected.string(3, "2024-03-01").ref(4).raw(ListRecord(4, 5, 3, 3));
  // The array is as long as the capacity, 4, though the list counts 3. The last null is the unused
  // slot behind "30".
  expected.u8(17).i32(5).i32(4).string(6, "10").null().string(7, "30").null().end();
  EXPECT_EQ(bytes, expected.b);
}

// A string's length prefix is 7 bits a byte, low bits first, the top bit
// set on every byte but the last; spelled out here at each boundary.
TEST(NrbfWriterTest, StringLengthPrefixesAtTheSevenBitBoundaries) {
  struct Case {
    std::size_t length;
    std::vector<int> prefix;
  };
  // 300 is 2 * 128 + 44, so the first byte is 44 with the top bit set, 0xAC, and the second is 2.
  // The lengths 127 and 16383 are the last that fit one and two bytes.
  const Case cases[] = {{0, {0x00}},          {127, {0x7F}},        {128, {0x80, 0x01}}, {300, {0xAC, 0x02}},
                        {16383, {0xFF, 0x7F}}, {16384, {0x80, 0x80, 0x01}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    PlayerData d;
    const std::string date(c.length, 'd');
    d.startDate(date);
    const auto bytes = ClassToByteArray(d);
    Bytes head = ExpectedPrefix();
    for (int i = 0; i < 24; ++i) nrbf_test::IsInt32Member(i) ? head.i32(0) : head.i64(0);
    head.u8(6).i32(3);
    for (int p : c.prefix) head.u8(p);
    // The comparisons below read this many bytes, so a shorter result has to stop the test here.
    ASSERT_GE(bytes.size(), head.b.size() + c.length);
    EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), bytes.begin())) << "the prefix";
    EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(head.b.size()),
                          bytes.begin() + static_cast<std::ptrdiff_t>(head.b.size() + c.length)),
              date);
    const auto back = ByteArrayToClass(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->startDate(), std::optional<std::string>(date));
  }
}

TEST(NrbfWriterTest, AbsentEntriesAreWrittenAsRuns) {
  struct Case {
    int leadingNulls;
    Bytes encoding;
  };
  std::vector<Case> cases;
  // One null has a record of its own, 2 to 255 nulls share record 13 with a one-byte count, and
  // from 256 on record 14 holds a four-byte count.
  cases.push_back({1, Bytes().null()});
  cases.push_back({2, Bytes().u8(13).u8(2)});
  cases.push_back({255, Bytes().u8(13).u8(255)});
  cases.push_back({256, Bytes().u8(14).i32(256)});
  cases.push_back({1000, Bytes().u8(14).i32(1000)});
  for (const auto& c : cases) {
    std::vector<StringList::Entry> items(static_cast<std::size_t>(c.leadingNulls));
    items.push_back("x");
    PlayerData d;
    d.weekMoney(std::make_shared<StringList>(std::move(items)));  // capacity = count
    const auto bytes = ClassToByteArray(d);
    Bytes tail;
    // Only the end of the stream is compared, as everything before it is covered elsewhere. With
    // no date the array is 4, and the nulls use no ids, so "x" is 5 however many come before it.
    tail.u8(17).i32(4).i32(c.leadingNulls + 1).raw(c.encoding).string(5, "x").end();
    ASSERT_GE(bytes.size(), tail.b.size());
    EXPECT_TRUE(std::equal(tail.b.begin(), tail.b.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.b.size())))
        << c.leadingNulls;
  }
}

TEST(NrbfWriterTest, AbsentListIsANullMember) {
  PlayerData d;
  d.weekMoney(nullptr);
  const auto bytes = ClassToByteArray(d);
  Bytes expected = ExpectedPrefix();
  for (int i = 0; i < 24; ++i) nrbf_test::IsInt32Member(i) ? expected.i32(0) : expected.i64(0);
  expected.null().null().end();
  EXPECT_EQ(bytes, expected.b);
}

}  // namespace
