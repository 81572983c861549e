// The state of a running game as one JSON object: the scene, the level run,
// its board and the stored progress. Written at exit by --dump-state; bug
// reports and scripted tests read it.
//
// It reads every part of the game (the level, the popups, the title, the
// ranking, the editor), so it sits above them all: no game code includes it.
#pragma once

#include <string>

std::string DumpStateJson();
// Writes DumpStateJson() to `path`; logs and returns false when it cannot.
bool WriteStateDump(const std::string& path);
