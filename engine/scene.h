// Scenes are built by name from code: a registered builder creates the
// objects, components and wiring of the scene. Loading a scene replaces the
// active one at the end of the frame; objects marked DontDestroyOnLoad live on
// in the persistent scene.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {

class Scene {
 public:
  explicit Scene(std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }

  // A new root object (or a child of `parent`), active.
  GameObject& CreateObject(std::string name, Transform* parent = nullptr);
  // An object made from a template at a world position and z rotation. The
  // template sets its fields first; then the object wakes (Awake, OnEnable).
  GameObject& Instantiate(const Prefab& prefab, Vector3 position, float rotation = 0.f,
                          Transform* parent = nullptr, std::string name = "");

  // First active object with this name ("Parent/Child" paths allowed).
  GameObject* Find(std::string_view nameOrPath) const;
  GameObject* FindIncludingInactive(std::string_view name) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (auto& o : objects_) {
      if (o->IsDestroyPending()) continue;
      if (!includeInactive && !o->activeInHierarchy()) continue;
      if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& o : objects_) {
      if (o->IsDestroyPending()) continue;
      if (!includeInactive && !o->activeInHierarchy()) continue;
      for (auto* t : o->GetComponents<T>()) out.push_back(t);
    }
    return out;
  }
  std::vector<GameObject*> RootObjects() const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

  // While a build is open, new objects and components wait to wake until the
  // outermost build closes, so builders can set fields first.
  void BeginBuild();
  void EndBuild();
  bool building() const { return buildDepth_ > 0; }

 private:
  void Adopt(std::unique_ptr<GameObject> obj);
  std::unique_ptr<GameObject> Release(GameObject& obj);
  void QueueWake(Behaviour& b);
  void FlushWakes();
  void DestroyAll();

  std::string name_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  int buildDepth_ = 0;
  std::vector<Ref<Behaviour>> pendingWake_;
  friend class GameObject;
  friend class Runtime;
};

class AsyncOperation {
 public:
  float progress = 0.f;        // 0 to 0.9 while loading; 1 once switched
  bool isDone = false;
  bool allowSceneActivation = true;
};

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;
  // `preload` lists resources (sprites, clips) a background load prepares
  // before the switch: each is read and each sprite rasterised for the
  // screen, a slice of every frame, and the share done is the progress a
  // loading screen shows (0 to 0.9; 0.9 at once for an empty list).
  static void Register(const std::string& name, Builder builder, std::vector<std::string> preload = {});
  static bool Has(const std::string& name);
  static std::vector<std::string> Names();

  // Replaces the active scene at the end of the frame. An unknown name is
  // logged and ignored.
  static void LoadScene(const std::string& name);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  static Scene& GetActiveScene();
  // Builds and activates a scene at once (start-up and tests).
  //
  // Every load, before the builder runs: the old scene is gone (its objects
  // destroyed, those marked DontDestroyOnLoad kept) and, when it replaces a
  // scene loaded before, the time scale is 1, every layer collides with every
  // layer and no main camera is named (Runtime::ResetSceneSwitches). The first
  // scene starts from what start-up set. A builder sets what its scene needs.
  static Scene& LoadSceneNow(const std::string& name);
};

}  // namespace engine
