// Achievements, events and the remote configuration.
#include "tests/server/store_fixture.h"

namespace store_test {
namespace {

using server::Store;
// The order and the totals are fixed by the list test below: the one-step achievement is at index
// 0 and the ten-step one at index 1, and later tests rely on those places.
const std::string kTenLevels = "CgkIreefpop0EAIQAw";    // 10 steps
const std::string kFirstRescue = "CgkIreefpop0EAIQAg";  // 1 step

TEST_F(StoreTest, AchievementsListTheGamesFiveWithThePlayersSteps) {
  const std::string p = store_->Register("Ann").playerId;
  const auto list = store_->Achievements(p);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].id, kFirstRescue);
  EXPECT_EQ(list[0].name, "First rescue");
  EXPECT_EQ(list[1].id, kTenLevels);
  EXPECT_EQ(list[1].totalSteps, 10);
  EXPECT_EQ(list[2].totalSteps, 100);
  // A new player gets the full list with zero steps, so a missing progress row must read as 0 and
  // not drop the achievement.
  for (const auto& a : list) {
    EXPECT_EQ(a.currentSteps, 0);
    EXPECT_FALSE(a.unlocked);
  }
  // An id outside the list gives nullopt from both calls and does not throw.
  EXPECT_EQ(store_->ReportProgress(p, "no-such", 50, ""), std::nullopt);
  EXPECT_EQ(store_->Increment(p, "no-such", 1, ""), std::nullopt);
}

TEST_F(StoreTest, ProgressMapsToStepsThatOnlyRise) {
  const std::string p = store_->Register("Ann").playerId;
  // The cases run in order on one player, so each depends on those before it. Percent of 10 steps
  // is cut down: 55 gives 5.5, so 5, and 99.9 gives 9.99, so 9 and still locked. Then 30 would be
  // 3 but the earlier 5 stays, and 20 after 100 leaves it at 10 and unlocked.
  struct Case {
    double percent;
    int steps;
    bool unlocked;
  } cases[] = {{10, 1, false},   {55, 5, false},  {30, 5, false} /* never down */,
               {99.9, 9, false}, {100, 10, true}, {20, 10, true}};
  for (const auto& c : cases) {
    const auto a = store_->ReportProgress(p, kTenLevels, c.percent, "");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->currentSteps, c.steps) << c.percent;
    EXPECT_EQ(a->unlocked, c.unlocked) << c.percent;
  }
  // Half of a single step is cut down to 0, so a one-step achievement moves only at 100 percent.
  EXPECT_EQ(store_->ReportProgress(p, kFirstRescue, 50, "")->currentSteps, 0);
  EXPECT_TRUE(store_->ReportProgress(p, kFirstRescue, 100, "")->unlocked);
  const auto list = store_->Achievements(p);
  EXPECT_EQ(list[1].currentSteps, 10);
  EXPECT_TRUE(list[0].unlocked);
  EXPECT_FALSE(list[2].unlocked);
  // Another player's steps are their own.
  EXPECT_EQ(store_->Achievements(store_->Register("Bob").playerId)[1].currentSteps, 0);
}

TEST_F(StoreTest, IncrementsRiseUpToTheTotal) {
  const std::string p = store_->Register("Ann").playerId;
  EXPECT_EQ(store_->Increment(p, kTenLevels, 3, "")->currentSteps, 3);
  EXPECT_EQ(store_->Increment(p, kTenLevels, 4, "")->currentSteps, 7);
  // 7 + 50 would be 57, and the count stops at the total of 10, which also unlocks it.
  const auto full = store_->Increment(p, kTenLevels, 50, "");
  EXPECT_EQ(full->currentSteps, 10);
  EXPECT_TRUE(full->unlocked);
  // The cap must hold for the very first increment too, when there are no earlier steps to add to.
  EXPECT_EQ(store_->Increment(store_->Register("Bob").playerId, kTenLevels, 5000, "")->currentSteps, 10);
}

TEST_F(StoreTest, EventsCountPerPlayerAndEvent) {
  const std::string a = store_->Register("Ann").playerId, b = store_->Register("Bob").playerId;
  EXPECT_EQ(store_->IncrementEvent(a, "level_start", 1, ""), 1);
  EXPECT_EQ(store_->IncrementEvent(a, "level_start", 4, ""), 5);
  // The count belongs to the pair of player and event: neither Ann's other event nor Bob's use of
  // the same name starts from her 5.
  EXPECT_EQ(store_->IncrementEvent(a, "crab", 2, ""), 2);
  EXPECT_EQ(store_->IncrementEvent(b, "level_start", 1, ""), 1);
}

TEST_F(StoreTest, RemoteConfigurationIsOneDocumentTaggedByItsHash) {
  // A fresh database already answers with an empty JSON object, so callers need no case for a
  // configuration that was never set.
  const Store::Config empty = store_->RemoteConfig();
  EXPECT_EQ(empty.body, "{}");
  EXPECT_EQ(empty.etag, "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
  const std::string body = R"({"ad_interval":"3","notice":"hello"})";
  store_->SetRemoteConfig(body);
  const Store::Config set = store_->RemoteConfig();
  EXPECT_EQ(set.body, body);
  // The database hashes the same text on its own, which ties the tag to the exact bytes of the
  // body.
  EXPECT_EQ(set.etag, Sql("SELECT encode(sha256(convert_to('" + body + "', 'UTF8')), 'hex')"));
  store_->SetRemoteConfig("{}");
  // The tag depends on the body alone: going back to the first body brings back the first tag,
  // with no counter or time mixed in.
  EXPECT_EQ(store_->RemoteConfig().etag, empty.etag);
  // Setting the configuration overwrites the single row, so no older documents pile up.
  EXPECT_EQ(Sql("SELECT count(*) FROM remote_config"), "1");
}

}  // namespace
}  // namespace store_test
