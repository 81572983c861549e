// Runs in a process of its own: the bus must not have been used before.
#include <gtest/gtest.h>

#include "base/event_manager.h"
#include "engine/log.h"

namespace {

struct Receiver {
  int calls = 0;
  void Show() { ++calls; }
};

// The first publish must come before any subscription, since the expected 0 holds only while the
// bus is untouched.
TEST(FreshEventManagerTest, PublishLogsTheTopicCountAndCallsOnlyItsOwnTopic) {
  engine::LogCapture log;
  Receiver a, b;

  EventManager::Publish(EventType::ShowAd);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, "events.Count : 0");

  EventManager::Subscribe(EventType::ShowAd, EventManager::Listener::Of(&a, &Receiver::Show));
  EventManager::Subscribe(EventType::ShowVideoAd, EventManager::Listener::Of(&b, &Receiver::Show));
  log.Clear();
  // Rewarded has no listener, yet the line says 2: it counts topics in the table, here ShowAd and
  // ShowVideoAd, not listeners of the published topic.
  EventManager::Publish(EventType::Rewarded);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, "events.Count : 2");
  EXPECT_EQ(a.calls + b.calls, 0);

  EventManager::Publish(EventType::ShowVideoAd);
  EXPECT_EQ(a.calls, 0);
  EXPECT_EQ(b.calls, 1);

  // Both receivers are locals, so they leave the bus before their storage goes.
  EventManager::Unsubscribe(EventType::ShowAd, EventManager::Listener::Of(&a, &Receiver::Show));
  EventManager::Unsubscribe(EventType::ShowVideoAd, EventManager::Listener::Of(&b, &Receiver::Show));
}

}  // namespace
