/*
 * Checks the process-wide event bus through recording receivers. The fixture's subscribe helpers
 * pass each listener to the static EventManager and also note it, so that TearDown can take it
 * back. A publish makes the receivers append their names to one shared vector, which the tests
 * compare with the expected call order; the topic count is read from the captured log instead.
 * Because topic entries outlast a test, counts are compared with a starting value, except after a
 * full reset.
 */
#include "base/event_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"

namespace {

using Listener = EventManager::Listener;
using FuncListener = EventManager::FuncListener;

// Receivers given the same vector write into one sequence, so the order between receivers shows
// too. last keeps only the address of the payload: it proves identity and may be read only while
// the published array is alive.
struct Receiver {
  std::vector<std::string>* calls;
  std::string name;
  void Show() { calls->push_back(name + ".Show"); }
  void Other() { calls->push_back(name + ".Other"); }
  void SetRemoteInfo(const EventManager::Objects& objs) {
    calls->push_back(name + ".SetRemoteInfo");
    last = &objs;
  }
  const EventManager::Objects* last = nullptr;
};

// Adds nothing, so &DerivedReceiver::Show names the inherited function and has the type of
// &Receiver::Show; only the object pointer differs in type.
struct DerivedReceiver : Receiver {};

// The bus outlives every test: each test takes back what it subscribed, so no listener is left
// pointing at a receiver that is gone.
class EventManagerTest : public ::testing::Test {
 protected:
  void Sub(EventType t, const Listener& l) {
    EventManager::Subscribe(t, l);
    plain_.push_back({t, l});
  }
  void SubFunc(EventType t, const FuncListener& l) {
    EventManager::SubscribeFunc(t, l);
    func_.push_back({t, l});
  }
  void TearDown() override {
    // A listener the test has already removed is unsubscribed again here, which changes nothing.
    // One subscribed twice was noted twice and so is taken back twice.
    for (auto& [t, l] : plain_) EventManager::Unsubscribe(t, l);
    for (auto& [t, l] : func_) EventManager::UnsubscribeFunc(t, l);
  }
  // Returns the count from the last matching line, or -1 when none was logged. The prefix has 15
  // characters, so "events.Count : 7" leaves "7" for stoi.
  static int LoggedCount(const engine::LogCapture& log) {
    int count = -1;
    for (const auto& line : log.Lines()) {
      if (line.text.rfind("events.Count : ", 0) == 0) count = std::stoi(line.text.substr(15));
    }
    return count;
  }

  std::vector<std::string> calls;
  Receiver a{&calls, "a"}, b{&calls, "b"};

 private:
  std::vector<std::pair<EventType, Listener>> plain_;
  std::vector<std::pair<EventType, FuncListener>> func_;
};

// Pins sample numbers from 0 to 57, so a topic inserted or removed between them shifts the later
// ones and fails here.
TEST(EventTypeTest, TopicsAreNumberedInOrder) {
  EXPECT_EQ(static_cast<int>(EventType::ShowAd), 0);
  EXPECT_EQ(static_cast<int>(EventType::RemoteConfig), 2);
  EXPECT_EQ(static_cast<int>(EventType::Rewarded), 5);
  EXPECT_EQ(static_cast<int>(EventType::ChongtongInplayGoEnemy), 17);
  EXPECT_EQ(static_cast<int>(EventType::ResultExit), 32);
  EXPECT_EQ(static_cast<int>(EventType::Result_Force_Milgi), 41);
  EXPECT_EQ(static_cast<int>(EventType::GoTitle), 48);
  EXPECT_EQ(static_cast<int>(EventType::ReviewOk), 57);
}

TEST_F(EventManagerTest, ListenersAreEqualByReceiverAndOperation) {
  DerivedReceiver d;
  d.calls = &calls;
  EXPECT_EQ(Listener::Of(&a, &Receiver::Show), Listener::Of(&a, &Receiver::Show));
  EXPECT_FALSE(Listener::Of(&a, &Receiver::Show) == Listener::Of(&b, &Receiver::Show));
  EXPECT_FALSE(Listener::Of(&a, &Receiver::Show) == Listener::Of(&a, &Receiver::Other));
  EXPECT_EQ(Listener::Of(&d, &Receiver::Show), Listener::Of(&d, &DerivedReceiver::Show));
  EXPECT_EQ(FuncListener::Of(&a, &Receiver::SetRemoteInfo), FuncListener::Of(&a, &Receiver::SetRemoteInfo));

  int key = 0, otherKey = 0;
  // The two lambdas have different types, so equality can rest only on the key's address. A keyed
  // listener on &a still differs from one made of &a and a member function.
  EXPECT_EQ(Listener::Keyed(&key, [] {}), Listener::Keyed(&key, [] {}));
  EXPECT_FALSE(Listener::Keyed(&key, [] {}) == Listener::Keyed(&otherKey, [] {}));
  EXPECT_FALSE(Listener::Keyed(&a, [] {}) == Listener::Of(&a, &Receiver::Show));
}

TEST_F(EventManagerTest, PublishCallsInSubscriptionOrderAndFreshListenerUnsubscribes) {
  Sub(EventType::ShowAd, Listener::Of(&b, &Receiver::Show));
  Sub(EventType::ShowAd, Listener::Of(&a, &Receiver::Show));
  Sub(EventType::ShowAd, Listener::Of(&a, &Receiver::Other));
  EventManager::Publish(EventType::ShowAd);
  EXPECT_EQ(calls, (std::vector<std::string>{"b.Show", "a.Show", "a.Other"}));

  calls.clear();
  EventManager::Unsubscribe(EventType::ShowAd, Listener::Of(&a, &Receiver::Show));  // built anew
  EventManager::Publish(EventType::ShowAd);
  EXPECT_EQ(calls, (std::vector<std::string>{"b.Show", "a.Other"}));

  calls.clear();
  EventManager::Unsubscribe(EventType::ShowAd, Listener::Of(&a, &Receiver::Show));  // no longer there
  EventManager::Unsubscribe(EventType::ShowVideoAd, Listener::Of(&b, &Receiver::Show));  // wrong topic
  EventManager::Publish(EventType::ShowAd);
  EXPECT_EQ(calls, (std::vector<std::string>{"b.Show", "a.Other"}));
}

TEST_F(EventManagerTest, DoubleSubscriptionIsCalledTwiceAndLeavesOneAtATime) {
  Sub(EventType::Promotion, Listener::Of(&a, &Receiver::Show));
  Sub(EventType::Promotion, Listener::Of(&b, &Receiver::Show));
  Sub(EventType::Promotion, Listener::Of(&a, &Receiver::Show));
  EventManager::Publish(EventType::Promotion);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Show", "b.Show", "a.Show"}));
  calls.clear();
  // The most recent one goes, as with a multicast delegate.
  EventManager::Unsubscribe(EventType::Promotion, Listener::Of(&a, &Receiver::Show));
  // Removing the first match instead would leave b.Show, a.Show, so the order below tells which
  // one went.
  EventManager::Publish(EventType::Promotion);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Show", "b.Show"}));
}

TEST_F(EventManagerTest, CountLineCountsTopicsThatEverHadAListener) {
  engine::LogCapture log;
  EventManager::Publish(EventType::CheckNotice);
  // Earlier tests in this process may have left topic entries, so the checks are relative to this
  // count. The assertion rules out -1, which would mean no count line.
  const int before = LoggedCount(log);
  ASSERT_GE(before, 0);

  // Unsubscribing from a topic without an entry creates none.
  EventManager::Unsubscribe(EventType::NagariOk, Listener::Of(&a, &Receiver::Show));
  EventManager::Publish(EventType::CheckNotice);
  EXPECT_EQ(LoggedCount(log), before);

  // The rise by one needs a topic without an entry so far; no other test here subscribes to
  // NagariOk.
  Sub(EventType::NagariOk, Listener::Of(&a, &Receiver::Show));
  EventManager::Publish(EventType::CheckNotice);
  EXPECT_EQ(LoggedCount(log), before + 1);

  // The entry stays when its last listener leaves.
  EventManager::Unsubscribe(EventType::NagariOk, Listener::Of(&a, &Receiver::Show));
  EventManager::Publish(EventType::CheckNotice);
  EXPECT_EQ(LoggedCount(log), before + 1);
  EXPECT_TRUE(calls.empty());

  // The one-argument table neither counts nor logs.
  log.Clear();
  SubFunc(EventType::ExitOk, FuncListener::Of(&a, &Receiver::SetRemoteInfo));
  EventManager::PublishFunc(EventType::ExitOk, {});
  EXPECT_FALSE(log.Contains("events.Count"));
  EventManager::Publish(EventType::CheckNotice);
  EXPECT_EQ(LoggedCount(log), before + 1);
}

TEST_F(EventManagerTest, TheTwoTablesNeverMeet) {
  SubFunc(EventType::RemoteConfig, FuncListener::Of(&a, &Receiver::SetRemoteInfo));
  Sub(EventType::RemoteConfig, Listener::Of(&b, &Receiver::Show));

  EventManager::Publish(EventType::RemoteConfig);
  EXPECT_EQ(calls, (std::vector<std::string>{"b.Show"}));

  calls.clear();
  // Texts are wrapped in std::string because any_cast needs the exact stored type; a bare literal
  // would be held as const char*.
  const EventManager::Objects payload{true, 105, std::string("com.a:com.b"), std::string("New version"),
                                      std::string("Update"), std::string("Later"), 3};
  EventManager::PublishFunc(EventType::RemoteConfig, payload);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.SetRemoteInfo"}));
  // The listener gets the published array itself.
  ASSERT_EQ(a.last, &payload);
  EXPECT_EQ(std::any_cast<int>((*a.last)[6]), 3);
  EXPECT_EQ(std::any_cast<std::string>((*a.last)[2]), "com.a:com.b");
}

TEST_F(EventManagerTest, AListenerMayUnsubscribeWhilePublished) {
  int key = 0;
  const Listener self = Listener::Keyed(&key, [&] {
    calls.push_back("self");
    // Removes the running listener by an equal one with an empty body. The first publish must
    // still reach a, and the second finds only a.
    EventManager::Unsubscribe(EventType::LevelUp, Listener::Keyed(&key, [] {}));
  });
  Sub(EventType::LevelUp, self);
  Sub(EventType::LevelUp, Listener::Of(&a, &Receiver::Show));
  EventManager::Publish(EventType::LevelUp);
  EventManager::Publish(EventType::LevelUp);
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "a.Show", "a.Show"}));
}

TEST_F(EventManagerTest, ResetToStartEmptiesBothTablesAsAFreshProcessHasThem) {
  Sub(EventType::CheckNotice, Listener::Of(&a, &Receiver::Show));
  SubFunc(EventType::RemoteConfig, FuncListener::Of(&a, &Receiver::SetRemoteInfo));
  EventManager::ResetToStart();
  engine::LogCapture log;
  EventManager::Publish(EventType::CheckNotice);
  EventManager::PublishFunc(EventType::RemoteConfig, {});
  // A count of 0 shows that the topic entries went as well, not just their listeners.
  EXPECT_EQ(LoggedCount(log), 0);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
