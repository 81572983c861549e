/*
 * Runs every map through the shared loader's verifying read and counts the failures.
 */
#include "game/data/verify_data.h"

#include "game/data/pattern_loader.h"
#include "game/define/define.h"

int VerifyData::Verify() {
  int unreadable = 0;
  for (int i = 0; i < G::MAP_COUNT; ++i)
    if (!PatternLoader::Instance().VerifyMapData(i)) ++unreadable;
  return unreadable;
}
