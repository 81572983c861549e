// The player record that cloud saves carry, and the list type of its weekly amounts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A list of strings that behaves like the .NET List<string> the saves were first written from:
// entries may be absent, the capacity grows by doubling from 4 and shrinks never, and every
// change counts. The save blob carries the capacity (as the length of the item array) and the
// change counter, so a save read and written back keeps its bytes.
class StringList {
 public:
  using Entry = std::optional<std::string>;

  StringList() = default;
  // Like new List<string>(collection): capacity = count, no changes counted.
  explicit StringList(std::vector<Entry> items);
  // The state of a list as a save stores it; nullopt unless count <= capacity.
  static std::optional<StringList> Restore(std::vector<Entry> items, std::int32_t capacity, std::int32_t version);

  int Count() const { return static_cast<int>(items_.size()); }
  std::int32_t Capacity() const { return capacity_; }
  std::int32_t Version() const { return version_; }
  const Entry& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  void Add(Entry value);
  // The index-taking changes do nothing and return false when the index is out of range.
  bool Set(int index, Entry value);
  bool Insert(int index, Entry value);
  bool RemoveAt(int index);
  void Clear();

  // Same entries; capacity and change counter are bookkeeping and not compared.
  bool operator==(const StringList& other) const { return items_ == other.items_; }

 private:
  void Grow();

  std::vector<Entry> items_;
  std::int32_t capacity_ = 0;
  std::int32_t version_ = 0;
};

class PlayerData {
 public:
  // Every number 0, no start date, a new empty week list.
  PlayerData();

  // A new record with the same values; the week list is shared, not copied (so is it by the
  // copy constructor).
  PlayerData ShallowCopy() const { return *this; }

  std::int32_t version() const { return version_; }
  void version(std::int32_t v) { version_ = v; }
  std::int64_t stageMoney() const { return stageMoney_; }
  void stageMoney(std::int64_t v) { stageMoney_ = v; }
  std::int32_t userLevel() const { return userLevel_; }
  void userLevel(std::int32_t v) { userLevel_ = v; }
  std::int32_t userNameIndex() const { return userNameIndex_; }
  void userNameIndex(std::int32_t v) { userNameIndex_ = v; }
  std::int64_t userWealth() const { return userWealth_; }
  void userWealth(std::int64_t v) { userWealth_ = v; }
  std::int64_t userBestWealth() const { return userBestWealth_; }
  void userBestWealth(std::int64_t v) { userBestWealth_ = v; }
  std::int64_t userBestScore() const { return userBestScore_; }
  void userBestScore(std::int64_t v) { userBestScore_ = v; }
  std::int64_t userStartMoney() const { return userStartMoney_; }
  void userStartMoney(std::int64_t v) { userStartMoney_ = v; }
  std::int32_t userWinRowCount() const { return userWinRowCount_; }
  void userWinRowCount(std::int32_t v) { userWinRowCount_ = v; }
  std::int32_t aiLevel() const { return aiLevel_; }
  void aiLevel(std::int32_t v) { aiLevel_ = v; }
  std::int32_t aiDisplayLevel() const { return aiDisplayLevel_; }
  void aiDisplayLevel(std::int32_t v) { aiDisplayLevel_ = v; }
  std::int64_t aiMoney() const { return aiMoney_; }
  void aiMoney(std::int64_t v) { aiMoney_ = v; }
  std::int64_t aiStartMoney() const { return aiStartMoney_; }
  void aiStartMoney(std::int64_t v) { aiStartMoney_ = v; }
  std::int64_t playCount() const { return playCount_; }
  void playCount(std::int64_t v) { playCount_ = v; }
  std::int64_t winCount() const { return winCount_; }
  void winCount(std::int64_t v) { winCount_ = v; }
  std::int64_t winPerfectCount() const { return winPerfectCount_; }
  void winPerfectCount(std::int64_t v) { winPerfectCount_ = v; }
  std::int64_t behindWinCount() const { return behindWinCount_; }
  void behindWinCount(std::int64_t v) { behindWinCount_ = v; }
  std::int64_t behindLoseCount() const { return behindLoseCount_; }
  void behindLoseCount(std::int64_t v) { behindLoseCount_ = v; }
  std::int64_t totalWinScore() const { return totalWinScore_; }
  void totalWinScore(std::int64_t v) { totalWinScore_ = v; }
  std::int64_t totalLoseScore() const { return totalLoseScore_; }
  void totalLoseScore(std::int64_t v) { totalLoseScore_ = v; }
  std::int64_t godoriCount() const { return godoriCount_; }
  void godoriCount(std::int64_t v) { godoriCount_ = v; }
  std::int64_t hongdanCount() const { return hongdanCount_; }
  void hongdanCount(std::int64_t v) { hongdanCount_ = v; }
  std::int64_t chungdanCount() const { return chungdanCount_; }
  void chungdanCount(std::int64_t v) { chungdanCount_ = v; }
  std::int64_t chodanCount() const { return chodanCount_; }
  void chodanCount(std::int64_t v) { chodanCount_ = v; }
  const std::optional<std::string>& startDate() const { return startDate_; }
  void startDate(std::optional<std::string> v) { startDate_ = std::move(v); }
  // May be null: a save can hold no list at all.
  const std::shared_ptr<StringList>& weekMoney() const { return listWeekMoney_; }
  void weekMoney(std::shared_ptr<StringList> v) { listWeekMoney_ = std::move(v); }

  // The members in the order of the byte form: 24 integers, then startDate, then the list.
  static constexpr int kMemberCount = 26;
  static constexpr int kStartDateMember = 24;
  static constexpr int kWeekMoneyMember = 25;
  // Member names as the byte form spells them: "<version>k__BackingField" ... "listWeekMoney".
  static std::span<const std::string_view, kMemberCount> StreamNames();
  // The names without the backing-field decoration: "version" ... "startDate", "listWeekMoney".
  static std::span<const std::string_view, kMemberCount> PlainNames();

  // Integer member i (0..23): whether it is 64 bits wide, and its value.
  static bool IsWide(int member);
  std::int64_t Integer(int member) const;
  // False (and no change) when the value does not fit the member.
  bool SetInteger(int member, std::int64_t value);

  // Equal values; the lists compare by entries, and two null lists are equal.
  bool operator==(const PlayerData& other) const;

 private:
  std::int32_t version_ = 0;
  std::int64_t stageMoney_ = 0;
  std::int32_t userLevel_ = 0;
  std::int32_t userNameIndex_ = 0;
  std::int64_t userWealth_ = 0;
  std::int64_t userBestWealth_ = 0;
  std::int64_t userBestScore_ = 0;
  std::int64_t userStartMoney_ = 0;
  std::int32_t userWinRowCount_ = 0;
  std::int32_t aiLevel_ = 0;
  std::int32_t aiDisplayLevel_ = 0;
  std::int64_t aiMoney_ = 0;
  std::int64_t aiStartMoney_ = 0;
  std::int64_t playCount_ = 0;
  std::int64_t winCount_ = 0;
  std::int64_t winPerfectCount_ = 0;
  std::int64_t behindWinCount_ = 0;
  std::int64_t behindLoseCount_ = 0;
  std::int64_t totalWinScore_ = 0;
  std::int64_t totalLoseScore_ = 0;
  std::int64_t godoriCount_ = 0;
  std::int64_t hongdanCount_ = 0;
  std::int64_t chungdanCount_ = 0;
  std::int64_t chodanCount_ = 0;
  std::optional<std::string> startDate_;
  std::shared_ptr<StringList> listWeekMoney_;

  struct IntegerField {
    std::int32_t PlayerData::*narrow;
    std::int64_t PlayerData::*wide;
  };
  static const IntegerField kIntegerFields[24];
};
