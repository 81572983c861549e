// Handles: a Ref reads as empty once its target is gone, and using an empty
// one stops at the use with a message instead of crashing somewhere later.
#include <gtest/gtest.h>

#include <memory>

#include "engine/handle.h"

namespace {

struct Thing : engine::Object {
  int value = 7;
};

TEST(RefDeathTest, UsingAnEmptyOrStaleHandleStopsWithAMessage) {
  engine::Ref<Thing> never;
  EXPECT_DEATH((void)never->value, "Ref: used while empty .*Thing");

  auto thing = std::make_unique<Thing>();
  engine::Ref<Thing> stale(thing.get());
  EXPECT_EQ(stale->value, 7);
  EXPECT_EQ((*stale).value, 7);
  thing.reset();
  EXPECT_FALSE(stale);
  EXPECT_TRUE(stale.get() == nullptr);
  EXPECT_DEATH((void)(*stale).value, "Ref: used while empty");
}

}  // namespace
