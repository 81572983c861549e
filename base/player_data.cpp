/*
 * Implements a string list that keeps .NET-style capacity and change bookkeeping beside its
 * entries, and a player record whose 24 integers can be reached by number as well as by name. The
 * list's mutators check the index first, then adjust capacity if an entry is being added, then
 * change the entries and count the change. In the record, one table maps a member number to a
 * 32-bit or 64-bit field, and reading, writing and comparing all go through it. The table and the
 * name list must keep the same order, because a member number indexes both.
 */
#include "base/player_data.h"

#include <array>
#include <limits>

// The size is taken from items_, as the parameter has already been moved from. This relies on
// items_ being declared before capacity_ in the class.
StringList::StringList(std::vector<Entry> items)
    : items_(std::move(items)), capacity_(static_cast<std::int32_t>(items_.size())) {}

std::optional<StringList> StringList::Restore(std::vector<Entry> items, std::int32_t capacity, std::int32_t version) {
  // The negative test must come first: cast to size_t, -1 would become a huge number and let any
  // count pass. Three entries with capacity 2 are refused; the change counter is taken as it is.
  if (capacity < 0 || items.size() > static_cast<std::size_t>(capacity)) return std::nullopt;
  StringList list;
  list.items_ = std::move(items);
  list.capacity_ = capacity;
  list.version_ = version;
  return list;
}

// Runs before an entry goes in, so capacity moves only when the list is already full: 0 becomes 4,
// the fifth entry makes it 8, and a restored capacity of 3 becomes 6. Above half the int32 maximum
// it is clamped, since doubling would overflow.
void StringList::Grow() {
  if (items_.size() < static_cast<std::size_t>(capacity_)) return;
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  capacity_ = capacity_ == 0 ? 4 : (capacity_ > kMax / 2 ? kMax : capacity_ * 2);
}

void StringList::Add(Entry value) {
  Grow();
  items_.push_back(std::move(value));
  ++version_;
}

bool StringList::Set(int index, Entry value) {
  if (index < 0 || index >= Count()) return false;
  items_[static_cast<std::size_t>(index)] = std::move(value);
  ++version_;
  return true;
}

bool StringList::Insert(int index, Entry value) {
  // An index equal to Count() is allowed and appends.
  if (index < 0 || index > Count()) return false;
  Grow();
  items_.insert(items_.begin() + index, std::move(value));
  ++version_;
  return true;
}

bool StringList::RemoveAt(int index) {
  if (index < 0 || index >= Count()) return false;
  items_.erase(items_.begin() + index);
  ++version_;
  return true;
}

// Capacity stays as it was, and clearing an empty list still counts as a change.
void StringList::Clear() {
  items_.clear();
  ++version_;
}

PlayerData::PlayerData() : listWeekMoney_(std::make_shared<StringList>()) {}

// Each row sets exactly one of the two pointers, and the other accessors tell the width by testing
// wide for null.
const PlayerData::IntegerField PlayerData::kIntegerFields[24] = {
    {&PlayerData::version_, nullptr},         {nullptr, &PlayerData::stageMoney_},
    {&PlayerData::userLevel_, nullptr},       {&PlayerData::userNameIndex_, nullptr},
    {nullptr, &PlayerData::userWealth_},      {nullptr, &PlayerData::userBestWealth_},
    {nullptr, &PlayerData::userBestScore_},   {nullptr, &PlayerData::userStartMoney_},
    {&PlayerData::userWinRowCount_, nullptr}, {&PlayerData::aiLevel_, nullptr},
    {&PlayerData::aiDisplayLevel_, nullptr},  {nullptr, &PlayerData::aiMoney_},
    {nullptr, &PlayerData::aiStartMoney_},    {nullptr, &PlayerData::playCount_},
    {nullptr, &PlayerData::winCount_},        {nullptr, &PlayerData::winPerfectCount_},
    {nullptr, &PlayerData::behindWinCount_},  {nullptr, &PlayerData::behindLoseCount_},
    {nullptr, &PlayerData::totalWinScore_},   {nullptr, &PlayerData::totalLoseScore_},
    {nullptr, &PlayerData::godoriCount_},     {nullptr, &PlayerData::hongdanCount_},
    {nullptr, &PlayerData::chungdanCount_},   {nullptr, &PlayerData::chodanCount_},
};

std::span<const std::string_view, PlayerData::kMemberCount> PlayerData::StreamNames() {
  static constexpr std::string_view kNames[kMemberCount] = {
      "<version>k__BackingField",         "<stageMoney>k__BackingField",     "<userLevel>k__BackingField",
      "<userNameIndex>k__BackingField",   "<userWealth>k__BackingField",     "<userBestWealth>k__BackingField",
      "<userBestScore>k__BackingField",   "<userStartMoney>k__BackingField", "<userWinRowCount>k__BackingField",
      "<aiLevel>k__BackingField",         "<aiDisplayLevel>k__BackingField", "<aiMoney>k__BackingField",
      "<aiStartMoney>k__BackingField",    "<playCount>k__BackingField",      "<winCount>k__BackingField",
      "<winPerfectCount>k__BackingField", "<behindWinCount>k__BackingField", "<behindLoseCount>k__BackingField",
      "<totalWinScore>k__BackingField",   "<totalLoseScore>k__BackingField", "<godoriCount>k__BackingField",
      "<hongdanCount>k__BackingField",    "<chungdanCount>k__BackingField",  "<chodanCount>k__BackingField",
      "<startDate>k__BackingField",       "listWeekMoney",
  };
  return std::span<const std::string_view, kMemberCount>(kNames);
}

std::span<const std::string_view, PlayerData::kMemberCount> PlayerData::PlainNames() {
  static const auto kNames = [] {
    std::array<std::string_view, kMemberCount> names{};
    const auto stream = StreamNames();
    for (int i = 0; i < kMemberCount; ++i) {
      std::string_view name = stream[static_cast<std::size_t>(i)];
      // For "<version>k__BackingField" the '>' is at 8, so substr(1, 7) gives "version";
      // "listWeekMoney" has no '<' and passes unchanged. The views point into the string literals,
      // so nothing is copied.
      if (name.starts_with('<')) name = name.substr(1, name.find('>') - 1);
      names[static_cast<std::size_t>(i)] = name;
    }
    return names;
  }();
  return std::span<const std::string_view, kMemberCount>(kNames);
}

bool PlayerData::IsWide(int member) { return kIntegerFields[member].wide != nullptr; }

std::int64_t PlayerData::Integer(int member) const {
  const IntegerField& f = kIntegerFields[member];
  return f.wide ? this->*f.wide : this->*f.narrow;
}

bool PlayerData::SetInteger(int member, std::int64_t value) {
  const IntegerField& f = kIntegerFields[member];
  if (f.wide) {
    this->*f.wide = value;
    return true;
  }
  // Checked before the cast, which would otherwise drop the high bits: 2147483648 is refused for
  // userLevel_ but fits stageMoney_.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  this->*f.narrow = static_cast<std::int32_t>(value);
  return true;
}

bool PlayerData::operator==(const PlayerData& other) const {
  for (int i = 0; i < 24; ++i) {
    if (Integer(i) != other.Integer(i)) return false;
  }
  if (startDate_ != other.startDate_) return false;
  // Handles null before the dereference below; a null list and an empty one are not equal.
  if (!listWeekMoney_ || !other.listWeekMoney_) return !listWeekMoney_ && !other.listWeekMoney_;
  return *listWeekMoney_ == *other.listWeekMoney_;
}
