// Base of the scene behaviours that exist once per process (sound, ads,
// remote configuration, device bridge, games services).
//
// The shape of a service:
//  - One instance is recorded per concrete class. Instance() returns it, or
//    finds an active one in the loaded scenes, or has the class make its real
//    one: every concrete class declares `static T& Create(engine::Scene&)`,
//    which builds the object named after the class with everything the service
//    needs (channels, clips) and returns its instance. A class that needs
//    nothing but itself writes `return CreateOnNewObject(scene);`. There is no
//    bare fallback: a class without Create does not compile.
//  - What the service talks to outside the game is a platform client
//    (platform/), installed once at start-up: the desktop one by the app, a
//    fake by tests. The service looks it up when it needs it and keeps no copy.
//  - A copy that wakes while another live instance is recorded destroys its
//    object; the first one survives scene loads (isDontDestroy).
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/check.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "engine/scene.h"

template <class T>
class MonoSingleton : public engine::Behaviour {
 public:
  bool isDontDestroy = true;

  static T& Instance() {
    if (T* t = recorded_.get()) return *t;
    for (engine::Scene* s : engine::Runtime::Get().loadedScenes()) {
      if (T* t = s->FindObjectOfType<T>()) {
        recorded_ = engine::Ref<T>(t);
        return *t;
      }
    }
    T& t = T::Create(engine::SceneManager::GetActiveScene());
    REEFPOP_CHECK(t.gameObject().name == SimpleName(), SimpleName() + "::Create made an object named \"" +
                                                           t.gameObject().name + "\", not after its class");
    if (!recorded_) recorded_ = engine::Ref<T>(&t);
    return t;
  }

  static bool HasInstance() { return static_cast<bool>(recorded_); }

  static std::string SimpleName() {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
    std::string full = (status == 0 && demangled) ? demangled.get() : typeid(T).name();
    auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
  }

 protected:
  // The factory of a service that is complete as constructed: a new object
  // named after the class with a new instance on it, awake at once (or when
  // the scene being built closes).
  static T& CreateOnNewObject(engine::Scene& scene) {
    return scene.CreateObject(SimpleName()).template AddComponent<T>();
  }

  void Awake() override {
    T* self = static_cast<T*>(this);
    T* live = recorded_.get();
    // Instance() may have recorded this very object before it woke (a
    // behaviour earlier in the scene asked for it); that is not a copy.
    if (live && live != self) {
      engine::Destroy(gameObject());
      return;
    }
    recorded_ = engine::Ref<T>(self);
    if (isDontDestroy) engine::DontDestroyOnLoad(transform().root()->gameObject());
    OnSingletonAwake();
  }
  // The concrete class's own wake-up work (runs only for the surviving instance).
  virtual void OnSingletonAwake() {}

 private:
  inline static engine::Ref<T> recorded_;
};
