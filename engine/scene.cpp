/*
 * Owns a scene's objects, decides when their behaviours wake and in what order they are torn down,
 * and keeps the table of scenes loadable by name. While a build is open QueueWake holds behaviours
 * back; when the outermost EndBuild closes it, FlushWakes sends them through QueueWake again for
 * Awake and OnEnable. Builds nest, so each BeginBuild needs its EndBuild. LoadScene and
 * LoadSceneAsync only pass a request to the runtime, which looks up the builder at the end of a
 * frame, while LoadSceneNow has swapped the scene by the time it returns.
 */
#include "engine/scene.h"

#include <algorithm>
#include <map>

#include "engine/log.h"
#include "engine/runtime.h"

namespace engine {
namespace {

struct SceneEntry {
  SceneManager::Builder builder;
  std::vector<std::string> preload;
};

// Built on first use, so scenes can register during static initialisation. Map nodes do not move,
// so the pointers FindSceneBuilder hands out survive later registrations.
std::map<std::string, SceneEntry>& Registry() {
  static std::map<std::string, SceneEntry> registry;
  return registry;
}

}  // namespace

Scene::Scene(std::string name) : name_(std::move(name)) {}

Scene::~Scene() { DestroyAll(); }

GameObject& Scene::CreateObject(std::string objName, Transform* parent) {
  auto obj = std::make_unique<GameObject>(*this, std::move(objName));
  GameObject& ref = *obj;
  objects_.push_back(std::move(obj));
  if (parent) ref.transform().SetParent(parent, false);
  return ref;
}

GameObject& Scene::Instantiate(const Prefab& prefab, Vector3 position, float rotation, Transform* parent,
                               std::string objName) {
  // Keeps Awake from running before the object is placed and the prefab has filled it. Inside a
  // larger build this only nests, and the wake waits for the outer end.
  BeginBuild();
  GameObject& obj = CreateObject(objName.empty() ? std::string("(Clone)") : std::move(objName));
  if (parent) obj.transform().SetParent(parent, false);
  obj.transform().SetPosition(position);
  obj.transform().SetRotation(rotation);
  if (prefab) prefab(obj);
  EndBuild();
  return obj;
}

// For "A/B/C" any active object named A will do, not only a root, and "B/C" is looked up below it.
// If that fails or leads to an inactive object, the search goes on with the next A.
GameObject* Scene::Find(std::string_view nameOrPath) const {
  auto slash = nameOrPath.find('/');
  std::string_view head = nameOrPath.substr(0, slash);
  for (auto& o : objects_) {
    if (o->IsDestroyPending() || !o->activeInHierarchy() || o->name != head) continue;
    if (slash == std::string_view::npos) return o.get();
    if (Transform* t = o->transform().Find(nameOrPath.substr(slash + 1))) {
      if (t->gameObject().activeInHierarchy()) return &t->gameObject();
    }
  }
  return nullptr;
}

GameObject* Scene::FindIncludingInactive(std::string_view objName) const {
  for (auto& o : objects_)
    if (!o->IsDestroyPending() && o->name == objName) return o.get();
  return nullptr;
}

std::vector<GameObject*> Scene::RootObjects() const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (!o->transform().parent()) out.push_back(o.get());
  return out;
}

void Scene::BeginBuild() { ++buildDepth_; }

void Scene::EndBuild() {
  // The depth is back at zero before the flush, so the queued behaviours take the immediate path
  // in QueueWake. An EndBuild without a BeginBuild does nothing.
  if (buildDepth_ > 0 && --buildDepth_ == 0) FlushWakes();
}

void Scene::QueueWake(Behaviour& b) {
  if (buildDepth_ > 0) {
    pendingWake_.emplace_back(&b);
    return;
  }
  if (b.IsDestroyPending()) return;
  GameObject& go = b.gameObject();
  // No flag is set for an inactive object, so a later call can still wake it.
  if (go.IsDestroyPending() || !go.activeInHierarchy()) return;
  if (!b.awoken_) {
    // Set before the hook, so a call that re-enters from inside Awake does not run it twice.
    b.awoken_ = true;
    b.Awake();
    if (b.IsDestroyPending() || go.IsDestroyPending()) return;
  }
  // Tested after Awake, which may have disabled the behaviour or deactivated its object; OnEnable
  // then waits for a later call.
  if (b.enabled_ && !b.enabledCalled_ && go.activeInHierarchy()) {
    b.enabledCalled_ = true;
    b.OnEnable();
  }
}

void Scene::FlushWakes() {
  // Wakes can create more objects (Awake instantiating); those queue again
  // only if a new build is opened, otherwise they wake at once.
  std::vector<Ref<Behaviour>> pending;
  // Swapped out first, because an Awake that opens a build appends to pendingWake_ during this
  // loop.
  pending.swap(pendingWake_);
  for (auto& r : pending)
    if (Behaviour* b = r.get()) QueueWake(*b);
}

void Scene::Adopt(std::unique_ptr<GameObject> obj) {
  obj->scene_ = this;
  objects_.push_back(std::move(obj));
}

// Hands over ownership but leaves the object's scene_ as it was until Adopt sets it.
std::unique_ptr<GameObject> Scene::Release(GameObject& obj) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it) {
    if (it->get() == &obj) {
      std::unique_ptr<GameObject> out = std::move(*it);
      objects_.erase(it);
      return out;
    }
  }
  return nullptr;
}

void Scene::DestroyAll() {
  // Disable and destroy every behaviour first, then free objects children
  // first, so no hook sees a half-freed hierarchy.
  std::vector<GameObject*> all;
  // A copy, since a hook may create objects and grow objects_ while these loops run.
  for (auto& o : objects_) all.push_back(o.get());
  for (GameObject* o : all) {
    for (auto& c : o->components_) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (b && b->enabledCalled_) {
        b->enabledCalled_ = false;
        b->OnDisable();
      }
    }
  }
  for (GameObject* o : all) {
    for (auto& c : o->components_) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (b && b->awoken_) b->OnDestroy();
    }
  }
  // Links are cut before anything is freed, so no transform points to one already gone.
  for (auto& o : objects_) {
    o->transform_.parent_ = nullptr;
    o->transform_.children_.clear();
  }
  for (auto& o : objects_) o->RefreshActive();
  while (!objects_.empty()) objects_.pop_back();
}

// ---- SceneManager -------------------------------------------------------

void SceneManager::Register(const std::string& name, Builder builder, std::vector<std::string> preload) {
  Registry()[name] = SceneEntry{std::move(builder), std::move(preload)};
}

bool SceneManager::Has(const std::string& name) { return Registry().count(name) > 0; }

std::vector<std::string> SceneManager::Names() {
  std::vector<std::string> out;
  for (auto& [k, v] : Registry()) out.push_back(k);
  return out;
}

void SceneManager::LoadScene(const std::string& name) {
  if (!Has(name)) {
    Debug::LogError("LoadScene: no scene named \"" + name + "\"");
    return;
  }
  Runtime::Get().RequestLoad(name, nullptr);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  if (!Has(name)) {
    Debug::LogError("LoadSceneAsync: no scene named \"" + name + "\"");
    return op;
  }
  // The caller can still set this to false after the return; the runtime first reads it when it
  // advances the load at the end of a frame.
  op->allowSceneActivation = true;
  Runtime::Get().RequestLoad(name, op);
  return op;
}

Scene& SceneManager::GetActiveScene() { return Runtime::Get().activeScene(); }

Scene& SceneManager::LoadSceneNow(const std::string& name) { return Runtime::Get().LoadNow(name); }

// Used by the runtime.
SceneManager::Builder* FindSceneBuilder(const std::string& name, std::vector<std::string>** preload) {
  auto it = Registry().find(name);
  if (it == Registry().end()) return nullptr;
  if (preload) *preload = &it->second.preload;
  return &it->second.builder;
}

}  // namespace engine
