/*
 * Pins down the starting values, copying and indexed access of PlayerData, and the capacity and
 * version bookkeeping of its StringList. Both numbers go into the serialised stream, so a list
 * that counts differently would also be saved differently.
 */
#include "base/player_data.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PlayerDataTest, NewRecordIsZeroWithoutDateAndWithANewEmptyList) {
  const PlayerData d;
  // The integer members come first, so the index of startDate is also their count.
  for (int i = 0; i < PlayerData::kStartDateMember; ++i) EXPECT_EQ(d.Integer(i), 0) << PlayerData::PlainNames()[i];
  EXPECT_FALSE(d.startDate().has_value());
  ASSERT_NE(d.weekMoney(), nullptr);
  EXPECT_EQ(d.weekMoney()->Count(), 0);
  EXPECT_EQ(d.weekMoney()->Capacity(), 0);
  EXPECT_EQ(d.weekMoney()->Version(), 0);
  // Each record has a list of its own.
  EXPECT_NE(PlayerData().weekMoney(), d.weekMoney());
}

TEST(PlayerDataTest, ShallowCopySharesTheListAndNothingElse) {
  PlayerData source;
  source.userLevel(7);
  source.startDate("2024-03-01");
  source.weekMoney()->Add("100");

  PlayerData copy = source.ShallowCopy();
  EXPECT_EQ(copy, source);
  EXPECT_EQ(copy.weekMoney(), source.weekMoney());

  copy.userLevel(8);
  copy.startDate(std::nullopt);
  // The list is held by a shared pointer, so this entry shows up in source too, while the level
  // and date set above stay with the copy.
  copy.weekMoney()->Add("200");
  EXPECT_EQ(source.userLevel(), 7);
  EXPECT_EQ(source.startDate(), "2024-03-01");
  EXPECT_EQ(source.weekMoney()->Count(), 2);
}

TEST(PlayerDataTest, IntegerMembersByIndexKeepTheirWidth) {
  PlayerData d;
  EXPECT_EQ(PlayerData::PlainNames()[0], "version");
  EXPECT_EQ(PlayerData::PlainNames()[PlayerData::kStartDateMember], "startDate");
  EXPECT_EQ(PlayerData::PlainNames()[PlayerData::kWeekMoneyMember], "listWeekMoney");
  EXPECT_EQ(PlayerData::StreamNames()[23], "<chodanCount>k__BackingField");

  int wide = 0;
  // IsWide adds 1 for a 64-bit member, which leaves six of the 24 with 32 bits.
  for (int i = 0; i < PlayerData::kStartDateMember; ++i) wide += PlayerData::IsWide(i);
  EXPECT_EQ(wide, 18);

  EXPECT_TRUE(d.SetInteger(1, std::numeric_limits<std::int64_t>::min()));  // stageMoney, 64 bits
  EXPECT_EQ(d.stageMoney(), std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(d.SetInteger(2, -5));  // userLevel, 32 bits
  EXPECT_EQ(d.userLevel(), -5);
  // 2147483648 is one above the 32-bit maximum. It is refused rather than truncated, and the
  // member keeps -5.
  EXPECT_FALSE(d.SetInteger(2, std::int64_t{1} << 31));
  EXPECT_EQ(d.userLevel(), -5);
}

TEST(StringListTest, GrowsAndCountsChangesLikeADotNetList) {
  StringList list;
  std::vector<std::int32_t> capacities;
  // Capacity starts at 0, jumps to 4 on the first Add and doubles when full, so the fifth entry
  // makes it 8 and the ninth 16. Entries 0, 3 and 6 are absent.
  for (int i = 0; i < 9; ++i) {
    list.Add(i % 3 == 0 ? std::nullopt : StringList::Entry(std::to_string(i)));
    capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(list.Version(), 9);
  EXPECT_FALSE(list[3].has_value());
  EXPECT_EQ(list[4], "4");

  EXPECT_TRUE(list.Set(0, "zero"));
  // Inserting at the count, 9, appends. Removing entry 1 afterwards moves "end" down to index 8.
  EXPECT_TRUE(list.Insert(9, "end"));
  EXPECT_TRUE(list.RemoveAt(1));
  EXPECT_EQ(list.Version(), 12);
  EXPECT_EQ(list.Count(), 9);
  EXPECT_EQ(list[0], "zero");
  EXPECT_EQ(list[8], "end");

  // Refused changes count nothing.
  EXPECT_FALSE(list.Set(9, "x"));
  EXPECT_FALSE(list.Insert(10, "x"));
  EXPECT_FALSE(list.RemoveAt(-1));
  EXPECT_EQ(list.Version(), 12);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 16);  // kept, as .NET keeps it
  EXPECT_EQ(list.Version(), 13);

  const StringList fromItems({"a", std::nullopt, "c"});
  // A list built from a ready vector has exactly its size as capacity and has counted no changes.
  EXPECT_EQ(fromItems.Capacity(), 3);
  EXPECT_EQ(fromItems.Version(), 0);

  // Restore takes capacity and version as given, but refuses a capacity that is negative or
  // smaller than the number of items.
  EXPECT_FALSE(StringList::Restore({"a", "b"}, 1, 0).has_value());
  EXPECT_FALSE(StringList::Restore({}, -1, 0).has_value());
  const auto restored = StringList::Restore({"a"}, 8, 42);
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->Capacity(), 8);
  EXPECT_EQ(restored->Version(), 42);
}

}  // namespace
