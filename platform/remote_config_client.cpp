/*
 * Gets a JSON settings document over HTTP with libcurl, or straight from a local file, and falls
 * back to the last good copy on disk. Both routes meet in Conclude, which parses the body,
 * refreshes the cache or reads it. Connection checks and fetches leave their completions in a due
 * list, which Poll runs after moving the transfers on, so a caller is not called back from inside
 * its own request. The cache is written by one thread at a time, joined before the file is read or
 * the client goes. The fake client at the end queues its answers in the same way.
 */
#include "platform/remote_config_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "engine/application.h"
#include "engine/check.h"
#include "engine/file_in.h"
#include "engine/file_out.h"
#include "engine/log.h"

namespace {

bool IsFileUrl(const std::string& url) {
  std::string head = url.substr(0, 7);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  return head == "file://";
}

// The local path of a file:// address, its %XX decoded; only this machine's.
std::optional<std::string> FilePath(const std::string& url, std::string* why) {
  CURLU* u = curl_url();
  std::optional<std::string> path;
  char* host = nullptr;
  char* part = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    *why = "not a file address of this machine";
  } else if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host &&
             std::string(host) != "localhost") {
    *why = "not a file address of this machine";
  } else if (curl_url_get(u, CURLUPART_PATH, &part, CURLU_URLDECODE) == CURLUE_OK && part) {
    path = part;
  } else {
    *why = "a file address without a path";
  }
  curl_free(host);
  curl_free(part);
  curl_url_cleanup(u);
  return path;
}

}  // namespace

// ---- the libcurl client -----------------------------------------------------

struct CurlRemoteConfigClient::Impl {
  enum class Kind { Check, Fetch };
  // libcurl holds pointers into this struct, so it lives on the heap and does not move. Only the
  // completion that matches kind is set.
  struct Transfer {
    Kind kind;
    CURL* easy = nullptr;
    std::string body;
    bool tooBig = false;
    size_t maxBytes = 0;
    char error[CURL_ERROR_SIZE] = {};
    Checked checked;
    Fetched fetched;
  };

  Options options;
  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers;
  // Completions ready to run at the next Poll, each carrying its own result, so the transfer
  // behind it can already be gone.
  std::vector<std::function<void()>> due;

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // With the default cap of 65536, a body of 65000 bytes refuses a further chunk of 600, since
    // 65600 is over it.
    if (t->body.size() + n > t->maxBytes) {
      t->tooBig = true;
      return 0;  // ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
  }

  // Sets up a transfer and returns it so the caller can attach the completion. That is in time,
  // because nothing advances before Poll, and the reference outlives growth of the vector.
  Transfer& Begin(Kind kind) {
    auto t = std::make_unique<Transfer>();
    t->kind = kind;
    t->maxBytes = options.maxBytes;
    CURL* e = curl_easy_init();
    REEFPOP_CHECK(e, "curl_easy_init failed");
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, options.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Leaving never waits for a name lookup in flight.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    if (kind == Kind::Check) {
      // Ends successfully once the connection stands, without sending a request. No body arrives,
      // so no write callback is needed.
      curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, options.connectTimeoutMs);
    } else {
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, options.timeoutMs);
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      // A fourth redirect fails the fetch.
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, 3L);
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::Write);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
      const std::string agent = "ReefPop/" + engine::Application::version();
      curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());  // copied by libcurl
    }
    curl_multi_add_handle(multi, e);
    transfers.push_back(std::move(t));
    return *transfers.back();
  }

  void End(Transfer& t) {
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }

  std::string Reason(const Transfer& t, CURLcode code) const {
    // The cap comes first: a body cut off by Write ends as a plain write error, whose text would
    // hide the cause.
    if (t.tooBig || code == CURLE_FILESIZE_EXCEEDED)
      return "the body is over " + std::to_string(options.maxBytes) + " bytes";
    return t.error[0] ? std::string(t.error) : std::string(curl_easy_strerror(code));
  }

  // The cache is written whole, flushed to disk, on a thread of its own: a
  // flush can take longer than a frame.
  std::thread writer;
  void WriteCache(std::string body) {
    // Assigning to a thread that is still joinable would terminate the program. Joining also keeps
    // the writes in order, so the newest document is the one left in the file. The new thread
    // works on its own copies of the path and the body.
    if (writer.joinable()) writer.join();
    writer = std::thread([file = options.cacheFile, body = std::move(body)] {
      if (auto failed = engine::WriteFileWhole(file, body))
        engine::Debug::LogWarning("RemoteConfig : the cache " + file + " was not written: " + *failed);
    });
  }
  void WaitForCache() {
    if (writer.joinable()) writer.join();
  }

  // The cached document, or nothing with the reason.
  std::optional<std::map<std::string, RemoteConfigResponse::Value>> ReadCache(std::string* why) const {
    if (options.cacheFile.empty()) {
      *why = "no cache";
      return std::nullopt;
    }
    engine::FileRead read = engine::ReadFileBounded(options.cacheFile, {.maxBytes = options.maxBytes});
    if (read.fault == engine::ReadFault::Missing) {
      *why = "no cached document";
      return std::nullopt;
    }
    if (read.fault == engine::ReadFault::TooLarge) {
      *why = "the cached document is over " + std::to_string(options.maxBytes) + " bytes";
      return std::nullopt;
    }
    // Covers read failures other than a missing or oversized file.
    if (!read.bytes) {
      *why = "the cached document " + options.cacheFile + " is unusable: " + read.why;
      return std::nullopt;
    }
    std::string parseWhy;
    // The file is parsed like a fetched body, so a damaged cache gives a reason and no values.
    auto values = RemoteConfigResponse::Parse(*read.bytes, &parseWhy);
    if (!values) *why = "the cached document is unusable: " + parseWhy;
    return values;
  }

  // Must run before End, which frees the handle the status is read from. Only 200 counts as
  // success: a 204 becomes the failure "HTTP 204".
  RemoteConfigResponse Finish(Transfer& t, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    std::string why;
    if (code != CURLE_OK) {
      why = Reason(t, code);
    } else if (!IsFileUrl(options.url) && status != 200) {
      why = "HTTP " + std::to_string(status);
    }
    return Conclude(t.body, std::move(why));
  }

  // A fetched body, or the reason there is none (`why` not empty).
  RemoteConfigResponse Conclude(const std::string& body, std::string why) {
    if (why.empty()) {
      // A body that does not parse takes the same path as a failed fetch, with the parser's reason
      // in why. The cache is replaced only after a successful parse, so a bad document cannot push
      // out a good one.
      if (auto values = RemoteConfigResponse::Parse(body, &why)) {
        if (!options.cacheFile.empty()) WriteCache(body);
        return RemoteConfigResponse(RemoteConfigResponse::Remote, std::move(*values));
      }
    }
    std::string cacheWhy;
    // An earlier fetch may still be writing the file; the read has to see the finished one.
    WaitForCache();
    auto cached = ReadCache(&cacheWhy);
    engine::Debug::LogWarning("RemoteConfig : fetching " + options.url + " failed (" + why + "); " +
                              (cached ? "using the cached document" : cacheWhy));
    if (cached) return RemoteConfigResponse(RemoteConfigResponse::Cached, std::move(*cached));
    return RemoteConfigResponse();
  }

  void Poll() {
    if (!transfers.empty()) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        const CURLcode code = msg->data.result;
        if (t->kind == Kind::Check) {
          due.push_back([done = std::move(t->checked), ok = code == CURLE_OK] { done(ok); });
        } else {
          RemoteConfigResponse response = Finish(*t, code);
          due.push_back([done = std::move(t->fetched), response = std::move(response)] { done(response); });
        }
        // Comes after the result and the completion are taken out, and makes msg invalid.
        End(*t);
      }
      std::erase_if(transfers, [](const auto& t) { return t->easy == nullptr; });
    }
    // The list is taken out before it runs, because a completion may ask again and add to due.
    // What it adds waits for the next Poll.
    auto ready = std::move(due);
    due.clear();
    for (auto& f : ready) f();
  }
};

CurlRemoteConfigClient::CurlRemoteConfigClient(Options options) : impl_(std::make_unique<Impl>()) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->options = std::move(options);
  impl_->multi = curl_multi_init();
  REEFPOP_CHECK(impl_->multi, "curl_multi_init failed");
}

CurlRemoteConfigClient::~CurlRemoteConfigClient() {
  // Destroying a joinable thread would terminate the program, and waiting lets the last document
  // reach the disk. Completions not yet run are dropped.
  impl_->WaitForCache();
  for (auto& t : impl_->transfers)
    if (t->easy) impl_->End(*t);
  curl_multi_cleanup(impl_->multi);
}

void CurlRemoteConfigClient::CheckInternetConnection(Checked done) {
  // A file has no host to reach.
  if (IsFileUrl(impl_->options.url)) {
    impl_->due.push_back([done = std::move(done)] { done(true); });
    return;
  }
  impl_->Begin(Impl::Kind::Check).checked = std::move(done);
}

void CurlRemoteConfigClient::Fetch(Fetched done) {
  if (!IsFileUrl(impl_->options.url)) {
    impl_->Begin(Impl::Kind::Fetch).fetched = std::move(done);
    return;
  }
  // A file is read by the game's own reader, not libcurl's: a FIFO there
  // would hold the frame in open(), and its size is capped before the read.
  std::string body, why;
  // Either failure, a bad address or an unreadable file, fills why, and Conclude then turns to the
  // cache. On success why stays empty.
  if (auto path = FilePath(impl_->options.url, &why)) {
    engine::FileRead read = engine::ReadFileBounded(*path, {.maxBytes = impl_->options.maxBytes});
    if (read.bytes) body = std::move(*read.bytes);
    else if (read.fault == engine::ReadFault::TooLarge) why = "the body is over " + std::to_string(impl_->options.maxBytes) + " bytes";
    else why = *path + ": " + read.why;
  }
  RemoteConfigResponse response = impl_->Conclude(body, std::move(why));
  // The read is already done here, but the answer still waits for Poll, as with a download.
  impl_->due.push_back([done = std::move(done), response = std::move(response)] { done(response); });
}

void CurlRemoteConfigClient::Poll() { impl_->Poll(); }

// File fetches and completions waiting in due are not counted.
size_t CurlRemoteConfigClient::running() const { return impl_->transfers.size(); }

void CurlRemoteConfigClient::WaitForCache() { impl_->WaitForCache(); }

// ---- fake -------------------------------------------------------------------

void FakeRemoteConfigClient::Reply(std::function<void()> reply) { pending_.push_back(std::move(reply)); }

void FakeRemoteConfigClient::CheckInternetConnection(Checked done) {
  ++checks;
  // connected is read when the reply is delivered, not when it was asked for, so a test can still
  // change it in between. The other two requests treat their fields alike.
  Reply([this, done = std::move(done)] { done(connected); });
}

void FakeRemoteConfigClient::Initialize(Initialized done) {
  ++initializations;
  Reply([this, done = std::move(done)] { done(initializeSucceeds); });
}

void FakeRemoteConfigClient::Fetch(Fetched done) {
  ++fetches;
  Reply([this, done = std::move(done)] { done(response); });
}

void FakeRemoteConfigClient::Poll() {
  ++polls;
  // Without replyAtOnce, each DeliverReplies lets one Poll through, and that Poll uses it up even
  // if nothing is pending.
  if (!replyAtOnce && !deliver_) return;
  deliver_ = false;
  // A completion that makes a new request adds to the emptied list, to be answered by a later
  // Poll.
  auto ready = std::move(pending_);
  pending_.clear();
  for (auto& r : ready) r();
}
