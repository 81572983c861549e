// Resumable routines as C++20 coroutines, resumed by the runtime each frame.
//
//   Routine Game::BuildBoard() {
//     for (...) { ...; co_await WaitForSeconds{0.01f}; }
//   }
//   StartCoroutine(BuildBoard());
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

namespace engine {

struct WaitForSeconds { float seconds; };           // game time: stops with the time scale
struct WaitForSecondsRealtime { float seconds; };   // unscaled time
struct WaitUntil { std::function<bool()> condition; };
struct WaitForEndOfFrame {};                        // after drawing, before destruction
struct NextFrame {};                                // the next frame's routine pass

class Routine;

namespace detail {
struct RoutineState;
}

class Routine {
 public:
  struct promise_type {
    // What the routine waits for before it is resumed.
    struct None {};
    struct Seconds { double due; };
    struct Realtime { double due; };
    struct Until { std::function<bool()> condition; };
    struct EndOfFrame {};
    struct Child { std::shared_ptr<detail::RoutineState> state; };
    std::variant<None, Seconds, Realtime, Until, EndOfFrame, Child> wait;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    std::suspend_always await_transform(WaitForSeconds w);
    std::suspend_always await_transform(WaitForSecondsRealtime w);
    std::suspend_always await_transform(WaitUntil w);
    std::suspend_always await_transform(WaitForEndOfFrame);
    std::suspend_always await_transform(NextFrame);
    // Waits until a nested routine has finished (it runs at once, like the outer one).
    std::suspend_always await_transform(Routine child);

    class Behaviour* owner = nullptr;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) { Reset(); handle_ = o.handle_; o.handle_ = {}; }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  Handle Release() { Handle h = handle_; handle_ = {}; return h; }

 private:
  void Reset() { if (handle_) handle_.destroy(); handle_ = {}; }
  Handle handle_{};
};

// Names a started routine so it can be stopped; empty when the routine ended
// before its first wait.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

}  // namespace engine
