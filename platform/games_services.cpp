#include "platform/games_services.h"

#include <utility>

#include "engine/check.h"
#include "engine/log.h"

namespace {
std::unique_ptr<GamesServices>& Slot() {
  static std::unique_ptr<GamesServices> client;
  return client;
}
}  // namespace

GamesServices& GamesServices::Current() {
  auto& client = Slot();
  REEFPOP_CHECK(client, "GamesServices::Current() with no client installed: the app installs the desktop one at "
                        "start-up, a test its fake");
  return *client;
}

void GamesServices::SetCurrent(std::unique_ptr<GamesServices> client) { Slot() = std::move(client); }

// ---- desktop ----------------------------------------------------------------

void DesktopGamesServices::SignIn(Done done) {
  engine::Debug::Log("GamesServices : no games-services client on this platform, sign-in failed");
  if (done) done(false);
}

void DesktopGamesServices::SubmitScore(const std::string& leaderboardId, int64_t score, Done done) {
  engine::Debug::Log("GamesServices : not signed in, score " + std::to_string(score) + " for " + leaderboardId +
                     " not submitted");
  if (done) done(false);
}

void DesktopGamesServices::ShowLeaderboards() {
  engine::Debug::Log("GamesServices : no leaderboards on this platform");
}

// ---- fake -------------------------------------------------------------------

void FakeGamesServices::SignIn(Done done) {
  ++signInRequests;
  Reply([this, done = std::move(done)] {
    if (signInSucceeds) signedIn = true;
    if (done) done(signInSucceeds);
  });
}

void FakeGamesServices::SubmitScore(const std::string& leaderboardId, int64_t score, Done done) {
  submissions.push_back({leaderboardId, score});
  // A real service refuses reports from a player who is not signed in.
  Reply([this, done = std::move(done)] {
    if (done) done(signedIn && submitSucceeds);
  });
}

void FakeGamesServices::Reply(std::function<void()> reply) {
  if (replyAtOnce) reply();
  else pending_.push_back(std::move(reply));
}

void FakeGamesServices::DeliverReplies() {
  // A reply may issue new requests; those wait for the next call.
  auto replies = std::move(pending_);
  pending_.clear();
  for (auto& r : replies) r();
}
