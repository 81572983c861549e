// Idempotency keys: a repeat applies nothing and returns the kept result; a
// new key applies; keys are the player's own and age out after 7 days.
#include <thread>

#include "tests/server/store_fixture.h"

namespace store_test {
namespace {

using server::Store;
// Board id for the score calls below. The second constant names an achievement, which the list
// returns at index 1, so the tests read its steps from there.
const std::string kLevel = "CgkIreefpop0EAIQAQ";
const std::string kTenLevels = "CgkIreefpop0EAIQAw";

// Each kind of change is sent twice with one key, and then the state is read back through another
// call or through SQL. Equal answers alone would not prove that the second call left the tables
// alone.
TEST_F(StoreTest, RepeatedKeyChangesNothingAndAnswersTheSame) {
  const std::string p = store_->Register("Ann").playerId;
  const Store::Best first = store_->SubmitScore(kLevel, p, 10, "k-score-1");
  // The same key with another score: the outbox resending, not a new score.
  const Store::Best again = store_->SubmitScore(kLevel, p, 99, "k-score-1");
  EXPECT_EQ(again.best, first.best);
  // Had the 99 been applied, both the week's best and the all-time row would have risen from 10,
  // so both are checked.
  EXPECT_EQ(again.weekBest, 10);
  EXPECT_EQ(store_->TopPage(kLevel, Store::Span::All, 0, 5, p).rows.at(0).score, 10);
  EXPECT_EQ(store_->SubmitScore(kLevel, p, 99, "k-score-2").best, 99);

  EXPECT_EQ(store_->Increment(p, kTenLevels, 3, "k-inc")->currentSteps, 3);
  EXPECT_EQ(store_->Increment(p, kTenLevels, 3, "k-inc")->currentSteps, 3);
  EXPECT_EQ(store_->Achievements(p)[1].currentSteps, 3);
  EXPECT_EQ(store_->IncrementEvent(p, "e", 1, "k-ev"), 1);
  EXPECT_EQ(store_->IncrementEvent(p, "e", 1, "k-ev"), 1);
  EXPECT_EQ(store_->IncrementEvent(p, "e", 1, "k-ev-2"), 2);

  const Store::Commit c = store_->CommitSave(p, "s", 0, 5, "d", {1, 2, 3}, "k-save");
  // Without the kept reply this would be a conflict: version 1 is already the head, so a commit
  // based on 0 would add version 2 beside it.
  const Store::Commit c2 = store_->CommitSave(p, "s", 0, 5, "d", {1, 2, 3}, "k-save");
  EXPECT_EQ(c2.version, c.version);
  EXPECT_EQ(c2.conflict, c.conflict);
  ASSERT_EQ(c2.heads.size(), 1u);
  EXPECT_EQ(c2.heads[0].sha256, c.heads[0].sha256);
  EXPECT_EQ(c2.heads[0].modifiedMs, c.heads[0].modifiedMs);
  EXPECT_EQ(store_->Heads(p, "s").size(), 1u) << "the repeat made no second head";
  EXPECT_EQ(Sql("SELECT last_version FROM save_names"), "1");

  EXPECT_TRUE(store_->Resolve(p, "s", 1, "k-res"));
  store_->DeleteSave(p, "s", "k-del");
  EXPECT_TRUE(store_->Resolve(p, "s", 1, "k-res")) << "the kept reply, though 1 is gone now";
  store_->CommitSave(p, "s", 0, 5, "d", {4}, "k-save-3");
  // The first "k-del" ran before "k-save-3" was committed. If the repeat ran again, it would
  // remove a save made after the delete it stands for.
  store_->DeleteSave(p, "s", "k-del");
  EXPECT_EQ(store_->Heads(p, "s").size(), 1u) << "a repeated delete deletes nothing new";
}

TEST_F(StoreTest, KeysBelongToTheirPlayerAndTheirKindOfChange) {
  const std::string a = store_->Register("Ann").playerId, b = store_->Register("Bob").playerId;
  EXPECT_EQ(store_->IncrementEvent(a, "e", 1, "shared-key"), 1);
  EXPECT_EQ(store_->IncrementEvent(b, "e", 5, "shared-key"), 5) << "another player's key is not mine";
  // The key is already kept for an event of this same player. Using it for a score is an error,
  // not a replay, and the empty board shows that nothing was written before the throw.
  EXPECT_THROW(store_->SubmitScore(kLevel, a, 3, "shared-key"), std::invalid_argument);
  EXPECT_EQ(store_->TopPage(kLevel, Store::Span::All, 0, 5, a).total, 0);
}

TEST_F(StoreTest, ConcurrentRepeatsApplyOnce) {
  const std::string p = store_->Register("Ann").playerId;
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread writes just its own element, so no lock is needed
  // and the vector never reallocates.
  std::vector<int64_t> counts(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { counts[i] = store_->IncrementEvent(p, "e", 7, "same-key"); });
  for (auto& t : threads) t.join();
  // Every caller gets the kept count of 7, also those that lost the race. Four applied calls would
  // have left 28.
  for (int64_t c : counts) EXPECT_EQ(c, 7);
  EXPECT_EQ(Sql("SELECT count FROM events"), "7");
}

TEST_F(StoreTest, KeysOlderThanSevenDaysAreSweptNowAndThen) {
  const std::string p = store_->Register("Ann").playerId;
  store_->IncrementEvent(p, "e", 1, "old");
  // Run before "recent" is made, so only the older key is moved past the seven days.
  Sql("UPDATE idempotency SET created_at = now() - interval '8 days'");
  store_->IncrementEvent(p, "e", 1, "recent");
  // The sweep does not run on each call, so the test makes enough calls to bring one on. Every key
  // here is new, and they count on "f" so that the total of "e" stays easy to follow.
  for (int i = 0; i < 1100; ++i) store_->IncrementEvent(p, "f", 1, "k" + std::to_string(i));
  EXPECT_EQ(Sql("SELECT count(*) FROM idempotency WHERE key = 'old'"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM idempotency WHERE key = 'recent'"), "1");
  // "old" made it 1 and "recent" made it 2. With the key forgotten the call counts as new and
  // gives 3, where a kept reply would give 1.
  EXPECT_EQ(store_->IncrementEvent(p, "e", 1, "old"), 3) << "an expired key applies again";
}

// Link codes sweep too, on a pool of one connection: the sweep must not wait
// for the connection its own call still holds.
TEST_F(StoreTest, LongExpiredLinkCodesAreSweptOnAPoolOfOne) {
  // With one connection, a sweep that asked the pool for a second while its caller still held the
  // first could never get it.
  server::Pool one(url_, 1);
  Store s(one);
  const std::string p = s.Register("Ann").playerId;
  s.MakeLinkCode(p);
  // Only the first code is aged, because the fresh one is made afterwards. The sweep must take the
  // one and leave the other redeemable at the end.
  Sql("UPDATE link_codes SET expires_at = now() - interval '2 days'");
  const auto fresh = s.MakeLinkCode(p);
  for (int i = 0; i < 1100; ++i) ASSERT_NO_THROW(s.MakeLinkCode(p)) << i;
  EXPECT_EQ(Sql("SELECT count(*) FROM link_codes WHERE expires_at < now()"), "0");
  EXPECT_TRUE(s.RedeemLinkCode(fresh.code));
}

}  // namespace
}  // namespace store_test
