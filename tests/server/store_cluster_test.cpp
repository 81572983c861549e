// The test cluster itself: it starts, answers on its port, stops and comes
// back on the same folder and port, and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/pg_cluster.h"

namespace {

TEST(PgCluster, StartsAnswersStopsAndComesBack) {
  std::filesystem::path dir;
  {
    test_support::PgCluster pg("cluster_test");
    dir = pg.dir();
    ASSERT_TRUE(std::filesystem::exists(dir / "data" / "PG_VERSION"));
    EXPECT_NE(pg.Url().find("127.0.0.1:" + std::to_string(pg.port()) + "/cluster_test"), std::string::npos);
    EXPECT_NO_THROW(pg.Psql("CREATE TABLE t (x int); INSERT INTO t VALUES (1)"));
    EXPECT_THROW(pg.Psql("SELECT * FROM no_such_table"), std::runtime_error);

    const int port = pg.port();
    pg.Stop();
    EXPECT_FALSE(pg.running());
    EXPECT_THROW(pg.Psql("SELECT 1"), std::runtime_error);
    pg.Start();
    EXPECT_EQ(pg.port(), port);
    // The same folder: the table made before the stop is still there.
    EXPECT_NO_THROW(pg.Psql("SELECT x FROM t WHERE x = 1"));
    EXPECT_NO_THROW(pg.CreateDatabase("second"));
    EXPECT_NO_THROW(pg.Psql("SELECT 1", "second"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
