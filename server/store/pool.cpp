// The connection pool. Connections are made lazily, up to the pool's size; an
// idle one is checked before it is leased (a restart of the database leaves
// every idle connection dead), and a broken one is closed and made anew.
#include <libpq-fe.h>
#include <poll.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "server/store/db.h"
#include "server/store/store.h"

namespace server {

struct Pool::Impl {
  std::string url;
  int size = 0;
  mutable std::mutex mutex;
  std::condition_variable freed;
  std::vector<PGconn*> idle;
  int open = 0;  // connections made and not closed (idle + busy)
  bool closed = false;
};

namespace {

void Finish(PGconn* conn) {
  detail::ForgetConnection(conn);
  PQfinish(conn);
}

// A connection that the server closed under it (a restart) has its last words
// and then end-of-file waiting on the socket; a healthy idle one has nothing.
bool StillAlive(PGconn* conn) {
  for (int i = 0; i < 4; ++i) {
    if (PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE) return false;
    pollfd p{PQsocket(conn), POLLIN, 0};
    const int ready = poll(&p, 1, 0);
    if (ready == 0) return true;
    if (ready < 0 || (p.revents & (POLLERR | POLLNVAL)) || PQconsumeInput(conn) == 0) return false;
  }
  return PQstatus(conn) == CONNECTION_OK;
}

PGconn* Connect(const std::string& url) {
  // A short connect timeout: a database that is down answers 503 quickly.
  const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
  const char* values[] = {url.c_str(), "3", "reefpop-server", nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    std::string message = conn ? PQerrorMessage(conn) : "out of memory";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (conn) PQfinish(conn);
    throw DbUnavailable("cannot connect to the database: " + message);
  }
  // Notices (a restart's farewell among them) are not the pool's to print.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return conn;
}

}  // namespace

Pool::Pool(std::string url, int size) : impl_(std::make_unique<Impl>()) {
  impl_->url = std::move(url);
  impl_->size = size < 1 ? 1 : size;
}

Pool::~Pool() { Close(); }

Pool::Lease::Lease(Lease&& o) noexcept : pool_(o.pool_), conn_(o.conn_), broken_(o.broken_) {
  o.pool_ = nullptr;
  o.conn_ = nullptr;
}

Pool::Lease::~Lease() {
  if (!pool_ || !conn_) return;
  Impl& p = *pool_->impl_;
  const bool keep = !broken_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
  {
    std::lock_guard lock(p.mutex);
    if (keep && !p.closed) {
      p.idle.push_back(conn_);
    } else {
      --p.open;
      Finish(conn_);
    }
  }
  p.freed.notify_one();
}

Pool::Lease Pool::Acquire(std::chrono::milliseconds wait) {
  Impl& p = *impl_;
  std::unique_lock lock(p.mutex);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (p.closed) throw DbUnavailable("the pool is closed");
    if (!p.idle.empty()) {
      PGconn* conn = p.idle.back();
      p.idle.pop_back();
      if (StillAlive(conn)) return Lease(this, conn);
      --p.open;
      Finish(conn);
      continue;
    }
    if (p.open < p.size) {
      ++p.open;
      lock.unlock();
      try {
        return Lease(this, Connect(p.url));
      } catch (...) {
        lock.lock();
        --p.open;
        lock.unlock();
        p.freed.notify_one();
        throw;
      }
    }
    if (p.freed.wait_until(lock, deadline) == std::cv_status::timeout && p.idle.empty() && p.open >= p.size)
      throw DbUnavailable("no free database connection within the wait");
  }
}

Pool::Use Pool::use() const {
  std::lock_guard lock(impl_->mutex);
  Use u;
  u.size = impl_->size;
  u.idle = static_cast<int>(impl_->idle.size());
  u.busy = impl_->open - u.idle;
  return u;
}

void Pool::Close() {
  std::lock_guard lock(impl_->mutex);
  impl_->closed = true;
  for (PGconn* c : impl_->idle) Finish(c);
  impl_->open -= static_cast<int>(impl_->idle.size());
  impl_->idle.clear();
  impl_->freed.notify_all();
}

}  // namespace server
