// A fresh, migrated database of its own for each store test, on the binary's
// shared cluster, with a pool, a Store and a way to reach under the store
// with SQL (to age a row or damage a byte).
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <memory>
#include <string>

#include "server/store/store.h"
#include "tests/support/pg_cluster.h"

namespace store_test {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    const std::string name = "store_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    auto& pg = test_support::SharedPgCluster();
    if (!pg.running()) pg.Start();
    url_ = pg.CreateDatabase(name);
    pool_ = std::make_unique<server::Pool>(url_, 4);
    ASSERT_EQ(server::Migrate(*pool_), server::SchemaVersionWanted());
    store_ = std::make_unique<server::Store>(*pool_);
  }

  // The first column of the first row of a query, as text ("" for none).
  std::string Sql(const std::string& sql) {
    auto lease = pool_->Acquire();
    PGresult* r = PQexec(lease.conn(), sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    std::string out;
    if (st == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
    const std::string error = PQresultErrorMessage(r);
    PQclear(r);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) ADD_FAILURE() << sql << ": " << error;
    return out;
  }

  std::string url_;
  std::unique_ptr<server::Pool> pool_;
  std::unique_ptr<server::Store> store_;
};

}  // namespace store_test
