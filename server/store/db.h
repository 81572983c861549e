// The store's way of talking to PostgreSQL: named statements prepared once
// per connection and run with text parameters, a transaction that rolls back
// unless committed, and the mapping of a lost database to DbUnavailable.
// Internal to server/store/.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/store/store.h"

namespace server::detail {

// A statement with a fixed name and fixed text; parameters are $1, $2, ...
struct Statement {
  const char* name;
  const char* sql;
};

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A parameter: text, or SQL NULL.
using Param = std::optional<std::string>;

// Runs `st` on the lease's connection, preparing it first when this
// connection has not seen it. Throws DbUnavailable (and marks the lease
// broken) when the connection is lost, std::runtime_error on any other
// error; `sqlstate`, when given, receives the error's code instead of a throw
// for the codes the caller expects (e.g. "23505").
Result Exec(Pool::Lease& lease, const Statement& st, const std::vector<Param>& params,
            const char* expected_sqlstate = nullptr, bool* hit_expected = nullptr);
// A fixed command without parameters (BEGIN, COMMIT, the migrations' DDL).
void Command(Pool::Lease& lease, const char* sql);

// The connection forgets its prepared statements (called before PQfinish).
void ForgetConnection(PGconn* conn);

// BEGIN (or the fixed `begin` given) now; ROLLBACK on destruction unless Commit() ran.
class Tx {
 public:
  explicit Tx(Pool::Lease& lease, const char* begin = "BEGIN") : lease_(lease) { Command(lease_, begin); }
  ~Tx();
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  void Commit() {
    Command(lease_, "COMMIT");
    done_ = true;
  }

 private:
  Pool::Lease& lease_;
  bool done_ = false;
};

// Reading a result.
inline int Rows(const Result& r) { return PQntuples(r.get()); }
inline bool IsNull(const Result& r, int row, int col) { return PQgetisnull(r.get(), row, col) != 0; }
inline std::string Text(const Result& r, int row, int col) { return PQgetvalue(r.get(), row, col); }
int64_t Int(const Result& r, int row, int col);
bool Bool(const Result& r, int row, int col);
// A bytea column in PostgreSQL's hex form (\x...).
std::vector<uint8_t> Bytes(const Result& r, int row, int col);
// Bytes as a bytea parameter in hex form.
std::string ByteaParam(const uint8_t* data, size_t size);
inline std::string ByteaParam(const std::vector<uint8_t>& b) { return ByteaParam(b.data(), b.size()); }

}  // namespace server::detail
