// The version of the rules a recorded game was played under. --record writes
// it at the top of every recording ("# rules N") and --input refuses a
// recording made under another version instead of playing another game.
//
// Raise it by one with any change that makes a game recorded before end
// differently: a shipped map, the flight, the bounces or the snapping of a
// shot, the clusters and the drops, the turn cycle and the roof, the draws of
// the colours and the launcher queue, the physics step. Drawing, sound and
// texts leave it as it is. tests/replay_rules keeps the fingerprint of the
// shipped maps and of a few fixed games for each version: it fails when they
// change under the same number.
#pragma once

#include <cstdint>

inline constexpr uint32_t kRulesVersion = 1;
