/*
 * Runs a Session per connection: read a header, match its route, read the body, get the Api's
 * reply, write it, then read the next header. Each socket has its own strand, so a session's
 * fields need no lock even with several I/O threads; database routes run on the worker pool and
 * post their reply back to the strand. Pending handlers hold the session by shared_ptr, so it dies
 * when none is left, and its destructor takes it out of the registry that Stop waits on.
 */
#include "server/http/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "server/http/log.h"

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// What a client may send of a body we refuse before we close on it, so it
// reads our 413 rather than a reset.
constexpr size_t kLingerBytes = 4 * 1024 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kDrainChunk = 16 * 1024;

// Cuts to whole milliseconds: 1.5 s gives 1500 ms.
std::chrono::milliseconds Ms(double seconds) { return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)); }

}  // namespace

// Declared ahead because Impl's registry holds pointers to sessions, while Session's own code
// needs Impl complete.
class Session;

// What the sessions and the server share. The settings, Api and Metrics are references, so the
// caller must keep them alive longer than the server.
struct HttpServer::Impl {
  Impl(const Settings& s, Api& a, Metrics& m) : settings(s), api(a), metrics(m), workers(s.Workers()) {}

  // The raw pointer is the key because ~Session has to find its entry when its weak_ptr has
  // already expired.
  void Remember(Session* s, std::weak_ptr<Session> w) {
    std::lock_guard<std::mutex> lock(mutex);
    sessions.emplace(s, std::move(w));
  }
  // Called from ~Session, so an empty map means that no session object is left; Stop sleeps on
  // `drained` until then.
  void Forget(Session* s) {
    std::lock_guard<std::mutex> lock(mutex);
    sessions.erase(s);
    if (sessions.empty()) drained.notify_all();
  }
  void Accept();

  const Settings& settings;
  Api& api;
  Metrics& metrics;
  // Atomic because the sessions read it on the I/O threads while Stop sets it from another.
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::condition_variable drained;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  // Destroyed in reverse: the workers' queued replies, then the sockets, then the registry.
  asio::io_context ioc;
  // Keeps run() from returning while the only requests left are with the workers and nothing is
  // pending on the I/O side; their replies still need these threads.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  tcp::acceptor acceptor{ioc};
  asio::thread_pool workers;
  std::vector<std::thread> threads;
};

// One connection and its current request. It must be owned by a shared_ptr, since its handlers are
// made with shared_from_this.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The address is taken once, here; if the client has already gone, the lookup fails and `peer_`
  // stays empty.
  Session(tcp::socket socket, HttpServer::Impl& impl) : stream_(std::move(socket)), impl_(impl) {
    beast::error_code ec;
    const auto remote = stream_.socket().remote_endpoint(ec);
    if (!ec) peer_ = remote.address().to_string();
  }
  ~Session() { impl_.Forget(this); }

  // Kept out of the constructor because weak_from_this gives nothing until a shared_ptr owns the
  // object. The dispatch puts the first read on the strand.
  void Start() {
    impl_.Remember(this, weak_from_this());
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadHeader(); });
  }

  // The server is stopping: a connection between requests closes now, one
  // with a request in flight after its reply.
  void StopIfIdle() {
    // Posted to the strand because `busy_` is read and written only there.
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->busy_) self->Close();
    });
  }

 private:
  void ReadHeader() {
    // Catches a stop that came while the last reply was being written: StopIfIdle left that busy
    // session alone.
    if (impl_.stopping) return Close();
    busy_ = false;
    // A parser serves one message, so each request gets a new one. `buffer_` stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    // Without this the parser would refuse a Content-Length over its default
    // cap while reading the header, with no reply; the route's cap is applied
    // (and answered 413) once the route is known.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(Ms(impl_.settings.headerTimeoutS));
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::OnHeader, shared_from_this()));
  }

  void OnHeader(beast::error_code ec, size_t) {
    // A timeout, a closed connection or a request that is not HTTP: nothing to answer.
    if (ec) return Close();
    // From here until the next ReadHeader, StopIfIdle leaves the connection open.
    busy_ = true;
    started_ = Clock::now();
    const auto& header = parser_->get();
    version_ = header.version();
    keepAlive_ = header.keep_alive();
    route_ = Api::Match(impl_.settings, std::string(header.method_string()), std::string(header.target()));
    // With a cap of 16384, a declared length of 20000 is refused here. A chunked body declares no
    // length and meets the limit in OnBody instead.
    if (parser_->content_length() && *parser_->content_length() > route_.bodyCap) return RefuseTooLarge();
    parser_->body_limit(route_.bodyCap);
    // The client holds its body back until told to go on. This comes after the length check, so a
    // body declared too large gets the 413 and no go-ahead. The handler's copy of `go` keeps the
    // message alive during the write.
    if (beast::iequals(header[http::field::expect], "100-continue")) {
      auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, version_);
      stream_.expires_after(Ms(impl_.settings.bodyTimeoutS));
      http::async_write(stream_, *go, [self = shared_from_this(), go](beast::error_code e, size_t) {
        if (e) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  // Goes on with the same parser and buffer, which hold the header and any body bytes that came
  // with it.
  void ReadBody() {
    stream_.expires_after(Ms(impl_.settings.bodyTimeoutS));
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::OnBody, shared_from_this()));
  }

  void OnBody(beast::error_code ec, size_t) {
    if (ec == http::error::body_limit) return RefuseTooLarge();
    if (ec) return Close();
    auto& message = parser_->get();
    ApiRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.authorization = std::string(message[http::field::authorization]);
    request.idempotencyKey = std::string(message["Idempotency-Key"]);
    request.ifNoneMatch = std::string(message[http::field::if_none_match]);
    request.body = std::move(message.body());
    request.peer = peer_;
    keepAlive_ = message.keep_alive();
    // These routes are answered right on the I/O thread, so their handling must not block.
    if (!route_.needsDatabase) return Send(impl_.api.Handle(route_, request), false);
    // No timer runs while the workers have the request.
    stream_.expires_never();
    asio::post(impl_.workers, [self = shared_from_this(), request = std::move(request)] {
      // Reads `route_` off the strand, which works because no new header is read until this reply
      // is sent, so nothing writes it meanwhile.
      ApiReply reply = self->impl_.api.Handle(self->route_, request);
      asio::post(self->stream_.get_executor(),
                 [self, reply = std::move(reply)]() mutable { self->Send(std::move(reply), false); });
    });
  }

  // The unread body is still on its way, so the connection cannot carry another request: the reply
  // goes out and the session lingers, then closes.
  void RefuseTooLarge() {
    busy_ = true;
    Send(Api::Error(413, "too_large", "the body is over its cap"), true);
  }

  // Must run on the strand. The write only refers to the response, so the handler shares ownership
  // of it until the write is done.
  void Send(ApiReply reply, bool thenClose) {
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), version_);
    res->set(http::field::server, "reefpop-server");
    if (!reply.contentType.empty()) res->set(http::field::content_type, reply.contentType);
    for (const auto& [name, value] : reply.headers) res->set(name, value);
    res->body() = std::move(reply.body);
    const bool keep = keepAlive_ && !thenClose && !impl_.stopping;
    res->keep_alive(keep);
    res->prepare_payload();
    // Counted under the route's pattern, not the raw target. The time runs from the end of the
    // header to here, so it includes receiving the body but not writing the reply.
    impl_.metrics.CountRequest(route_.pattern, reply.status,
                               std::chrono::duration<double>(Clock::now() - started_).count());
    stream_.expires_after(Ms(impl_.settings.bodyTimeoutS));
    http::async_write(stream_, *res, [self = shared_from_this(), res, keep, thenClose](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      if (thenClose) return self->Linger();
      if (!keep) return self->Close();
      self->ReadHeader();
    });
  }

  // Half-closes and reads what the client still sends, for a while, so the
  // reply is read before the connection goes.
  void Linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    lingerUntil_ = Clock::now() + kLingerTime;
    DrainSome();
  }

  void DrainSome() {
    // Ends at 4 MiB or after 2 seconds, whichever comes first. The deadline is absolute, so a
    // client that sends slowly does not push it back with each read.
    if (lingered_ >= kLingerBytes || Clock::now() >= lingerUntil_) return Close();
    stream_.expires_at(lingerUntil_);
    if (!drain_) drain_ = std::make_unique<char[]>(kDrainChunk);
    stream_.async_read_some(asio::buffer(drain_.get(), kDrainChunk),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              if (ec) return self->Close();
                              self->lingered_ += n;
                              self->DrainSome();
                            });
  }

  // Closing cancels the pending read or write, whose handler then calls Close again; the error
  // that shutdown gives on a closed socket is ignored for that reason.
  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  HttpServer::Impl& impl_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Api::Route route_;
  // Beast writes HTTP/1.1 as 11.
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool busy_ = false;
  Clock::time_point started_;
  Clock::time_point lingerUntil_;
  size_t lingered_ = 0;
  std::unique_ptr<char[]> drain_;  // only while lingering: an idle connection costs no buffer
};

// Keeps one accept pending: the handler starts the next one. Each socket is accepted onto a new
// strand, which its session then runs on.
void HttpServer::Impl::Accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (stopping || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, most likely: wait a moment rather than spin on the error.
      Log(LogLevel::Warn, "accept_failed", {{"what", ec.message()}});
      // The handler holds the timer, which would otherwise be destroyed, and its wait cancelled,
      // on return.
      auto pause = std::make_shared<asio::steady_timer>(ioc, std::chrono::milliseconds(100));
      pause->async_wait([this, pause](beast::error_code) {
        if (!stopping) Accept();
      });
      return;
    }
    std::make_shared<Session>(std::move(socket), *this)->Start();
    Accept();
  });
}

HttpServer::HttpServer(const Settings& settings, Api& api, Metrics& metrics)
    : impl_(std::make_unique<Impl>(settings, api, metrics)) {}

// After an explicit Stop this second call returns at once.
HttpServer::~HttpServer() { Stop(); }

// Only the first address found is bound. Each step runs only if the one before it worked, so the
// message tells of the first failure.
void HttpServer::Start() {
  std::string host;
  unsigned short port = 0;
  if (!SplitListen(impl_->settings.listen, host, port))
    throw std::runtime_error("the listen address is not host:port: " + impl_->settings.listen);
  beast::error_code ec;
  tcp::resolver resolver(impl_->ioc);
  const auto found = resolver.resolve(host, std::to_string(port), ec);
  if (ec || found.empty()) throw std::runtime_error("cannot resolve " + host + ": " + ec.message());
  const tcp::endpoint endpoint = found.begin()->endpoint();
  tcp::acceptor& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on " + impl_->settings.listen + ": " + ec.message());
  // With port 0 the system picks a free port, so the real one is read back.
  port_ = a.local_endpoint().port();
  impl_->work.emplace(impl_->ioc.get_executor());
  impl_->Accept();
  for (int i = 0; i < impl_->settings.ioThreads; ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void HttpServer::Stop() {
  Impl& m = *impl_;
  // Only the first caller does the work below.
  if (m.stopping.exchange(true)) return;
  // Without threads nothing is running, as when Start threw or was not called.
  if (m.threads.empty()) return;
  asio::post(m.ioc, [&m] {
    beast::error_code ec;
    m.acceptor.close(ec);
  });
  std::vector<std::weak_ptr<Session>> open;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    // Only weak pointers are copied under the lock. Locking one here could make this thread the
    // session's last owner, and ~Session would then wait in Forget for the mutex already held.
    for (const auto& [raw, weak] : m.sessions) open.push_back(weak);
  }
  for (const auto& weak : open)
    if (auto s = weak.lock()) s->StopIfIdle();
  open.clear();
  {
    std::unique_lock<std::mutex> lock(m.mutex);
    if (!m.drained.wait_for(lock, Ms(m.settings.stopGraceS), [&m] { return m.sessions.empty(); }))
      Log(LogLevel::Warn, "stop_grace_over", {{"open", std::to_string(m.sessions.size())}});
  }
  m.work.reset();
  // Makes run() return even if sessions are still open after the grace; without it the joins could
  // wait on them.
  m.ioc.stop();
  for (auto& t : m.threads) t.join();
  m.threads.clear();
  // Work still queued is dropped, but join waits for a call that has already begun, so no worker
  // uses the Api after Stop returns.
  m.workers.stop();
  m.workers.join();
}

}  // namespace server
