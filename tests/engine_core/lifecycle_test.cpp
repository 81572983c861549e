// Object lifecycle: hook order, deferred wake during builds, deferred
// destruction, handles, activation and scene loads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "engine/scene.h"

using namespace engine;

namespace {

// Drives objects, components and scenes through the runtime and checks what happens from a log of
// hook calls. Probe appends entries such as "a.Start" to this shared list; the fixture empties it
// before each test and resets the runtime afterwards, and tests clear it midway to look at one
// stretch alone. Destroys and scene loads are requested first and take effect in Runtime::Tick, so
// tests check the state on both sides of a tick. Two further behaviours change the hierarchy from
// inside a hook and compare activeInHierarchy with a walk up the parents during teardown.
std::vector<std::string> g_events;

// Each hook reads the tag when it runs, so a hook that fires before the test sets the tag logs
// "?". Update only counts, which keeps frames from filling the log.
class Probe : public Behaviour {
 public:
  std::string tag = "?";
  int updates = 0;
  // Starts at -1, unlike field's default of 0, so an Awake that never ran can be told from one
  // that saw the default.
  int fieldAtAwake = -1;
  int field = 0;

 protected:
  void Awake() override {
    fieldAtAwake = field;
    g_events.push_back(tag + ".Awake");
  }
  void OnEnable() override { g_events.push_back(tag + ".OnEnable"); }
  void Start() override { g_events.push_back(tag + ".Start"); }
  void Update() override { ++updates; }
  void OnDisable() override { g_events.push_back(tag + ".OnDisable"); }
  void OnDestroy() override { g_events.push_back(tag + ".OnDestroy"); }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
  void TearDown() override { Runtime::Reset(); }
  // Asks the runtime on every call rather than keeping a reference, because a test may call
  // Runtime::Reset partway through.
  Scene& scene() { return Runtime::Get().activeScene(); }
};

TEST_F(LifecycleTest, HooksRunInOrderAndStartPrecedesFirstUpdate) {
  GameObject& go = scene().CreateObject("a");
  Probe& p = go.AddComponent<Probe>();
  p.tag = "a";  // set after Awake: outside a build, adding wakes at once
  EXPECT_EQ(g_events, (std::vector<std::string>{"?.Awake", "?.OnEnable"}));
  // Start is still missing from the log here: it waits for the tick, not for the adding of the
  // component.
  g_events.clear();
  Runtime::Get().Tick(1.f / 60);
  EXPECT_EQ(g_events, (std::vector<std::string>{"a.Start"}));
  EXPECT_EQ(p.updates, 1);
  go.SetActive(false);
  Runtime::Get().Tick(1.f / 60);
  EXPECT_EQ(p.updates, 1) << "an inactive object gets no Update";
  // The object stays allocated until the next tick, but p and go must not be used after that tick;
  // from there only the log is read.
  Destroy(go);
  EXPECT_TRUE(scene().FindIncludingInactive("a") == nullptr) << "destroy-pending objects are no longer found";
  Runtime::Get().Tick(1.f / 60);
  EXPECT_EQ(g_events.back(), "a.OnDestroy");
}

TEST_F(LifecycleTest, TemplateFieldsAreSetBeforeAwake) {
  // The template sets its fields after AddComponent has returned. They still reach Awake because
  // Instantiate holds the wake back until the whole template has run.
  Prefab prefab = [](GameObject& root) {
    Probe& p = root.AddComponent<Probe>();
    p.field = 42;
    p.tag = "t";
    GameObject& child = root.CreateChild("child");
    child.AddComponent<Probe>().tag = "c";
  };
  GameObject& obj = scene().Instantiate(prefab, {1.f, 2.f, 0.f});
  EXPECT_EQ(obj.GetComponent<Probe>()->fieldAtAwake, 42);
  // Each object finishes its Awake and OnEnable before the next one starts, parent first; it is
  // not all the Awakes and then all the OnEnables.
  EXPECT_EQ(g_events, (std::vector<std::string>{"t.Awake", "t.OnEnable", "c.Awake", "c.OnEnable"}));
  EXPECT_FLOAT_EQ(obj.transform().position().x, 1.f);
}

TEST_F(LifecycleTest, InactiveObjectsWakeOnFirstActivation) {
  // Without the build bracket AddComponent would wake the probe at once, and SetActive(false)
  // would come too late to keep it asleep.
  scene().BeginBuild();
  GameObject& popup = scene().CreateObject("popup");
  popup.AddComponent<Probe>().tag = "p";
  popup.SetActive(false);
  scene().EndBuild();
  // Not even OnDisable is logged, since the probe was never enabled.
  EXPECT_TRUE(g_events.empty());
  popup.SetActive(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
  popup.SetActive(false);
  popup.SetActive(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.OnDisable", "p.OnEnable"}))
      << "Awake runs once, OnEnable on every activation";
}

TEST_F(LifecycleTest, HandlesReadEmptyOnlyAfterTheFrameEnds) {
  GameObject& parent = scene().CreateObject("parent");
  GameObject& child = parent.CreateChild("child");
  Probe& probe = child.AddComponent<Probe>();
  Ref<GameObject> hParent(&parent), hChild(&child);
  Ref<Probe> hProbe(&probe);
  // Only the parent is named; the child becomes destroy-pending through it. After the tick the
  // plain references dangle, so the checks there go through the handles.
  Destroy(parent);
  EXPECT_TRUE(hChild) << "destruction waits for the end of the frame";
  EXPECT_TRUE(child.IsDestroyPending());
  Runtime::Get().Tick(1.f / 60);
  EXPECT_FALSE(hParent);
  EXPECT_FALSE(hChild) << "children go with their parent";
  EXPECT_FALSE(hProbe);
}

// Objects destroyed in one frame leave in the order they were destroyed,
// each parent before its children, whatever their addresses: two different
// orders over the same objects cannot both match the addresses' order.
TEST_F(LifecycleTest, ObjectsDestroyedInOneFrameLeaveInTheOrderDestroyed) {
  struct Case {
    std::vector<int> order;  // indices into the objects, as Destroy is called
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{3, 2, 1, 0}, {"d", "c", "b", "b1", "b2", "a"}},
      {{1, 3, 0, 2, 0}, {"b", "b1", "b2", "d", "a", "c"}},  // a twice: it leaves once
  };
  for (const Case& c : cases) {
    // Gives each case a fresh scene. The log is cleared after the reset so that nothing the reset
    // may log counts towards the next case.
    Runtime::Reset();
    g_events.clear();
    std::vector<GameObject*> objects;
    for (const char* name : {"a", "b", "c", "d"}) {
      GameObject& o = scene().CreateObject(name);
      o.AddComponent<Probe>().tag = name;
      objects.push_back(&o);
      // The object just pushed is b, so its children b1 and b2 should follow it directly wherever
      // b stands in the order.
      if (std::string(name) == "b")
        for (const char* child : {"b1", "b2"}) objects.back()->CreateChild(child).AddComponent<Probe>().tag = child;
    }
    g_events.clear();
    for (int i : c.order) Destroy(*objects[static_cast<size_t>(i)]);
    Runtime::Get().Tick(1.f / 60);
    std::vector<std::string> destroyed;
    // Other hooks log too, so only the OnDestroy entries are kept and cut back to the tag:
    // "b1.OnDestroy" gives "b1".
    for (const std::string& e : g_events)
      if (e.ends_with(".OnDestroy")) destroyed.push_back(e.substr(0, e.size() - std::string(".OnDestroy").size()));
    EXPECT_EQ(destroyed, c.want);
  }
}

TEST_F(LifecycleTest, DelayedDestroyRunsOnGameTime) {
  GameObject& go = scene().CreateObject("bubble");
  Ref<GameObject> h(&go);
  Destroy(go, 3.f);
  for (int i = 0; i < 170; ++i) Runtime::Get().Tick(1.f / 60);  // 2.83 s
  EXPECT_TRUE(h);
  // 182 ticks in all, about 3.03 s: the checks stand well to either side of 3 s, so rounding in
  // the summed time cannot decide them.
  for (int i = 0; i < 12; ++i) Runtime::Get().Tick(1.f / 60);
  EXPECT_FALSE(h);
}

TEST_F(LifecycleTest, DeactivatingAParentDisablesChildrenAndReparentingFollowsActivity) {
  GameObject& a = scene().CreateObject("a");
  GameObject& b = scene().CreateObject("b");
  b.AddComponent<Probe>().tag = "b";
  g_events.clear();
  a.SetActive(false);
  // b's own flag stays on; it is disabled only because its new parent is inactive. a carries no
  // probe, so b's OnDisable is the only entry.
  b.transform().SetParent(&a.transform());
  EXPECT_EQ(g_events, (std::vector<std::string>{"b.OnDisable"}));
  EXPECT_FALSE(b.activeInHierarchy());
  EXPECT_TRUE(b.activeSelf());
}

// activeInHierarchy worked out the long way: the object and every parent.
bool ActiveByWalk(const GameObject& go) {
  for (const Transform* t = &go.transform(); t; t = t->parent())
    if (!t->gameObject().activeSelf()) return false;
  return true;
}

// Moves an object to another parent when its own object is disabled: the
// hierarchy changes in the middle of a deactivation.
class MoveOnDisable : public Behaviour {
 public:
  Transform* move = nullptr;
  Transform* to = nullptr;

 protected:
  void OnDisable() override {
    if (move) move->SetParent(to);
    // Forgotten after one move, so a later OnDisable leaves the hierarchy alone.
    move = nullptr;
  }
};

// Notes whether its object's activeInHierarchy still matches the walk when
// the component goes (its object already cut from the hierarchy).
class WatchOnDestroy : public Behaviour {
 public:
  int* mismatches = nullptr;
  ~WatchOnDestroy() override {
    // Counts through a pointer to the test's own variable, which must therefore outlive the
    // component.
    if (mismatches && gameObject().activeInHierarchy() != ActiveByWalk(gameObject())) ++*mismatches;
  }
};

TEST_F(LifecycleTest, ActiveInHierarchyFollowsEveryChangeOfActivityAndParents) {
  // r - a - b - c, and o another root.
  GameObject& r = scene().CreateObject("r");
  GameObject& a = r.CreateChild("a");
  GameObject& b = a.CreateChild("b");
  GameObject& c = b.CreateChild("c");
  GameObject& o = scene().CreateObject("o");
  int mismatches = 0;
  a.AddComponent<WatchOnDestroy>().mismatches = &mismatches;
  b.AddComponent<WatchOnDestroy>().mismatches = &mismatches;
  Transform *tr = &r.transform(), *ta = &a.transform(), *tb = &b.transform(), *tc = &c.transform(),
            *to = &o.transform();
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<bool> expected;  // r a b c o, when the step is done
  };
  // The steps build on each other: each starts from the hierarchy and flags the one before left,
  // so reordering them changes the expected rows.
  const std::vector<Step> steps = {
      {"root deactivated", [&] { r.SetActive(false); }, {0, 0, 0, 0, 1}},
      {"moved out from under it", [&] { ta->SetParent(to); }, {0, 1, 1, 1, 1}},
      {"moved back under it", [&] { ta->SetParent(tr, false); }, {0, 0, 0, 0, 1}},
      {"root reactivated", [&] { r.SetActive(true); }, {1, 1, 1, 1, 1}},
      {"middle deactivated", [&] { a.SetActive(false); }, {1, 0, 0, 0, 1}},
      {"grandchild made a root", [&] { tc->SetParent(nullptr); }, {1, 0, 0, 1, 1}},
      {"put back below the inactive one", [&] { tc->SetParent(tb); }, {1, 0, 0, 0, 1}},
      {"inactive one turned on again", [&] { a.SetActive(true); }, {1, 1, 1, 1, 1}},
      {"a hook moves the grandchild away while the root turns off",
       [&] {
         // Turning r off disables b, whose hook moves c under o in the middle of the pass. o is
         // active, so c must end up active while r, a and b are off.
         auto& m = b.AddComponent<MoveOnDisable>();
         m.move = tc;
         m.to = to;
         r.SetActive(false);
       },
       {0, 0, 0, 1, 1}},
      {"destroyed below an inactive root (not yet gone)", [&] { Destroy(a); }, {0, 0, 0, 1, 1}},
  };
  // Same order as the columns of Step::expected, which is indexed alongside it.
  const std::vector<GameObject*> all = {&r, &a, &b, &c, &o};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    for (size_t i = 0; i < all.size(); ++i) {
      // The walk catches an answer that disagrees with the flags and parents; the table catches
      // flags or parents that are themselves wrong.
      EXPECT_EQ(all[i]->activeInHierarchy(), ActiveByWalk(*all[i])) << all[i]->name;
      EXPECT_EQ(all[i]->activeInHierarchy(), step.expected[i]) << all[i]->name;
    }
  }
  Runtime::Get().Tick(1.f / 60);  // a and b go
  EXPECT_EQ(mismatches, 0);
  EXPECT_TRUE(c.activeInHierarchy()) << "moved away before the destroy, it stays";
  // Objects torn down with their scene, inside an inactive root.
  GameObject& d = r.CreateChild("d");
  d.CreateChild("e").AddComponent<WatchOnDestroy>().mismatches = &mismatches;
  d.AddComponent<WatchOnDestroy>().mismatches = &mismatches;
  // Resets here rather than leaving it to TearDown: the watchers write to mismatches, which is
  // gone once the test body returns.
  Runtime::Reset();
  EXPECT_EQ(mismatches, 0);
}

TEST_F(LifecycleTest, SceneLoadReplacesObjectsButKeepsPersistentOnes) {
  SceneManager::Register("One", [](Scene& s) {
    s.CreateObject("keeper").AddComponent<Probe>().tag = "k";
    s.CreateObject("local").AddComponent<Probe>().tag = "l";
  });
  SceneManager::Register("Two", [](Scene& s) { s.CreateObject("two"); });
  SceneManager::LoadSceneNow("One");
  GameObject* keeper = SceneManager::GetActiveScene().Find("keeper");
  ASSERT_NE(keeper, nullptr);
  // Must come before the load is carried out; "local" gets no such mark and serves as the
  // contrast.
  DontDestroyOnLoad(*keeper);
  Ref<GameObject> hKeeper(keeper), hLocal(SceneManager::GetActiveScene().Find("local"));
  SceneManager::LoadScene("Two");
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "One") << "a load waits for the end of the frame";
  Runtime::Get().Tick(1.f / 60);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Two");
  EXPECT_TRUE(hKeeper);
  EXPECT_FALSE(hLocal);
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), "l.OnDestroy"), g_events.end());
  // The surviving behaviour still updates in the new scene.
  int before = hKeeper->GetComponent<Probe>()->updates;
  Runtime::Get().Tick(1.f / 60);
  // Exactly one more: the kept behaviour is neither dropped from the updates nor run twice a
  // frame.
  EXPECT_EQ(hKeeper->GetComponent<Probe>()->updates, before + 1);
}

TEST_F(LifecycleTest, UnknownSceneIsLoggedAndIgnored) {
  SceneManager::Register("Only", [](Scene& s) { s.CreateObject("x"); });
  // Puts a known scene in place first, so the failed load has something it could wrongly replace.
  SceneManager::LoadSceneNow("Only");
  SceneManager::LoadScene("Nowhere");
  Runtime::Get().Tick(1.f / 60);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Only");
}

TEST_F(LifecycleTest, AsyncLoadHoldsActivationUntilAllowed) {
  SceneManager::Register("Start", [](Scene& s) { s.CreateObject("loader"); });
  SceneManager::Register("Next", [](Scene& s) { s.CreateObject("next"); });
  SceneManager::LoadSceneNow("Start");
  auto op = SceneManager::LoadSceneAsync("Next");
  // Cleared before the first tick, so the load has no frame in which it could activate.
  op->allowSceneActivation = false;
  for (int i = 0; i < 5; ++i) Runtime::Get().Tick(1.f / 60);
  // With activation held, progress stops at 0.9 and isDone stays false however many frames pass;
  // once allowed, a single tick completes the switch.
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_FALSE(op->isDone);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Start");
  op->allowSceneActivation = true;
  Runtime::Get().Tick(1.f / 60);
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Next");
}

}  // namespace
