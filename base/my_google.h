// The games-services wrapper: who is signed in, score reports and the
// leaderboard screen. Sign-in state lives in the platform client; this object
// keeps no copy of it.
#pragma once

#include <cstdint>
#include <string>

#include "base/mono_singleton.h"

class MyGoogle : public MonoSingleton<MyGoogle> {
 public:
  // Nothing to configure: the client is the platform's GamesServices.
  static MyGoogle& Create(engine::Scene& scene) { return CreateOnNewObject(scene); }

  // Whether the local player is signed in.
  bool CompleteAuth() const;

  // Reports `score` to `board` (Android only; elsewhere nothing happens).
  // Signed out, it signs in first. Logs "MyGoogle : SetLeaderboard Success !!
  // (<board>)" after a report made while signed in, "MyGoogle : Score Update
  // Success !! (<board>)" after one that needed the sign-in, and "Auth Failed
  // !!" when that sign-in fails. A refused report is silent.
  void SetLeaderboard(const std::string& board, int64_t score);

  // Shows the screen of all leaderboards, signing in first when needed; a
  // failed sign-in logs "MyGoogle : Auth Failed !!".
  void OpenLeaderBoard();
};
