// The games-services client (sign-in, leaderboards) as the game sees it.
// Replies come back through completions on the main thread; an implementation
// may call them at once or later, never from another thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GamesServices {
 public:
  using Done = std::function<void(bool success)>;

  virtual ~GamesServices() = default;

  virtual bool IsSignedIn() const = 0;
  // Starts a sign-in of the local player; `done` (may be empty) hears the result.
  virtual void SignIn(Done done) = 0;
  // Reports a score; the service keeps each player's best.
  virtual void SubmitScore(const std::string& leaderboardId, int64_t score, Done done) = 0;
  // Shows the screen of all leaderboards.
  virtual void ShowLeaderboards() = 0;

  // The client in use, installed once at start-up (the desktop client by the
  // app, a fake by tests). Asking before one is installed is a programmer
  // error: it stops with a message rather than inventing a client.
  static GamesServices& Current();
  static void SetCurrent(std::unique_ptr<GamesServices> client);
};

// This machine has no games-services client: the player is never signed in,
// and every request fails with a log line.
class DesktopGamesServices : public GamesServices {
 public:
  bool IsSignedIn() const override { return false; }
  void SignIn(Done done) override;
  void SubmitScore(const std::string& leaderboardId, int64_t score, Done done) override;
  void ShowLeaderboards() override;
};

// Scripted by tests: whether the player is signed in, whether a sign-in or a
// report succeeds, and whether replies come at once or when the test says.
class FakeGamesServices : public GamesServices {
 public:
  struct Submission {
    std::string leaderboardId;
    int64_t score;
    bool operator==(const Submission&) const = default;
  };

  bool signedIn = false;
  bool signInSucceeds = true;
  bool submitSucceeds = true;
  bool replyAtOnce = true;  // false: replies wait for DeliverReplies()

  // What the game asked for.
  std::vector<Submission> submissions;  // every report, accepted or not
  int signInRequests = 0;
  int leaderboardShows = 0;

  bool IsSignedIn() const override { return signedIn; }
  void SignIn(Done done) override;
  void SubmitScore(const std::string& leaderboardId, int64_t score, Done done) override;
  void ShowLeaderboards() override { ++leaderboardShows; }

  // Runs the replies held back while replyAtOnce was false, in request order.
  void DeliverReplies();
  size_t pendingReplies() const { return pending_.size(); }

 private:
  void Reply(std::function<void()> reply);
  std::vector<std::function<void()>> pending_;
};
