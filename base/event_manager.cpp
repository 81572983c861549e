#include "base/event_manager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "engine/log.h"

namespace {

// Listeners are called on a copy of their event, outside the lock: a listener may subscribe or
// unsubscribe while it runs (the change shows from the next publication on), and the reward
// callback of the ad service may publish from its own thread.
template <class L>
struct Table {
  std::mutex mutex;
  std::map<EventType, std::vector<L>> events;

  void Add(EventType type, const L& listener) {
    std::lock_guard lock(mutex);
    events[type].push_back(listener);
  }

  void Remove(EventType type, const L& listener) {
    std::lock_guard lock(mutex);
    auto it = events.find(type);
    if (it == events.end()) return;
    auto& list = it->second;
    auto last = std::find(list.rbegin(), list.rend(), listener);
    if (last != list.rend()) list.erase(std::next(last).base());
  }

  void Clear() {
    std::lock_guard lock(mutex);
    events.clear();
  }

  std::vector<L> Snapshot(EventType type, std::size_t* count = nullptr) {
    std::lock_guard lock(mutex);
    if (count) *count = events.size();
    auto it = events.find(type);
    return it == events.end() ? std::vector<L>{} : it->second;
  }
};

// Created on first use and never destroyed, so a publication during exit still works.
Table<EventManager::Listener>& Events() {
  static auto* table = new Table<EventManager::Listener>();
  return *table;
}

Table<EventManager::FuncListener>& FuncEvents() {
  static auto* table = new Table<EventManager::FuncListener>();
  return *table;
}

}  // namespace

void EventManager::Subscribe(EventType type, const Listener& listener) { Events().Add(type, listener); }

void EventManager::Unsubscribe(EventType type, const Listener& listener) { Events().Remove(type, listener); }

void EventManager::Publish(EventType type) {
  std::size_t count = 0;
  const auto listeners = Events().Snapshot(type, &count);
  engine::Debug::Log("events.Count : " + std::to_string(count));
  for (const auto& listener : listeners) listener();
}

void EventManager::ResetToStart() {
  Events().Clear();
  FuncEvents().Clear();
}

void EventManager::SubscribeFunc(EventType type, const FuncListener& listener) { FuncEvents().Add(type, listener); }

void EventManager::UnsubscribeFunc(EventType type, const FuncListener& listener) {
  FuncEvents().Remove(type, listener);
}

void EventManager::PublishFunc(EventType type, const Objects& objs) {
  for (const auto& listener : FuncEvents().Snapshot(type)) listener(objs);
}
