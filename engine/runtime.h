// The runtime: scenes, the per-frame walk of behaviours, delayed calls,
// routines, tweens and the fixed physics step. One per process (tests reset it).
//
// A frame (Tick):
//   time advances (real frame time clamped to 0.1 s, scaled by Time::timeScale;
//     none while an open popup holds it, popup.h)
//   fixed steps: FixedUpdate, physics step, buffered contact/trigger events
//     (0.02 s each, at most 5 per frame: a slow frame slows the game down)
//   Start (first frame of a behaviour), Update
//   delayed calls, routines, tweens (game time)
//   LateUpdate
//   draw (the caller's callback)
//   end-of-frame routines, deferred destruction, pending scene load
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"
#include "engine/scene.h"

namespace engine {

class PhysicsWorld;

class Runtime {
 public:
  static Runtime& Get();
  // The runtime if one exists (never creates one).
  static Runtime* Current();
  // Destroys every scene and object and starts afresh (tests, process exit).
  static void Reset();
  // The process-wide switches a scene may change, back to their defaults:
  // time scale 1, every layer colliding with every layer, no named main
  // camera. Each scene load after the first does this before building.
  static void ResetSceneSwitches();

  void Tick(float realDeltaSeconds, const std::function<void()>& draw = {});

  Scene& activeScene();
  Scene& persistentScene();
  // The active scene and the persistent one.
  std::vector<Scene*> loadedScenes();
  PhysicsWorld& physics();

  // What the runtime holds now, for soak runs that watch for growth.
  struct Counts {
    size_t objects = 0;     // in the loaded scenes
    size_t behaviours = 0;  // live ones
    size_t calls = 0;       // delayed and repeating calls waiting
    size_t routines = 0;    // routines not yet finished
  };
  Counts counts();

  // Used by SceneManager.
  void RequestLoad(const std::string& name, std::shared_ptr<AsyncOperation> op);
  Scene& LoadNow(const std::string& name);
  bool loadPending() const;

  // Used by Behaviour, GameObject and Destroy.
  void Register(Behaviour& b);
  void ScheduleCall(Behaviour& owner, MethodKey key, std::function<void()> call, float delay, float rate);
  void CancelCalls(Behaviour& owner, MethodKey key, bool matchKey);
  bool HasCall(const Behaviour& owner, MethodKey key) const;
  RoutineHandle Start(Behaviour& owner, Routine routine);
  void Stop(RoutineHandle h);
  void StopAll(const Behaviour& owner);
  void ScheduleDestroy(GameObject& obj, float delay);
  void MoveToPersistent(GameObject& obj);

  void Unregister(Behaviour& b);
  std::shared_ptr<detail::RoutineState> ChildState(RoutineHandle h);

  ~Runtime();
  struct Impl;

 private:
  Runtime();
  void FlushDestroys();
  void AdvanceLoad();
  std::unique_ptr<Impl> impl_;
  friend class Scene;
};

}  // namespace engine
