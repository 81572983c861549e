// The pool and the schema: migrations once (also from two servers at once),
// DbUnavailable when the database cannot be reached, a pool that heals after
// the database restarts, and two Store objects over one database agreeing.
#include <libpq-fe.h>

#include <future>
#include <thread>

#include "tests/server/store_fixture.h"

namespace store_test {
namespace {

using server::DbUnavailable;
using server::Pool;
using server::Store;
using test_support::SharedPgCluster;

// Uses plain TEST, not the fixture, because the fixture's SetUp migrates its database and this
// test needs one still at version 0.
TEST(StoreSchema, MigrateAppliesEachVersionOnceEvenFromTwoServersAtOnce) {
  const std::string url = SharedPgCluster().CreateDatabase("schema_race");
  Pool a(url, 2), b(url, 2);
  EXPECT_EQ(server::SchemaVersionOf(a), 0);
  // Without the advisory lock the second CREATE TABLE of one version fails.
  for (int round = 0; round < 3; ++round) {
    // In the first round both servers race on an empty schema. The later rounds find nothing left
    // to apply and must still return the wanted version.
    auto fa = std::async(std::launch::async, [&] { return server::Migrate(a); });
    auto fb = std::async(std::launch::async, [&] { return server::Migrate(b); });
    EXPECT_EQ(fa.get(), server::SchemaVersionWanted());
    EXPECT_EQ(fb.get(), server::SchemaVersionWanted());
  }
  EXPECT_EQ(server::SchemaVersionOf(b), server::SchemaVersionWanted());
  auto lease = a.Acquire();
  PGresult* r = PQexec(lease.conn(), "SELECT count(*), count(DISTINCT version) FROM schema_version");
  // The total and the distinct count must both equal the wanted version: a version recorded twice
  // would raise the first, and a skipped one would lower the second.
  EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), std::to_string(server::SchemaVersionWanted()));
  EXPECT_EQ(std::string(PQgetvalue(r, 0, 1)), std::to_string(server::SchemaVersionWanted()));
  PQclear(r);
}

TEST(StorePool, NoDatabaseIsDbUnavailableAndAFullPoolWaitsThenGivesUp) {
  // Nothing is expected to listen on port 1, so the connection is refused at once and the test
  // does not sit through a timeout.
  Pool nowhere("postgresql://postgres@127.0.0.1:1/none", 2);
  EXPECT_THROW(nowhere.Acquire(), DbUnavailable);
  EXPECT_EQ(nowhere.use().busy, 0) << "a failed connect holds no place";

  Pool one(SharedPgCluster().Url(), 1);
  {
    // Takes the only connection, so every further Acquire in this block has to wait.
    auto held = one.Acquire();
    EXPECT_EQ(one.use().busy, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(one.Acquire(std::chrono::milliseconds(100)), DbUnavailable);
    // Checks that the caller really waited out its 100 ms, since a pool that failed at once would
    // throw the same exception.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // Given back while another waits: the waiter gets it.
    auto waiter =
        std::async(std::launch::async, [&] { return one.Acquire(std::chrono::seconds(5)).conn() != nullptr; });
    // Gives the waiter time to block first. The lease is then moved into a scope that ends at
    // once, which returns the connection while the waiter is still inside its five seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    { auto gone = std::move(held); }
    EXPECT_TRUE(waiter.get());
  }
  // The waiter's lease was a temporary that ended with its expression, so the one connection is
  // back and idle.
  EXPECT_EQ(one.use().idle, 1);
  EXPECT_EQ(one.use().size, 1);
  one.Close();
  // The idle connection does not help: a closed pool leases nothing.
  EXPECT_THROW(one.Acquire(), DbUnavailable);
}

TEST(StorePool, BrokenLeaseIsDroppedAndMadeAnew) {
  Pool pool(SharedPgCluster().Url(), 1);
  PGconn* first = nullptr;
  {
    auto lease = pool.Acquire();
    first = lease.conn();
    lease.MarkBroken();
  }
  // A broken connection is not kept for reuse. Its place must be freed as well, or the next
  // Acquire on this pool of one would wait until it gave up.
  EXPECT_EQ(pool.use().idle, 0);
  auto lease = pool.Acquire();
  PGresult* r = PQexec(lease.conn(), "SELECT 1");
  EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
  PQclear(r);
  (void)first;
}

TEST_F(StoreTest, StatementsArePreparedOncePerConnection) {
  // Prepared statements belong to one database session. With a single connection the lease taken
  // below is the very session the store used, so pg_prepared_statements shows its statements.
  Pool one(url_, 1);
  Store s(one);
  const std::string p = s.Register("Ann").playerId;
  for (int i = 0; i < 3; ++i) s.IncrementEvent(p, "e", 1, "");
  auto lease = one.Acquire();
  PGresult* r = PQexec(lease.conn(), "SELECT count(*) FROM pg_prepared_statements WHERE name = 'event_add'");
  EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), "1");
  PQclear(r);
}

TEST_F(StoreTest, PoolHealsAfterTheDatabaseRestarts) {
  const std::string p = store_->Register("Ann").playerId;
  store_->IncrementEvent(p, "e", 1, "");
  {
    // Every connection of the pool made and idle, as on a busy server.
    std::vector<Pool::Lease> all;
    // The leases are held together in the vector, which forces the pool to open a new connection
    // for each. Taken one by one, the same idle connection would serve every time.
    for (int i = 0; i < pool_->use().size; ++i) all.push_back(pool_->Acquire());
  }
  ASSERT_EQ(pool_->use().idle, 4);
  auto& pg = SharedPgCluster();
  pg.Stop();
  // A write and a read are both tried, so that neither path hides the outage or lets another kind
  // of error through.
  EXPECT_THROW(store_->IncrementEvent(p, "e", 1, ""), DbUnavailable);
  EXPECT_THROW(store_->Achievements(p), DbUnavailable);
  pg.Start();
  // The first request after the restart works: dead idle connections are not leased.
  EXPECT_EQ(store_->IncrementEvent(p, "e", 1, ""), 2);
  EXPECT_EQ(store_->Authenticate(store_->Register("Bob").token).has_value(), true);
  // Twice the size of the pool, to give any dead connection still kept a chance to be leased.
  for (int i = 0; i < 8; ++i) EXPECT_NO_THROW(store_->Achievements(p));
  EXPECT_LE(pool_->use().busy + pool_->use().idle, pool_->use().size);
}

TEST_F(StoreTest, TwoStoresOverOneDatabaseGiveTheSameAnswers) {
  Pool otherPool(url_, 2);
  Store other(otherPool);  // another server process' worth: its own pool and cache
  const auto ann = store_->Register("Ann");
  const auto bob = other.Register("Bob");
  // Each store is asked for a token that the other one issued, so its own cache cannot know it and
  // the answer has to come from the database.
  EXPECT_EQ(other.Authenticate(ann.token), ann.playerId);
  EXPECT_EQ(store_->Authenticate(bob.token), bob.playerId);
  const std::string board = "CgkIreefpop0EAIQBQ";
  store_->SubmitScore(board, ann.playerId, 5, "");
  other.SubmitScore(board, bob.playerId, 9, "");
  const auto p1 = store_->TopPage(board, Store::Span::All, 0, 10, ann.playerId);
  const auto p2 = other.TopPage(board, Store::Span::All, 0, 10, ann.playerId);
  ASSERT_EQ(p1.rows.size(), 2u);
  ASSERT_EQ(p2.rows.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(p1.rows[i].playerId, p2.rows[i].playerId);
    EXPECT_EQ(p1.rows[i].rank, p2.rows[i].rank);
  }
  // Ann has 5 and Bob 9. The page also carries the asking player's own row, here in second place.
  EXPECT_EQ(p1.player->rank, 2);
  store_->CommitSave(ann.playerId, "s", 0, 1, "", {1}, "k");
  EXPECT_EQ(other.CommitSave(ann.playerId, "s", 0, 1, "", {1}, "k").version, 1) << "one key, both servers";
  // Based on 0 although version 1 is the head, so it is kept beside it. The first store must then
  // see both heads.
  other.CommitSave(ann.playerId, "s", 0, 2, "", {2}, "");
  EXPECT_EQ(store_->Heads(ann.playerId, "s").size(), 2u);
  const auto code = store_->MakeLinkCode(ann.playerId);
  const auto linked = other.RedeemLinkCode(code.code);
  ASSERT_TRUE(linked);
  EXPECT_EQ(store_->Authenticate(linked->token), ann.playerId);
  // The code was redeemed through the other store, so its single use has to be recorded in the
  // database and not in one process.
  EXPECT_EQ(store_->RedeemLinkCode(code.code), std::nullopt);
}

}  // namespace
}  // namespace store_test
