/*
 * Carries HTTP requests over one libcurl multi handle without blocking the frame. Send builds a
 * Transfer, which holds all that libcurl points into while the request runs, and adds it to the
 * handle. Poll moves the transfers on, turns each finished one into an HttpReply, drops it from
 * the list and only then calls the completions. Wait can sleep until there is traffic, but it
 * delivers nothing, so a Poll has to follow.
 */
#include "platform/online_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "engine/application.h"
#include "engine/check.h"

struct CurlHttpTransport::Impl {
  // Held by unique_ptr so that its address stays fixed while the vector grows: libcurl keeps
  // pointers to the struct, its error buffer and its body.
  struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;  // the request's, kept alive for libcurl
    HttpReply reply;
    bool tooBig = false;
    char error[CURL_ERROR_SIZE] = {};
    size_t maxBytes = 0;
    Done done;
  };
  Options options;
  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers;

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Checked before appending, so the stored body never passes maxBytes. Returning 0 for a
    // non-empty chunk makes libcurl end the transfer with a write error, and tooBig tells Poll the
    // real cause.
    if (t->reply.body.size() + n > t->maxBytes) {
      t->tooBig = true;
      return 0;
    }
    t->reply.body.append(data, n);
    return n;
  }

  // libcurl calls this once for each header line. "Retry-After: 30\r\n" is stored as "retry-after"
  // with the value "30"; a name that comes twice keeps its last value. Lines with no colon, such
  // as the blank one that ends the headers, store nothing.
  static size_t Header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string value = line.substr(colon + 1);
      auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
      while (!value.empty() && blank(value.front())) value.erase(value.begin());
      while (!value.empty() && blank(value.back())) value.pop_back();
      t->reply.headers[name] = value;
    } else if (line.rfind("HTTP/", 0) == 0) {
      t->reply.headers.clear();  // a new reply (after a 100 Continue)
    }
    return n;
  }

  // The handle leaves the multi before it is freed, and the header list goes last because libcurl
  // uses it without copying. A null easy marks the transfer as ended for Poll's erase.
  void End(Transfer& t) {
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    curl_slist_free_all(t.headers);
    t.easy = nullptr;
    t.headers = nullptr;
  }
};

CurlHttpTransport::CurlHttpTransport(Options options) : impl_(std::make_unique<Impl>()) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->options = std::move(options);
  while (!impl_->options.baseUrl.empty() && impl_->options.baseUrl.back() == '/') impl_->options.baseUrl.pop_back();
  impl_->multi = curl_multi_init();
  REEFPOP_CHECK(impl_->multi, "curl_multi_init failed");
}

// Transfers still running are dropped without calling their completions.
CurlHttpTransport::~CurlHttpTransport() {
  for (auto& t : impl_->transfers)
    if (t->easy) impl_->End(*t);
  curl_multi_cleanup(impl_->multi);
}

void CurlHttpTransport::Send(HttpRequest request, Done done) {
  auto t = std::make_unique<Impl::Transfer>();
  t->maxBytes = impl_->options.maxBytes;
  t->done = std::move(done);
  t->body = std::move(request.body);
  CURL* e = curl_easy_init();
  REEFPOP_CHECK(e, "curl_easy_init failed");
  t->easy = e;
  const std::string url = impl_->options.baseUrl + request.path;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Lets cleanup leave a name lookup that is still running instead of waiting for its thread.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, impl_->options.connectTimeoutMs);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, impl_->options.timeoutMs);
  // Stops a reply whose announced length is over the cap; Write catches one that announces none.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(impl_->options.maxBytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::Write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::Header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  const std::string agent = "ReefPop/" + engine::Application::version();
  curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
  if (request.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    // POSTFIELDS alone would make this a POST, so the verb is set by name. A DELETE without a body
    // skips the fields and sends none.
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method != "DELETE" || !t->body.empty()) {
      // libcurl keeps this pointer and does not copy the data, hence the body's place in the
      // Transfer. The explicit size lets it hold zero bytes.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
    }
  }
  if (!t->body.empty()) t->headers = curl_slist_append(t->headers, "Content-Type: application/json");
  t->headers = curl_slist_append(t->headers, "Expect:");  // no 100-continue round trip
  for (const auto& [name, value] : request.headers)
    t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  curl_multi_add_handle(impl_->multi, e);
  impl_->transfers.push_back(std::move(t));
}

void CurlHttpTransport::Poll() {
  if (impl_->transfers.empty()) return;
  int running = 0;
  curl_multi_perform(impl_->multi, &running);
  std::vector<std::pair<Done, HttpReply>> ended;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Impl::Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
    // Copied now, because msg is no longer valid once End removes the handle.
    const CURLcode code = msg->data.result;
    if (code == CURLE_OK) {
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->reply.status);
    } else {
      // A transfer that broke off counts as unanswered even if a status line had arrived, and its
      // partial body is dropped.
      t->reply.status = 0;
      t->reply.body.clear();
      t->reply.error = t->tooBig || code == CURLE_FILESIZE_EXCEEDED
                           ? "the reply is over " + std::to_string(t->maxBytes) + " bytes"
                           : (t->error[0] ? std::string(t->error) : std::string(curl_easy_strerror(code)));
    }
    impl_->End(*t);
    ended.emplace_back(std::move(t->done), std::move(t->reply));
  }
  std::erase_if(impl_->transfers, [](const auto& t) { return t->easy == nullptr; });
  // After the bookkeeping: a completion may send again.
  for (auto& [done, reply] : ended)
    if (done) done(reply);
}

size_t CurlHttpTransport::inFlight() const { return impl_->transfers.size(); }

// Returns early when a socket has something to do. Without the check for an empty list,
// curl_multi_poll would sleep for the whole timeout.
void CurlHttpTransport::Wait(int timeoutMs) {
  if (impl_->transfers.empty() || timeoutMs <= 0) return;
  curl_multi_poll(impl_->multi, nullptr, 0, timeoutMs, nullptr);
}
