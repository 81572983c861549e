/*
 * Runs statements on a leased connection and turns libpq's failures into exceptions. Exec looks in
 * a mutex-guarded record, shared by the whole process, to see whether the connection must prepare
 * the statement first; Command sends plain SQL past that record. Both end in Fail on an error,
 * which decides between DbUnavailable with a broken lease and a plain runtime_error. The readers
 * at the end decode the text results that Exec asks for.
 */
#include "server/store/db.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "server/store/crypto.h"

namespace server::detail {

namespace {

// Which statements each live connection has prepared. A connection's entry
// goes when the pool closes it, so a new connection at the same address
// starts empty.
std::mutex g_prepared_mutex;
std::unordered_map<PGconn*, std::unordered_set<std::string>> g_prepared;

bool KnowsStatement(PGconn* conn, const char* name) {
  std::lock_guard lock(g_prepared_mutex);
  auto it = g_prepared.find(conn);
  return it != g_prepared.end() && it->second.count(name) != 0;
}

void NoteStatement(PGconn* conn, const char* name) {
  std::lock_guard lock(g_prepared_mutex);
  g_prepared[conn].insert(name);
}

// Connection loss, the server shutting down or not yet accepting, too many
// connections: all "try again later".
bool IsUnavailable(PGconn* conn, const PGresult* r) {
  if (PQstatus(conn) != CONNECTION_OK) return true;
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  // Without an SQLSTATE, only a missing result counts as unavailable; a result that carries no
  // code is an ordinary error.
  if (!state) return r == nullptr;
  return std::strncmp(state, "08", 2) == 0 || std::strcmp(state, "57P01") == 0 || std::strcmp(state, "57P02") == 0 ||
         std::strcmp(state, "57P03") == 0 || std::strcmp(state, "53300") == 0;
}

[[noreturn]] void Fail(Pool::Lease& lease, const PGresult* r, const char* what) {
  PGconn* conn = lease.conn();
  std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  if (IsUnavailable(conn, r)) {
    lease.MarkBroken();
    throw DbUnavailable(std::string("database unavailable (") + what + "): " + message);
  }
  throw std::runtime_error(std::string("database error (") + what + "): " + message);
}

bool Succeeded(const PGresult* r) {
  const ExecStatusType s = PQresultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

}  // namespace

// An entry left behind would make Exec skip the prepare on a new connection at this address and
// run a name its session does not have.
void ForgetConnection(PGconn* conn) {
  std::lock_guard lock(g_prepared_mutex);
  g_prepared.erase(conn);
}

Result Exec(Pool::Lease& lease, const Statement& st, const std::vector<Param>& params, const char* expected_sqlstate,
            bool* hit_expected) {
  PGconn* conn = lease.conn();
  if (!KnowsStatement(conn, st.name)) {
    Result prep(PQprepare(conn, st.name, st.sql, 0, nullptr));
    if (!prep || !Succeeded(prep.get())) Fail(lease, prep.get(), st.name);
    // Noted only after success, so a failed prepare is tried again. A rollback need not undo the
    // note: prepared statements belong to the session, not the transaction.
    NoteStatement(conn, st.name);
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  // The pointers borrow from `params`, which outlives the call; a null pointer is sent as SQL
  // NULL.
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  Result r(PQexecPrepared(conn, st.name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
  if (hit_expected) *hit_expected = false;
  if (!r || !Succeeded(r.get())) {
    const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    // The caller gets the error result, which has no rows. Inside a transaction PostgreSQL then
    // refuses further statements until a rollback.
    if (expected_sqlstate && hit_expected && state && std::strcmp(state, expected_sqlstate) == 0) {
      *hit_expected = true;
      return r;
    }
    Fail(lease, r.get(), st.name);
  }
  return r;
}

void Command(Pool::Lease& lease, const char* sql) {
  // PQexec accepts several statements in one string, which a prepared statement does not.
  Result r(PQexec(lease.conn(), sql));
  if (!r || !Succeeded(r.get())) Fail(lease, r.get(), sql);
}

// Uses PQexec because Command can throw, and this may run while another exception unwinds. On a
// lost connection the server ends the transaction itself; after a failed ROLLBACK the lease is
// marked broken so that the pool closes the connection.
Tx::~Tx() {
  if (done_ || PQstatus(lease_.conn()) != CONNECTION_OK) return;
  Result r(PQexec(lease_.conn(), "ROLLBACK"));
  if (!r || !Succeeded(r.get())) lease_.MarkBroken();
}

// SQL NULL reads as an empty string and so gives 0; callers that must tell them apart ask IsNull
// first.
int64_t Int(const Result& r, int row, int col) { return std::strtoll(PQgetvalue(r.get(), row, col), nullptr, 10); }

bool Bool(const Result& r, int row, int col) { return PQgetvalue(r.get(), row, col)[0] == 't'; }

// Two hex digits make one byte: \x0aff has length 6 and gives 0x0a, 0xff. A value without the \x
// prefix, SQL NULL included, gives an empty vector.
std::vector<uint8_t> Bytes(const Result& r, int row, int col) {
  const char* v = PQgetvalue(r.get(), row, col);
  const int len = PQgetlength(r.get(), row, col);
  std::vector<uint8_t> out;
  if (len < 2 || v[0] != '\\' || v[1] != 'x') return out;
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  out.reserve(static_cast<size_t>(len - 2) / 2);
  for (int i = 2; i + 1 < len; i += 2) out.push_back(static_cast<uint8_t>(nib(v[i]) << 4 | nib(v[i + 1])));
  return out;
}

std::string ByteaParam(const uint8_t* data, size_t size) { return "\\x" + Hex(data, size); }

}  // namespace server::detail
