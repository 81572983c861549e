#include "base/my_google.h"

#include "engine/application.h"
#include "engine/log.h"
#include "platform/games_services.h"

// Completions look the client up again when they run and capture nothing of
// this object: a reply may arrive after a test reset destroyed it.

bool MyGoogle::CompleteAuth() const { return GamesServices::Current().IsSignedIn(); }

void MyGoogle::SetLeaderboard(const std::string& board, int64_t score) {
  if (engine::Application::platform() != engine::RuntimePlatform::Android) return;

  GamesServices& client = GamesServices::Current();
  if (client.IsSignedIn()) {
    client.SubmitScore(board, score, [board](bool ok) {
      if (ok) engine::Debug::Log("MyGoogle : SetLeaderboard Success !! (" + board + ")");
    });
    return;
  }
  client.SignIn([board, score](bool signedIn) {
    if (!signedIn) {
      engine::Debug::Log("Auth Failed !!");
      return;
    }
    GamesServices::Current().SubmitScore(board, score, [board](bool ok) {
      if (ok) engine::Debug::Log("MyGoogle : Score Update Success !! (" + board + ")");
    });
  });
}

void MyGoogle::OpenLeaderBoard() {
  GamesServices& client = GamesServices::Current();
  if (client.IsSignedIn()) {
    client.ShowLeaderboards();
    return;
  }
  client.SignIn([](bool signedIn) {
    if (signedIn) GamesServices::Current().ShowLeaderboards();
    else engine::Debug::Log("MyGoogle : Auth Failed !!");
  });
}
