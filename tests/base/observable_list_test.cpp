/*
 * Drives an ObservableList through its changes and reads while a registered callback counts or
 * records the notifications. The first test runs one list through a table of steps, so each step
 * starts from the contents the previous one left. The second has its callback read the list to
 * learn when it is called.
 */
#include "base/observable_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(ObservableListTest, EveryChangeNotifiesAndReadsDoNot) {
  ObservableList<int> list;
  int changes = 0;
  const int token = list.AddListChanged([&] { ++changes; });

  // The notification count is a running total, so a refused or reading step repeats the number
  // before it.
  struct Step {
    const char* what;
    std::function<void()> run;
    int notifications;  // after the step
    std::vector<int> contents;
  };
  const std::vector<Step> steps = {
      {"Add", [&] { list.Add(3); }, 1, {3}},
      {"Add", [&] { list.Add(1); }, 2, {3, 1}},
      {"Insert", [&] { EXPECT_TRUE(list.Insert(0, 2)); }, 3, {2, 3, 1}},
      {"Insert out of range", [&] { EXPECT_FALSE(list.Insert(4, 9)); }, 3, {2, 3, 1}},
      {"Set", [&] { EXPECT_TRUE(list.Set(1, 5)); }, 4, {2, 5, 1}},
      {"Sort", [&] { list.Sort(); }, 5, {1, 2, 5}},
      {"Sort with comparer", [&] { list.Sort(std::greater<int>()); }, 6, {5, 2, 1}},
      {"Sort a range", [&] { EXPECT_TRUE(list.Sort(1, 2, std::less<int>())); }, 7, {5, 1, 2}},
      {"Remove present", [&] { EXPECT_TRUE(list.Remove(1)); }, 8, {5, 2}},
      {"Remove absent", [&] { EXPECT_FALSE(list.Remove(7)); }, 8, {5, 2}},
      {"reads", [&] { EXPECT_TRUE(list.Contains(2) && list.IndexOf(5) == 0 && list.Count() == 2 && list[1] == 2); }, 8, {5, 2}},
      {"RemoveAt", [&] { EXPECT_TRUE(list.RemoveAt(0)); }, 9, {2}},
      {"RemoveAt out of range", [&] { EXPECT_FALSE(list.RemoveAt(1)); }, 9, {2}},
      {"Clear", [&] { list.Clear(); }, 10, {}},
  };
  for (const auto& step : steps) {
    step.run();
    EXPECT_EQ(changes, step.notifications) << step.what;
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), step.contents) << step.what;
  }

  // The token from AddListChanged ends that subscription, so the Add after it leaves the total at
  // 10.
  list.RemoveListChanged(token);
  list.Add(1);
  EXPECT_EQ(changes, 10);
}

TEST(ObservableListTest, TheNotificationComesAfterTheChange) {
  ObservableList<std::string> list;
  std::vector<int> seenCounts;
  list.AddListChanged([&] { seenCounts.push_back(list.Count()); });
  list.Add("a");
  list.Add("b");
  list.RemoveAt(0);
  // A callback that ran before the change would have seen 0, 1, 2 instead.
  EXPECT_EQ(seenCounts, (std::vector<int>{1, 2, 1}));
}

}  // namespace
