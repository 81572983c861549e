// A list that tells its watchers when it changed: ListChanged is raised after setting an element,
// Add, Insert, RemoveAt, Clear, every Sort, and Remove when it removed something. Reading never
// raises it. Indices out of range change nothing and return false.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

template <class T>
class ObservableList {
 public:
  using Handler = std::function<void()>;

  virtual ~ObservableList() = default;

  // Returns a token for RemoveListChanged.
  int AddListChanged(Handler handler) {
    handlers_.emplace(nextToken_, std::move(handler));
    return nextToken_++;
  }
  void RemoveListChanged(int token) { handlers_.erase(token); }

  int Count() const { return static_cast<int>(items_.size()); }
  const T& operator[](int index) const { return items_[index]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  int IndexOf(const T& item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  }

  bool Set(int index, T item) {
    if (!InRange(index)) return false;
    items_[index] = std::move(item);
    OnListChanged();
    return true;
  }
  void Add(T item) {
    items_.push_back(std::move(item));
    OnListChanged();
  }
  bool Insert(int index, T item) {
    if (index < 0 || index > Count()) return false;
    items_.insert(items_.begin() + index, std::move(item));
    OnListChanged();
    return true;
  }
  bool RemoveAt(int index) {
    if (!InRange(index)) return false;
    items_.erase(items_.begin() + index);
    OnListChanged();
    return true;
  }
  // True (and a notification) only when an element equal to item was there.
  bool Remove(const T& item) {
    const int index = IndexOf(item);
    return index >= 0 && RemoveAt(index);
  }
  void Clear() {
    items_.clear();
    OnListChanged();
  }
  void Sort() { Sort(std::less<T>()); }
  template <class Compare>
  void Sort(Compare less) {
    std::sort(items_.begin(), items_.end(), less);
    OnListChanged();
  }
  template <class Compare>
  bool Sort(int index, int count, Compare less) {
    if (index < 0 || count < 0 || index > Count() - count) return false;
    std::sort(items_.begin() + index, items_.begin() + index + count, less);
    OnListChanged();
    return true;
  }

 protected:
  virtual void OnListChanged() {
    // A copy, so a handler may add or remove handlers.
    const auto handlers = handlers_;
    for (const auto& [token, handler] : handlers) handler();
  }

 private:
  bool InRange(int index) const { return index >= 0 && index < Count(); }

  std::vector<T> items_;
  std::map<int, Handler> handlers_;
  int nextToken_ = 1;
};
