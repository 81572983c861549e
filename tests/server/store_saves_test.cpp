// Saved games: a commit based on the head replaces it, two commits based on
// one version keep both heads until one is resolved, bytes are checked
// against their SHA-256 on every read, and the cap holds.
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "tests/server/store_fixture.h"

namespace store_test {
namespace {

using server::Store;

// Goes through the iterators, so the bytes are the characters alone, without a closing zero.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
// Keeps the order of the heads, so the comparisons below check the sorting as well as which
// versions are there.
std::vector<int64_t> Versions(const std::vector<Store::SaveMeta>& heads) {
  std::vector<int64_t> v;
  for (const auto& h : heads) v.push_back(h.version);
  return v;
}

class SaveTest : public StoreTest {
 protected:
  void SetUp() override {
    // Must come first: it creates the store that the next line registers the player with.
    StoreTest::SetUp();
    player_ = store_->Register("Ann").playerId;
  }
  // Reads one version of the fixture player's "SAVED_GAMES" and checks the result code. A caller
  // that expects a failure passes its code and ignores the returned text.
  std::string Read(int64_t version, Store::ReadResult expect = Store::ReadResult::Ok) {
    std::vector<uint8_t> bytes;
    std::string sha;
    EXPECT_EQ(store_->ReadVersion(player_, "SAVED_GAMES", version, bytes, sha), expect) << "version " << version;
    return {bytes.begin(), bytes.end()};
  }
  std::string player_;
};

TEST_F(SaveTest, CommitBasedOnTheHeadReplacesIt) {
  EXPECT_TRUE(store_->Heads(player_, "SAVED_GAMES").empty());
  // The number after the name is the version this commit is based on. 0 means none, which is right
  // for the first commit, and numbering then starts at 1.
  const Store::Commit c1 = store_->CommitSave(player_, "SAVED_GAMES", 0, 1000, "first", Bytes("one"), "");
  EXPECT_EQ(c1.version, 1);
  EXPECT_FALSE(c1.conflict);
  ASSERT_EQ(Versions(c1.heads), (std::vector<int64_t>{1}));
  EXPECT_EQ(c1.heads[0].size, 3);
  EXPECT_EQ(c1.heads[0].sha256, "7692c3ad3540bb803c020b3aee66cd8887123234ea0c6e7143c0add73ff431ed");
  EXPECT_EQ(c1.heads[0].description, "first");
  EXPECT_EQ(c1.heads[0].playTimeMs, 1000);
  // Both times are in milliseconds since the epoch, and the right side comes from the database's
  // clock. The minute of slack absorbs delays but still catches a value in seconds.
  EXPECT_NEAR(static_cast<double>(c1.heads[0].modifiedMs), std::stod(Sql("SELECT extract(epoch FROM now()) * 1000")),
              60000.0);

  // Less play time, but based on the newest: it simply replaces it.
  const Store::Commit c2 = store_->CommitSave(player_, "SAVED_GAMES", 1, 500, "second", Bytes("two"), "");
  EXPECT_EQ(c2.version, 2);
  EXPECT_FALSE(c2.conflict);
  EXPECT_EQ(Versions(c2.heads), (std::vector<int64_t>{2}));
  EXPECT_FALSE(c2.heads[0].conflict);
  EXPECT_EQ(Read(2), "two");
  // The replaced version is gone along with its bytes, and it reads the same as version 3, which
  // was never made.
  Read(1, Store::ReadResult::NotFound);
  Read(3, Store::ReadResult::NotFound);
}

// Walks through a whole conflict: 1 is replaced by 2, then 3 and 4 are kept beside it, and
// choosing 2 ends it. Each step uses the version numbers of the one before, so the order of the
// commits matters.
TEST_F(SaveTest, TwoCommitsBasedOnOneVersionKeepBothUntilResolved) {
  store_->CommitSave(player_, "SAVED_GAMES", 0, 1000, "base", Bytes("base"), "");
  const Store::Commit a = store_->CommitSave(player_, "SAVED_GAMES", 1, 40 * 60000, "A", Bytes("A: 1 crab"), "");
  EXPECT_FALSE(a.conflict);
  // Also based on 1, which A has just replaced with version 2. So B becomes version 3 beside it
  // and takes nothing away.
  const Store::Commit b = store_->CommitSave(player_, "SAVED_GAMES", 1, 35 * 60000, "B", Bytes("B: 3 crabs"), "");
  EXPECT_TRUE(b.conflict) << "based on a version that is no longer a head";
  EXPECT_EQ(b.version, 3);
  // Both kept, the longest play time first; neither overwrote the other.
  const auto heads = store_->Heads(player_, "SAVED_GAMES");
  // A has 40 minutes and B has 35, so version 2 comes first. The order follows play time, not
  // version number or arrival.
  EXPECT_EQ(Versions(heads), (std::vector<int64_t>{2, 3}));
  EXPECT_TRUE(heads[0].conflict && heads[1].conflict);
  EXPECT_EQ(Read(2), "A: 1 crab");
  EXPECT_EQ(Read(3), "B: 3 crabs");
  EXPECT_EQ(Versions(b.heads), (std::vector<int64_t>{2, 3}));

  // A new game committed from a machine that never saw it is a conflict too.
  EXPECT_TRUE(store_->CommitSave(player_, "SAVED_GAMES", 0, 50 * 60000, "C", Bytes("C"), "").conflict);
  // C is version 4 with 50 minutes, which puts it ahead of 2 (40 minutes) and 3 (35 minutes).
  EXPECT_EQ(Versions(store_->Heads(player_, "SAVED_GAMES")), (std::vector<int64_t>{4, 2, 3}));

  EXPECT_FALSE(store_->Resolve(player_, "SAVED_GAMES", 1, "")) << "1 is not a head";
  EXPECT_EQ(store_->Heads(player_, "SAVED_GAMES").size(), 3u);
  // The chosen head stays and the others go, even version 4 with its longer play time: the choice
  // counts, not the sorting.
  EXPECT_TRUE(store_->Resolve(player_, "SAVED_GAMES", 2, ""));
  const auto resolved = store_->Heads(player_, "SAVED_GAMES");
  EXPECT_EQ(Versions(resolved), (std::vector<int64_t>{2}));
  EXPECT_FALSE(resolved[0].conflict);
  const Store::Commit next = store_->CommitSave(player_, "SAVED_GAMES", 2, 41 * 60000, "A2", Bytes("A2"), "");
  EXPECT_FALSE(next.conflict);
  // 3 and 4 were dropped by the resolve, but their numbers stay used, so the next one is 5.
  EXPECT_EQ(next.version, 5);
}

TEST_F(SaveTest, DamagedBytesAreCorruptAndNotHandedOut) {
  store_->CommitSave(player_, "SAVED_GAMES", 0, 1, "d", Bytes("precious"), "");
  std::vector<uint8_t> bytes;
  std::string sha;
  ASSERT_EQ(store_->ReadVersion(player_, "SAVED_GAMES", 1, bytes, sha), Store::ReadResult::Ok);
  EXPECT_EQ(sha, Sql("SELECT encode(sha256('precious'), 'hex')"));
  // Byte 3, counted from 0, is the "c", and 88 is "X", so the data becomes "preXious". The length
  // stays the same, so only the hash can show the damage.
  Sql("UPDATE saves SET data = set_byte(data, 3, 88)");
  // Cleared so that the empty check below proves the failed read put nothing into the caller's
  // buffer.
  bytes.clear();
  sha.clear();
  EXPECT_EQ(store_->ReadVersion(player_, "SAVED_GAMES", 1, bytes, sha), Store::ReadResult::Corrupt);
  EXPECT_TRUE(bytes.empty());
  // The reverse case: the bytes are whole again but the stored hash is one byte short. Comparing
  // only the bytes that are there would wrongly match, so the length has to count too.
  Sql("UPDATE saves SET data = convert_to('precious', 'UTF8'), sha256 = substr(sha256, 1, 31)");
  EXPECT_EQ(store_->ReadVersion(player_, "SAVED_GAMES", 1, bytes, sha), Store::ReadResult::Corrupt);
}

TEST_F(SaveTest, OneMebibyteIsTheCap) {
  std::vector<uint8_t> big(1 << 20);
  // The conversion wraps at 256, so the data runs through all byte values, zero included. Code
  // that treated it as text would not give it back unchanged.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(store_->CommitSave(player_, "big", 0, 1, "", big, "").version, 1);
  std::vector<uint8_t> back;
  std::string sha;
  ASSERT_EQ(store_->ReadVersion(player_, "big", 1, back, sha), Store::ReadResult::Ok);
  EXPECT_EQ(back, big);
  big.push_back(0);
  // 1048577 bytes, one over the cap. The commit is refused before it touches the head it is based
  // on, so version 1 is still there afterwards.
  EXPECT_THROW(store_->CommitSave(player_, "big", 1, 1, "", big, ""), std::invalid_argument);
  EXPECT_EQ(Versions(store_->Heads(player_, "big")), (std::vector<int64_t>{1}));
}

TEST_F(SaveTest, ListDeleteAndOtherPlayers) {
  store_->CommitSave(player_, "a", 0, 10, "", Bytes("a1"), "");
  // Only "a" exists at this point, so it alone becomes an hour old and "b" is surely the later
  // one.
  Sql("UPDATE saves SET modified_at = now() - interval '1 hour'");
  store_->CommitSave(player_, "b", 0, 10, "", Bytes("b1"), "");
  // Based on 0 while version 1 is the head, so both stay. With 99 against 10, version 2 is the one
  // that stands for "b" in the list.
  store_->CommitSave(player_, "b", 0, 99, "", Bytes("b2"), "");  // a conflict with more play time
  const auto list = store_->ListSaves(player_);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "b") << "latest first";
  EXPECT_EQ(list[0].version, 2) << "the head with the longest play time";
  EXPECT_TRUE(list[0].conflict);
  EXPECT_EQ(list[1].name, "a");

  const std::string other = store_->Register("Bob").playerId;
  EXPECT_TRUE(store_->ListSaves(other).empty());
  EXPECT_TRUE(store_->Heads(other, "a").empty());
  std::vector<uint8_t> bytes;
  std::string sha;
  // Another player's save reads as not found, just like one that does not exist.
  EXPECT_EQ(store_->ReadVersion(other, "a", 1, bytes, sha), Store::ReadResult::NotFound);

  store_->DeleteSave(player_, "b", "");
  // Deleting a name that was never saved does nothing and does not throw.
  store_->DeleteSave(player_, "never", "");
  EXPECT_TRUE(store_->Heads(player_, "b").empty());
  EXPECT_EQ(store_->ListSaves(player_).size(), 1u);
  // Versions are never given twice: a stale based_on cannot name the new game.
  const auto again = store_->CommitSave(player_, "b", 0, 1, "", Bytes("b3"), "");
  // 1 and 2 were used before the delete, so the count goes on at 3. With no head left there is
  // nothing to conflict with, so basing it on 0 is fine.
  EXPECT_EQ(again.version, 3);
  EXPECT_FALSE(again.conflict);
}

// A server killed (SIGKILL) in the middle of commits leaves whole versions
// only: each commit is one transaction, and the database drops the rest.
TEST_F(SaveTest, KillMidCommitLeavesWholeVersionsOnly) {
  // The largest size allowed makes each commit take longer, so the kill is more likely to land
  // inside one.
  std::vector<uint8_t> big(1 << 20);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + 7);
  for (int round = 0; round < 4; ++round) {
    // The child is killed or leaves through _exit, so no destructor runs in it. That matters
    // because it holds copies of the parent's connections, and closing them cleanly would end the
    // parent's sessions too.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A server process of its own: its own pool, never the parent's connections.
      try {
        server::Pool pool(url_, 1);
        Store s(pool);
        int64_t head = 0;
        // Each round goes on from the head the last one left. That may be a commit whose reply the
        // killed child never got, so the version is read from the database and not assumed.
        auto heads = s.Heads(player_, "killed");
        if (!heads.empty()) head = heads.front().version;
        // There is no end condition: only the kill or an exception stops it. The first byte
        // changes with n, so successive versions differ in bytes and hash, and n wrapping from 255
        // to 0 does no harm.
        for (uint8_t n = 0;; ++n) {
          big[0] = n;
          head = s.CommitSave(player_, "killed", head, n, "d", big, "").version;
        }
      } catch (...) {
      }
      // Reached only after an exception. The child then ends by a normal exit and not by a signal,
      // which makes the WIFSIGNALED check in the parent fail.
      _exit(1);
    }
    // Waits 60, 97, 134 and 171 ms in the four rounds, so the kills do not all fall at the same
    // point of the work.
    std::this_thread::sleep_for(std::chrono::milliseconds(60 + 37 * round));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Collects the child, so that it is surely gone before the next round starts another on the
    // same save.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child was still committing when killed";
  }
  // Let the database finish with the cut connections.
  for (int i = 0; i < 100 && Sql("SELECT count(*) FROM pg_stat_activity WHERE state LIKE '%transaction%' AND "
                                 "pid <> pg_backend_pid()") != "0";
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The database itself checks each row: the hash against the bytes, the stored size against the
  // real length, and both against the full mebibyte. A half-written version would fail at least
  // one of them.
  EXPECT_EQ(Sql("SELECT count(*) FROM saves WHERE name = 'killed' AND (sha256 <> sha256(data) OR "
                "size <> octet_length(data) OR size <> 1048576)"),
            "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM saves WHERE name = 'killed'"), "1") << "each commit replaced the head";
  // The counter and the row must be changed in one transaction. If they were apart, a kill between
  // them would leave a number with no save behind it.
  EXPECT_EQ(Sql("SELECT last_version FROM save_names WHERE name = 'killed'"),
            Sql("SELECT max(version) FROM saves WHERE name = 'killed'"))
      << "no version was given without its bytes";
  const auto heads = store_->Heads(player_, "killed");
  ASSERT_EQ(heads.size(), 1u);
  // More than one commit must have gone through, or the rounds would have shown nothing about
  // replacing a head.
  EXPECT_GT(heads[0].version, 1);
  std::vector<uint8_t> bytes;
  std::string sha;
  EXPECT_EQ(store_->ReadVersion(player_, "killed", heads[0].version, bytes, sha), Store::ReadResult::Ok);
  EXPECT_EQ(bytes.size(), big.size());
}

}  // namespace
}  // namespace store_test
