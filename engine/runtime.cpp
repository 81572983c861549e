// The runtime (see runtime.h for the order of a frame).
//
//   Runtime::Impl    scenes, behaviours, delayed calls, routines, pending
//                    destruction and scene loads
//   delayed calls    Invoke / InvokeRepeating on game time
//   routines         starting, resuming and stopping C++20 routines
//   destruction      deferred Destroy, OnDisable/OnDestroy order
//   scene loading    immediate and background loads, the persistent scene
//   the frame        Tick: time, fixed steps, Start/Update, calls, routines,
//                    tweens, LateUpdate, draw, end of frame
#include "engine/runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <unordered_set>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/popup.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/tween.h"

namespace engine {

// Searches the scene registry. An unknown name gives null and leaves *preload as it was, so
// callers set their pointer to null beforehand.
SceneManager::Builder* FindSceneBuilder(const std::string& name, std::vector<std::string>** preload);

namespace {
// How much of a frame a background load may spend preparing resources.
constexpr std::chrono::milliseconds kPrepareSlice{6};
}  // namespace

namespace detail {
// Shared by a routine's entry and a parent waiting on it. The parent's share outlives the entry,
// so it still reads done after Tick has erased the child.
struct RoutineState {
  bool done = false;
};
}  // namespace detail

namespace {
constexpr float kMaxFrame = 0.1f;  // a slower frame slows the game down
// At time scale 1 a clamped 0.1 s frame holds exactly five 0.02 s steps. A larger scale can owe
// more, and Tick drops that.
constexpr int kMaxStepsPerFrame = 5;
}  // namespace

struct Runtime::Impl {
  std::unique_ptr<PhysicsWorld> physics;
  std::unique_ptr<Scene> persistent;
  std::unique_ptr<Scene> active;
  bool sceneLoaded = false;  // a scene has been loaded since the runtime began

  std::vector<Behaviour*> behaviours;  // null where one was destroyed
  // Set when slots were nulled. Tick compacts the list only between walks, because erasing during
  // ForEachLive would shift entries under its index.
  bool behavioursDirty = false;

  struct Call {
    uint64_t id;
    Ref<Behaviour> owner;
    // Compared as an address only; whether the behaviour still exists is asked of owner.
    const Behaviour* ownerKey;
    MethodKey key;
    std::function<void()> fn;
    double due;
    float rate;  // < 0: once
    bool cancelled = false;
  };
  std::vector<Call> calls;
  uint64_t nextCallId = 1;

  struct RoutineEntry {
    uint64_t id;
    Ref<Behaviour> owner;
    const Behaviour* ownerKey;
    Routine::Handle handle;
    std::shared_ptr<detail::RoutineState> state;
    bool dead = false;
  };
  std::vector<RoutineEntry> routines;
  uint64_t nextRoutineId = 1;

  struct PendingDestroy {
    Ref<GameObject> obj;
    double due;
  };
  std::vector<PendingDestroy> delayedDestroys;
  std::vector<Ref<GameObject>> destroyQueue;

  // Empty means no load is waiting. There is one slot, so a later request replaces an earlier one.
  std::string pendingLoad;
  std::shared_ptr<AsyncOperation> pendingOp;
  std::vector<std::string> preloadList;
  size_t preloadNext = 0;
  std::chrono::steady_clock::duration prepareTime{};  // spent preparing the pending load

  // Game time not yet used up by fixed steps. With 0.02 s steps, two frames of 0.016 s make 0.032:
  // one step runs and 0.012 stays for the next frame.
  double fixedAccumulator = 0.0;
  bool ticking = false;

  // Ends a routine but leaves its entry in the vector, so indices held by the resume passes stay
  // valid. dead is set first, so another Kill of the same entry, even from a destructor inside the
  // coroutine frame, returns at once. done is set for a stopped routine as well as a finished one,
  // otherwise a waiting parent would hang.
  void Kill(RoutineEntry& r) {
    if (r.dead) return;
    r.dead = true;
    if (r.state) r.state->done = true;
    if (r.handle) r.handle.destroy();
    r.handle = {};
  }
};

namespace {
// A plain pointer, not a unique_ptr: while the runtime tears down, hooks and
// destructors still reach it through Get().
Runtime* g_runtime = nullptr;

void MarkSubtree(GameObject& obj, std::vector<GameObject*>& out);
}  // namespace

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {
  impl_->physics = std::make_unique<PhysicsWorld>();
  impl_->persistent = std::make_unique<Scene>("DontDestroyOnLoad");
  // A placeholder, so activeScene() has something to return before the first load.
  impl_->active = std::make_unique<Scene>("Untitled");
}

Runtime::~Runtime() {
  // Scenes first (their colliders leave the physics world), then routines,
  // then the world itself.
  impl_->active.reset();
  impl_->persistent.reset();
  for (auto& r : impl_->routines) impl_->Kill(r);
  impl_->routines.clear();
  impl_->calls.clear();
  Tween::Clear();
  impl_->physics.reset();
  // Cleared last: were it null earlier, a hook calling Get() during teardown would build a second
  // runtime.
  if (g_runtime == this) g_runtime = nullptr;
}

Runtime& Runtime::Get() {
  if (!g_runtime) g_runtime = new Runtime();
  return *g_runtime;
}

Runtime* Runtime::Current() { return g_runtime; }

void Runtime::Reset() {
  delete g_runtime;
  g_runtime = nullptr;
  Popups::Reset();
  Time::Reset();
  ResetSceneSwitches();
}

void Runtime::ResetSceneSwitches() {
  Time::timeScale = 1.f;
  Physics2D::ResetLayerCollisions();
  Camera::SetMain(nullptr);
}

// Nulls the slot instead of erasing it, since this can run while the list is being walked by
// index. A behaviour not in the list changes nothing, so a repeated call is allowed.
void Runtime::Unregister(Behaviour& b) {
  auto& list = impl_->behaviours;
  auto it = std::find(list.begin(), list.end(), &b);
  if (it != list.end()) {
    *it = nullptr;
    impl_->behavioursDirty = true;
  }
}

Scene& Runtime::activeScene() { return *impl_->active; }
Scene& Runtime::persistentScene() { return *impl_->persistent; }
// Counts live entries instead of taking vector sizes, because ended ones stay in the vectors until
// Tick erases them.
Runtime::Counts Runtime::counts() {
  Counts c;
  for (Scene* s : loadedScenes()) c.objects += s->objects().size();
  for (const Behaviour* b : impl_->behaviours) c.behaviours += b != nullptr;
  for (const auto& call : impl_->calls) c.calls += !call.cancelled;
  for (const auto& r : impl_->routines) c.routines += !r.dead;
  return c;
}

std::vector<Scene*> Runtime::loadedScenes() { return {impl_->active.get(), impl_->persistent.get()}; }
PhysicsWorld& Runtime::physics() { return *impl_->physics; }

void Runtime::Register(Behaviour& b) { impl_->behaviours.push_back(&b); }

// ---- delayed calls --------------------------------------------------------

void Runtime::ScheduleCall(Behaviour& owner, MethodKey key, std::function<void()> call, float delay, float rate) {
  // A negative delay counts as zero. At time 10, a delay of 0.5 with rate 2 gives runs due at
  // 10.5, 12.5 and so on; a negative rate means a single run.
  impl_->calls.push_back(Impl::Call{impl_->nextCallId++, Ref<Behaviour>(&owner), &owner, key, std::move(call),
                                    Time::time + std::max(0.f, delay), rate});
}

// Only sets flags, as a running call may cancel itself or others while Tick walks the vector. With
// matchKey false the key is ignored and all the owner's calls are cancelled.
void Runtime::CancelCalls(Behaviour& owner, MethodKey key, bool matchKey) {
  for (auto& c : impl_->calls)
    if (c.ownerKey == &owner && (!matchKey || c.key == key)) c.cancelled = true;
}

// A single call is flagged cancelled before it runs, so asking about it from inside itself gives
// false; a repeating call gives true.
bool Runtime::HasCall(const Behaviour& owner, MethodKey key) const {
  for (auto& c : impl_->calls)
    if (!c.cancelled && c.ownerKey == &owner && c.key == key && c.owner) return true;
  return false;
}

// ---- routines -------------------------------------------------------------

namespace {

// Tests a wait against the current clocks. An empty condition counts as met, and so does a child
// without state, which is what a nested routine leaves when it ended before its first wait;
// otherwise the parent would never go on.
bool Ready(Routine::promise_type& p) {
  using P = Routine::promise_type;
  if (std::holds_alternative<P::None>(p.wait)) return true;
  if (auto* s = std::get_if<P::Seconds>(&p.wait)) return Time::time >= s->due;
  if (auto* s = std::get_if<P::Realtime>(&p.wait)) return Time::unscaledTime >= s->due;
  if (auto* u = std::get_if<P::Until>(&p.wait)) return !u->condition || u->condition();
  if (auto* c = std::get_if<P::Child>(&p.wait)) return !c->state || c->state->done;
  return false;  // end of frame: its own pass
}

}  // namespace

RoutineHandle Runtime::Start(Behaviour& owner, Routine routine) {
  // Takes the coroutine frame away from the Routine, whose destructor would free it on return.
  // From here each path must destroy the handle or store it in an entry.
  Routine::Handle h = routine.Release();
  if (!h) return {};
  if (owner.IsDestroyPending() || !owner.gameObject().activeInHierarchy()) {
    // Like the usual engines: a routine cannot start on an inactive object.
    Debug::LogWarning("StartCoroutine on inactive object '" + owner.gameObject().name + "' ignored");
    h.destroy();
    return {};
  }
  // Needed before the first resume: a nested co_await starts its child on this owner.
  h.promise().owner = &owner;
  uint64_t id = impl_->nextRoutineId++;
  auto state = std::make_shared<detail::RoutineState>();
  impl_->routines.push_back(Impl::RoutineEntry{id, Ref<Behaviour>(&owner), &owner, h, state});
  // Run to the first wait now. The vector may grow during the resume, so
  // look the entry up again afterwards.
  h.resume();
  for (auto& r : impl_->routines) {
    if (r.id != id) continue;
    // A routine that ran to its end without waiting is cleaned up here and yields an empty handle.
    // dead is tested before done(), because Kill has cleared the handle of a dead entry.
    if (!r.dead && r.handle.done()) impl_->Kill(r);
    return r.dead ? RoutineHandle{} : RoutineHandle{id};
  }
  return {};
}

// Ids begin at 1, so an empty handle matches no entry.
void Runtime::Stop(RoutineHandle handle) {
  for (auto& r : impl_->routines)
    if (r.id == handle.id) impl_->Kill(r);
}

void Runtime::StopAll(const Behaviour& owner) {
  for (auto& r : impl_->routines)
    if (r.ownerKey == &owner) impl_->Kill(r);
}


// Called while the exception is being handled; the rethrow recovers its type for the message. On
// return the coroutine goes to its final suspend, so done() holds and the routine is removed like
// one that finished, and a waiting parent continues.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Debug::LogError(std::string("Routine failed: ") + e.what());
  } catch (...) {
    Debug::LogError("Routine failed");
  }
}

std::suspend_always Routine::promise_type::await_transform(WaitForSeconds w) {
  // The due time is fixed at the co_await. At game time 3.0 a wait of 0.5 is due at 3.5 and ends
  // in the first routine pass at or after it. Even a wait of zero suspends.
  wait = Seconds{Time::time + w.seconds};
  return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
  wait = Realtime{Time::unscaledTime + w.seconds};
  return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
  // Not tested here; Ready calls it in each routine pass until it returns true.
  wait = Until{std::move(w.condition)};
  return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitForEndOfFrame) {
  wait = EndOfFrame{};
  return {};
}
std::suspend_always Routine::promise_type::await_transform(NextFrame) {
  wait = None{};
  return {};
}
// Start runs the child to its first wait at once and gives it its own entry, behind the parent's.
// When the child ends in a pass, the parent has already been checked, so it resumes in the next
// frame. Stop on the parent leaves the child running; StopAll on the owner ends both.
std::suspend_always Routine::promise_type::await_transform(Routine child) {
  std::shared_ptr<detail::RoutineState> state;
  if (owner) {
    RoutineHandle h = Runtime::Get().Start(*owner, std::move(child));
    if (h) state = Runtime::Get().ChildState(h);
  }
  wait = Child{state};
  return {};
}

std::shared_ptr<detail::RoutineState> Runtime::ChildState(RoutineHandle h) {
  for (auto& r : impl_->routines)
    if (r.id == h.id) return r.state;
  return nullptr;
}

// ---- destruction ----------------------------------------------------------

namespace {
// Collects obj and its descendants, parents before children. It sets no flags; that is left to the
// caller.
void MarkSubtree(GameObject& obj, std::vector<GameObject*>& out) {
  out.push_back(&obj);
  for (Transform* t : obj.transform().children()) MarkSubtree(t->gameObject(), out);
}
}  // namespace

void Runtime::ScheduleDestroy(GameObject& obj, float delay) {
  if (delay > 0.f) {
    // Until the delay is over the object is unmarked and behaves as usual.
    impl_->delayedDestroys.push_back({Ref<GameObject>(&obj), Time::time + delay});
    return;
  }
  if (obj.IsDestroyPending()) return;
  std::vector<GameObject*> all;
  MarkSubtree(obj, all);
  // The whole subtree is marked at once, so lookups and routines skip it for the rest of the frame
  // although its memory stays until FlushDestroys.
  for (GameObject* o : all) {
    o->MarkDestroyPending();
    for (auto& c : o->components()) c->MarkDestroyPending();
  }
  // Only the root is queued; FlushDestroys walks the subtree again and so includes children
  // attached in the meantime.
  impl_->destroyQueue.emplace_back(&obj);
}

void Runtime::FlushDestroys() {
  // OnDestroy may destroy more; keep going until the queue stays empty.
  for (int guard = 0; guard < 64 && !impl_->destroyQueue.empty(); ++guard) {
    std::vector<Ref<GameObject>> queue;
    queue.swap(impl_->destroyQueue);
    // In the order the objects were scheduled, each followed by its subtree
    // (an object met twice keeps its first place), never in the order of
    // their addresses: the colliders leave
    // the physics world in this order, and a replay must not depend on
    // where the allocator put them.
    std::vector<GameObject*> marked, doomed;
    for (auto& r : queue)
      if (GameObject* o = r.get()) MarkSubtree(*o, marked);
    std::unordered_set<GameObject*> doomedSet;
    for (GameObject* o : marked)
      if (doomedSet.insert(o).second) doomed.push_back(o);

    for (GameObject* o : doomed)
      for (auto& c : o->components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->enabledCalled_) {
          b->enabledCalled_ = false;
          b->OnDisable();
        }
    for (GameObject* o : doomed)
      for (auto& c : o->components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
          if (b->awoken_) b->OnDestroy();
          StopAll(*b);
          Unregister(*b);
        }
    // Detach the roots of the doomed subtrees from surviving parents.
    for (GameObject* o : doomed) {
      Transform* p = o->transform_.parent_;
      if (p && !doomedSet.count(&p->gameObject())) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &o->transform_), sib.end());
        o->transform_.parent_ = nullptr;
      }
    }
    for (GameObject* o : doomed) {
      o->transform_.parent_ = nullptr;
      o->transform_.children_.clear();
    }
    for (GameObject* o : doomed) o->RefreshActive();
    for (Scene* s : loadedScenes()) {
      auto& objs = s->objects_;
      std::vector<std::unique_ptr<GameObject>> dying;
      auto mid = std::stable_partition(objs.begin(), objs.end(),
                                       [&](const std::unique_ptr<GameObject>& o) { return !doomedSet.count(o.get()); });
      for (auto it = mid; it != objs.end(); ++it) dying.push_back(std::move(*it));
      objs.erase(mid, objs.end());
      while (!dying.empty()) dying.pop_back();
    }
  }
}

void Runtime::MoveToPersistent(GameObject& obj) {
  if (obj.transform().parent()) {
    Debug::LogWarning("DontDestroyOnLoad only works for root objects: '" + obj.name + "'");
    return;
  }
  if (&obj.scene() == impl_->persistent.get()) return;
  std::vector<GameObject*> all;
  MarkSubtree(obj, all);
  // A scene owns its objects in a flat list, so each descendant must move too; one left behind
  // would be freed with its old scene.
  for (GameObject* o : all) {
    Scene& from = o->scene();
    if (auto owned = from.Release(*o)) impl_->persistent->Adopt(std::move(owned));
  }
}

// ---- scene loading --------------------------------------------------------

void Runtime::RequestLoad(const std::string& name, std::shared_ptr<AsyncOperation> op) {
  // Only records the request. The switch happens in AdvanceLoad at the end of a Tick, so the
  // current frame finishes in the old scene.
  impl_->pendingLoad = name;
  impl_->pendingOp = std::move(op);
  impl_->preloadList.clear();
  impl_->preloadNext = 0;
  impl_->prepareTime = {};
  // Only a background load has resources prepared in slices; without an operation AdvanceLoad goes
  // straight to LoadNow.
  if (impl_->pendingOp) {
    std::vector<std::string>* preload = nullptr;
    FindSceneBuilder(name, &preload);
    if (preload) impl_->preloadList = *preload;
  }
}

bool Runtime::loadPending() const { return !impl_->pendingLoad.empty(); }

Scene& Runtime::LoadNow(const std::string& name) {
  std::vector<std::string>* preload = nullptr;
  SceneManager::Builder* builder = FindSceneBuilder(name, &preload);
  // Tear the old scene down completely before the new one wakes.
  if (impl_->active) {
    std::unique_ptr<Scene> old = std::move(impl_->active);
    // Installed before the old scene is freed, so hooks that ask for the active scene during the
    // teardown get the new one and not null.
    impl_->active = std::make_unique<Scene>(name);
    old.reset();
  } else {
    impl_->active = std::make_unique<Scene>(name);
  }
  impl_->behavioursDirty = true;
  // What the old scene switched process-wide goes back to its default; the
  // first scene starts from what start-up set.
  if (impl_->sceneLoaded) ResetSceneSwitches();
  impl_->sceneLoaded = true;
  // By now the old scene is gone, so an unknown name leaves an empty scene carrying that name.
  if (!builder) {
    Debug::LogError("LoadScene: no scene named \"" + name + "\"");
    return *impl_->active;
  }
  Scene& scene = *impl_->active;
  // Holds back Awake and OnEnable until the builder has finished, so a waking behaviour can find
  // objects created after it.
  scene.BeginBuild();
  (*builder)(scene);
  scene.EndBuild();
  return scene;
}

void Runtime::AdvanceLoad() {
  if (impl_->pendingLoad.empty()) return;
  auto& op = impl_->pendingOp;
  if (op) {
    // The scene's resources are read and rasterised here, as many as fit in
    // a slice of the frame (at least one), so the progress follows the work
    // done and a loading screen stays smooth.
    const auto started = std::chrono::steady_clock::now();
    // True only while work was left on entry, so the log line appears once even if activation is
    // held back for many frames.
    const bool preparing = impl_->preloadNext < impl_->preloadList.size();
    while (impl_->preloadNext < impl_->preloadList.size()) {
      Resources::Prepare(impl_->preloadList[impl_->preloadNext++]);
      if (std::chrono::steady_clock::now() - started >= kPrepareSlice) break;
    }
    size_t total = impl_->preloadList.size();
    impl_->prepareTime += std::chrono::steady_clock::now() - started;
    if (preparing && impl_->preloadNext == total) {
      const double ms = std::chrono::duration<double, std::milli>(impl_->prepareTime).count();
      Debug::Log("Prepared " + std::to_string(total) + " resources of " + impl_->pendingLoad + " in " +
                 std::to_string(static_cast<int>(std::lround(ms))) + " ms");
    }
    // Preparation fills the first 0.9 and the finished load sets 1. With 3 of 12 resources done
    // this is 0.225; an empty list gives 0.9 at once.
    op->progress = total == 0 ? 0.9f : 0.9f * static_cast<float>(impl_->preloadNext) / static_cast<float>(total);
    if (impl_->preloadNext < total || !op->allowSceneActivation) return;
  }
  // The request is cleared before LoadNow, so a load requested by the new scene's builder or Awake
  // is kept for the next frame.
  std::string name = std::move(impl_->pendingLoad);
  impl_->pendingLoad.clear();
  std::shared_ptr<AsyncOperation> done = std::move(op);
  op.reset();
  LoadNow(name);
  if (done) {
    done->progress = 1.f;
    done->isDone = true;
  }
}

// ---- the frame --------------------------------------------------------------

namespace {
// Walks by index because f may add behaviours and move the vector. The active check comes just
// before each call, so a behaviour disabled earlier in the walk is skipped.
template <class F>
void ForEachLive(std::vector<Behaviour*>& list, F&& f) {
  size_t n = list.size();  // behaviours added during the walk wait for the next frame
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = list[i];
    if (b && b->isActiveAndEnabled()) f(*b);
  }
}
}  // namespace

void Runtime::Tick(float realDeltaSeconds, const std::function<void()>& draw) {
  Impl& m = *impl_;
  float dt = std::clamp(realDeltaSeconds, 0.f, kMaxFrame);
  Time::unscaledDeltaTime = dt;
  Time::unscaledTime += dt;
  Time::realtimeSinceStartup = Time::unscaledTime;
  // An open popup that holds the game (a pause, a question) stops its time.
  float scaled = Popups::Holding() ? 0.f : dt * std::max(0.f, Time::timeScale);
  Time::deltaTime = scaled;
  Time::time += scaled;
  ++Time::frameCount;

  // Delayed destruction that has come due.
  for (auto& d : m.delayedDestroys)
    if (GameObject* o = d.obj.get(); o && Time::time >= d.due) {
      ScheduleDestroy(*o, 0.f);
      d.obj.reset();
    }
  std::erase_if(m.delayedDestroys, [](const Impl::PendingDestroy& d) { return !d.obj; });

  // Fixed steps.
  m.fixedAccumulator += scaled;
  int steps = 0;
  const double fixed = Time::fixedDeltaTime;
  while (m.fixedAccumulator + 1e-9 >= fixed && steps < kMaxStepsPerFrame) {
    Time::deltaTime = Time::fixedDeltaTime;
    ForEachLive(m.behaviours, [](Behaviour& b) {
      if (b.started_) b.FixedUpdate();
    });
    m.physics->Step(Time::fixedDeltaTime);
    m.physics->DispatchContacts();
    m.fixedAccumulator -= fixed;
    ++steps;
  }
  if (steps == kMaxStepsPerFrame && m.fixedAccumulator > fixed) m.fixedAccumulator = 0.0;
  Time::deltaTime = scaled;

  // Start, then Update.
  ForEachLive(m.behaviours, [](Behaviour& b) {
    if (!b.started_) {
      b.started_ = true;
      b.Start();
    }
  });
  ForEachLive(m.behaviours, [](Behaviour& b) {
    if (b.started_) b.Update();
  });

  // Delayed and repeating calls (at most once per call per frame).
  {
    size_t n = m.calls.size();
    for (size_t i = 0; i < n; ++i) {
      if (m.calls[i].cancelled || !m.calls[i].owner) continue;
      if (Time::time + 1e-9 < m.calls[i].due) continue;
      if (m.calls[i].rate < 0.f) {
        m.calls[i].cancelled = true;
      } else {
        m.calls[i].due += std::max(m.calls[i].rate, 1e-4f);
      }
      std::function<void()> fn = m.calls[i].fn;  // the call may add calls and move the vector
      fn();
    }
    std::erase_if(m.calls, [](const Impl::Call& c) { return c.cancelled || !c.owner; });
  }

  // Routines.
  auto resumePass = [&m](bool endOfFrame) {
    size_t n = m.routines.size();
    for (size_t i = 0; i < n; ++i) {
      if (m.routines[i].dead) continue;
      Behaviour* owner = m.routines[i].owner.get();
      if (!owner || owner->IsDestroyPending()) {
        m.Kill(m.routines[i]);
        continue;
      }
      auto& promise = m.routines[i].handle.promise();
      bool eof = std::holds_alternative<Routine::promise_type::EndOfFrame>(promise.wait);
      if (eof != endOfFrame) continue;
      if (!eof && !Ready(promise)) continue;
      promise.wait = Routine::promise_type::None{};
      Routine::Handle h = m.routines[i].handle;
      h.resume();
      // Look the entry up again: resuming may have started other routines.
      if (!m.routines[i].dead && h.done()) m.Kill(m.routines[i]);
    }
  };
  resumePass(false);

  Tween::UpdateAll(Time::deltaTime, Time::unscaledDeltaTime);

  ForEachLive(m.behaviours, [](Behaviour& b) {
    if (b.started_) b.LateUpdate();
  });

  if (draw) draw();

  resumePass(true);
  std::erase_if(m.routines, [](const Impl::RoutineEntry& r) { return r.dead; });

  FlushDestroys();
  if (m.behavioursDirty) {
    std::erase(m.behaviours, nullptr);
    m.behavioursDirty = false;
  }

  AdvanceLoad();
  if (m.behavioursDirty) {
    std::erase(m.behaviours, nullptr);
    m.behavioursDirty = false;
  }
}

}  // namespace engine
