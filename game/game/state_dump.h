// The state of a running game as one JSON object: the scene, the level run,
// its board and the stored progress. Written at exit by --dump-state; bug
// reports and scripted tests read it.
#pragma once

#include <string>

#include "engine/object.h"

// On a button of a scene: the operation it calls ("BtnResume", "ButtonMain"),
// the name the dump's "buttons" list gives it. Buttons without one (the
// press-swallowing dims) are not listed.
class ButtonOperation : public engine::Component {
 public:
  std::string name;
};

std::string DumpStateJson();
// Writes DumpStateJson() to `path`; logs and returns false when it cannot.
bool WriteStateDump(const std::string& path);
