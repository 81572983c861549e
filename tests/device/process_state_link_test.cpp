// The registrations made by the libraries' own object files. This file and
// the fixture name none of the session holders' headers (the demo, the
// editor, the scene loader, the pattern loader): here they are registered
// only because the scenes' code that holds them is linked in, as in the app.
#include <gtest/gtest.h>

#include "engine/process_state.h"
#include "game_data/support.h"
#include "scenes/scenes.h"

namespace {

TEST(ProcessStateLink, TheLinkedLibrariesRegisterEveryHolder) {
  // The app's scenes, and with them every holder of the game.
  static_cast<void>(&RegisterScenes);
  EXPECT_EQ(engine::ProcessState::Names(), test_support::kProcessStateHolders);
}

}  // namespace
