/*
 * Answers advertising requests without a real service behind them. In the fake, Load makes a
 * record under a fresh id, SetHandlers and Show attach callbacks to that record, and CloseShown,
 * FailShown and RewardShown later fire them for the last shown ad of a kind. Completions go
 * through Reply, which runs them on the spot or queues them for DeliverReplies. Callbacks run with
 * mutex_ released, because they may call straight back into the client, which locks it again.
 */
#include "platform/ad_client.h"

#include <stdexcept>
#include <utility>

#include "engine/log.h"

// ---- none -------------------------------------------------------------------

void NoAdClient::Initialize(InitDone) { engine::Debug::Log("Ads : no advertising in this run"); }

// ---- fake -------------------------------------------------------------------

void FakeAdClient::Reply(std::function<void()> reply) {
  if (replyAtOnce) {
    reply();
    return;
  }
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(reply));
}

// The queue is taken over under the lock and run after it. A reply that calls Load again therefore
// queues into the emptied pending_ and waits for the next delivery.
void FakeAdClient::DeliverReplies() {
  std::vector<std::function<void()>> replies;
  {
    std::lock_guard lock(mutex_);
    replies = std::move(pending_);
    pending_.clear();
  }
  for (auto& r : replies) r();
}

size_t FakeAdClient::pendingReplies() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void FakeAdClient::Initialize(InitDone done) {
  ++initializations;
  std::string status = initStatus;
  Reply([done = std::move(done), status] { done(status); });
}

void FakeAdClient::Load(Kind kind, const std::string& unitId, LoadDone done) {
  loads.emplace_back(kind, unitId);
  Loaded result;
  if (loadSucceeds) {
    // Counting starts at 1 because 0 means no ad; a failed load uses up no id.
    result.ad = ++next_;
    result.responseInfo = "fake response " + std::to_string(result.ad);
    std::lock_guard lock(mutex_);
    records_.push_back({kind, result.ad, {}, {}, {}});
  } else {
    result.error = loadError;
  }
  Reply([done = std::move(done), result] { done(result); });
}

// The caller holds mutex_, and the pointer is good only until then: a Load may move the records.
FakeAdClient::Record* FakeAdClient::FindMutable(AdId ad) {
  for (auto& r : records_)
    if (r.ad == ad) return &r;
  return nullptr;
}

const FakeAdClient::Record* FakeAdClient::Find(AdId ad) const {
  std::lock_guard lock(mutex_);
  for (auto& r : records_)
    if (r.ad == ad) return &r;
  return nullptr;
}

void FakeAdClient::SetHandlers(AdId ad, Closed closed, FailedToOpen failed) {
  std::lock_guard lock(mutex_);
  if (Record* r = FindMutable(ad)) {
    r->closed = std::move(closed);
    r->failed = std::move(failed);
  }
}

bool FakeAdClient::CanShow(AdId ad) {
  if (throwOnShow) throw std::runtime_error("the advertising client is not initialised");
  std::lock_guard lock(mutex_);
  Record* r = FindMutable(ad);
  return canShow && r && !r->destroyed;
}

void FakeAdClient::Show(AdId ad, Rewarded rewarded) {
  if (throwOnShow) throw std::runtime_error("the advertising client is not initialised");
  std::lock_guard lock(mutex_);
  if (Record* r = FindMutable(ad)) r->rewarded = std::move(rewarded);
  shows.push_back(ad);
}

void FakeAdClient::Destroy(AdId ad) {
  std::lock_guard lock(mutex_);
  if (Record* r = FindMutable(ad)) r->destroyed = true;
  destroyed.push_back(ad);
}

FakeAdClient::AdId FakeAdClient::Shown(Kind kind) const {
  std::lock_guard lock(mutex_);
  // Newest first: after showing interstitial 1 and rewarded 2 and 3, Shown(Interstitial) passes 3
  // and 2 and returns 1.
  for (auto it = shows.rbegin(); it != shows.rend(); ++it)
    for (auto& r : records_)
      if (r.ad == *it && r.kind == kind) return r.ad;
  return 0;
}

void FakeAdClient::CloseShown(Kind kind) {
  // Shown locks mutex_ itself, so it has to run before the lock below. An id of 0 matches no
  // record, and nothing is called.
  AdId ad = Shown(kind);
  Closed closed;
  {
    std::lock_guard lock(mutex_);
    if (Record* r = FindMutable(ad)) closed = r->closed;
  }
  if (closed) closed();
}

void FakeAdClient::FailShown(Kind kind, const std::string& error) {
  AdId ad = Shown(kind);
  FailedToOpen failed;
  {
    std::lock_guard lock(mutex_);
    if (Record* r = FindMutable(ad)) failed = r->failed;
  }
  if (failed) failed(error);
}

void FakeAdClient::RewardShown(const Reward& reward) {
  AdId ad = Shown(Kind::Rewarded);
  Rewarded rewarded;
  {
    std::lock_guard lock(mutex_);
    if (Record* r = FindMutable(ad)) rewarded = r->rewarded;
  }
  if (rewarded) rewarded(reward);
}
