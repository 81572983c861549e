// Input edges and phases, replayed pointer scripts and button dispatch.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "fuzz/input_script_checks.h"
#include "tests/engine_render/render_fixture.h"
#include "tests/support/fuzz_corpus.h"

using namespace engine;

namespace {

// Feeds made-up mouse, key, finger and script events into the engine's input state and checks what
// a game frame would read back. A test's frame opens with Input::BeginFrame, then takes its
// events, and only then are edges, phases and positions read. Script tests go one step further
// out: text is parsed into events, and Feed hands over those that are due, keys by way of SDL's
// queue. The button tests add a scene and a dispatch step, so pointer events end up as calls on
// buttons. Input and Runtime are reached through static calls and outlive a test, so the fixture
// resets both before and after it.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Runtime::Reset();
    Input::Reset();
  }
  void TearDown() override {
    Input::Reset();
    Runtime::Reset();
  }
};

// ---- edges and phases ------------------------------------------------------

TEST_F(InputTest, MouseEdgesLastOneFrame) {
  Input::BeginFrame();
  Input::FeedMouseButton(0, true, {10.f, 20.f});
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), (Vector2{10.f, 20.f}));
  // A new frame ends the down edge but not the hold: GetMouseButtonDown goes back to false while
  // GetMouseButton stays true until the release.
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  Input::FeedMouseButton(0, false, {12.f, 20.f});
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(1));
  EXPECT_FALSE(Input::GetMouseButton(7)) << "unknown buttons read as up";
}

// A frame shows one change of a button, and further changes wait their turn with their own
// positions. Here frame 1 shows the press at (1, 1), frame 2 the release at (5, 5) and frame 3 the
// second press at (9, 9). Without the wait a fast tap would cancel itself out before the game
// could read it.
TEST_F(InputTest, PressAndReleaseInOneFrameAreSeenInTwoFrames) {
  Input::BeginFrame();
  Input::FeedMouseButton(0, true, {1.f, 1.f});
  Input::FeedMouseButton(0, false, {5.f, 5.f});
  Input::FeedMouseButton(0, true, {9.f, 9.f});
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
  EXPECT_EQ(Input::mousePosition(), (Vector2{1.f, 1.f})) << "the held-over release keeps its own position";
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), (Vector2{5.f, 5.f}));
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0)) << "the second press follows a frame later";
  EXPECT_EQ(Input::mousePosition(), (Vector2{9.f, 9.f}));
}

TEST_F(InputTest, KeysHaveDownEdgesAndTheBackKeyIsEscape) {
  Input::BeginFrame();
  Input::FeedKey(KeyCode::Escape, true);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
  Input::FeedKey(KeyCode::Escape, true);  // a repeat changes nothing
  Input::BeginFrame();
  // Had the repeated key down been kept as a second press, a new down edge would show here.
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
  // The down edge belongs to an earlier frame, so this release takes effect at once. The press
  // after it would be a second change in the same frame, so it waits: the key reads as up now and
  // gets its down edge after the next BeginFrame.
  Input::FeedKey(KeyCode::Escape, false);
  Input::FeedKey(KeyCode::Escape, true);
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape)) << "a quick second press is not lost";
}

TEST_F(InputTest, FingersGoThroughTheirPhases) {
  Input::BeginFrame();
  Input::FeedTouch(0, TouchPhase::Began, {100.f, 100.f});
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Input::BeginFrame();
  // No event came for the finger in this frame, so BeginFrame alone turns Began into Stationary;
  // the finger still counts as down.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  Input::BeginFrame();
  Input::FeedTouch(0, TouchPhase::Moved, {110.f, 100.f});
  Input::FeedTouch(0, TouchPhase::Moved, {115.f, 90.f});
  Input::FeedTouch(1, TouchPhase::Began, {300.f, 300.f});
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  // The delta covers the whole frame, not the last event: from (100, 100) to (115, 90) is (15,
  // -10), while the second move alone would give (5, -10).
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{15.f, -10.f}));
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  Input::BeginFrame();
  Input::FeedTouch(0, TouchPhase::Ended, {115.f, 90.f});
  Input::FeedTouch(1, TouchPhase::Canceled, {300.f, 300.f});
  // A finger that ended or was canceled stays readable for the rest of its frame, so the game can
  // see how it finished. The next BeginFrame removes it.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Canceled);
  Input::BeginFrame();
  EXPECT_EQ(Input::touchCount(), 0);
  // A tap within one frame: began now, ended in the next frame.
  Input::FeedTouch(3, TouchPhase::Began, {1.f, 1.f});
  Input::FeedTouch(3, TouchPhase::Ended, {1.f, 1.f});
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Input::BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST_F(InputTest, TheMouseStandsInForAFingerWhenNoneIsDown) {
  Input::BeginFrame();
  EXPECT_EQ(Input::touchCount(), 0);
  Input::FeedMouseButton(0, true, {50.f, 60.f});
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Input::BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  Input::BeginFrame();
  Input::FeedMouseMove({70.f, 60.f});
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).position, (Vector2{70.f, 60.f}));
  // A real finger (SDL also sends mouse events for it) is the only touch.
  Input::FeedTouch(0, TouchPhase::Began, {200.f, 200.f});
  // The mouse button is still held from the steps above, yet the count is 1 and not 2: a real
  // finger replaces the mouse's touch instead of joining it.
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).position, (Vector2{200.f, 200.f}));
  Input::BeginFrame();
  Input::FeedTouch(0, TouchPhase::Ended, {200.f, 200.f});
  Input::BeginFrame();
  // The finger is gone by this frame and the mouse was held all along, so the mouse stands in
  // again and its release is reported as the end of a touch.
  Input::FeedMouseButton(0, false, {70.f, 60.f});
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Input::BeginFrame();
  EXPECT_EQ(Input::touchCount(), 0);
  Input::FeedMouseMove({1.f, 1.f});
  EXPECT_EQ(Input::touchCount(), 0) << "hovering is not a touch";
}

// ---- scripts ---------------------------------------------------------------

TEST_F(InputTest, ScriptParsesEventsSkippingCommentsAndBlankLines) {
  InputScript script;
  // The text mixes the forms a line may take: a CRLF ending, leading spaces, a tab between fields,
  // a plus sign and two events with the same time. Of its seven lines, two comments and one blank
  // are skipped, which leaves four events.
  ASSERT_TRUE(script.Parse("# aim and shoot\n\n0.5 down 0 -2\r\n  0.75\tmove 1.5 -1\n# lift\n0.75 up 1.5 -1\n2 move -3.25 +6\n",
                           "shoot.txt"));
  const auto& e = script.events();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_DOUBLE_EQ(e[0].time, 0.5);
  EXPECT_EQ(e[0].phase, PointerPhase::Down);
  EXPECT_EQ(e[0].world, (Vector2{0.f, -2.f}));
  EXPECT_EQ(e[1].phase, PointerPhase::Move);
  EXPECT_EQ(e[2].phase, PointerPhase::Up);
  EXPECT_EQ(e[3].world, (Vector2{-3.25f, 6.f}));
  EXPECT_FALSE(script.finished());
  // Parsing again on the same object replaces the earlier events, so events()[0] is now this line.
  // 3.4e38 lies just below the largest float, about 3.4028e38.
  ASSERT_TRUE(script.Parse("0 down 3.4e38 -3.4e38\n", "edge.txt")) << "the float's own range is taken";
  EXPECT_EQ(script.events()[0].world, (Vector2{3.4e38f, -3.4e38f}));
  EXPECT_TRUE(InputScript{}.Parse("", "empty.txt")) << "an empty script is valid";
}

TEST_F(InputTest, BadScriptLinesAreReportedWithFileLineAndReason) {
  struct Case {
    const char* text;
    const char* where;
    const char* reason;
  };
  const Case cases[] = {
      {"0.5 down 1\n", "bad.txt:1: ", "expected \"TIME PHASE X Y\""},
      {"# c\n\n0.1 push 1 2\n", "bad.txt:3: ", "unknown phase \"push\""},
      {"soon down 1 2\n", "bad.txt:1: ", "bad time \"soon\""},
      {"1 down 1 2\n0.5 up 1 2\n", "bad.txt:2: ", "time 0.5 is before the previous event"},
      {"-1 down 0 0\n", "bad.txt:1: ", "negative time"},
      {"0 down 1 nan\n", "bad.txt:1: ", "bad y \"nan\""},
      {"0 down 1,5 2\n", "bad.txt:1: ", "bad x \"1,5\""},
      {"0 down 1 2 # lift\n", "bad.txt:1: ", "expected"},
      {"0 DOWN 1 2\n", "bad.txt:1: ", "unknown phase"},
      // Finite as a double, but a position is a float: it would be infinite.
      {"0 down 3.5e38 0\n", "bad.txt:1: ", "bad x \"3.5e38\""},
      {"0 down 0 -1e300\n", "bad.txt:1: ", "bad y \"-1e300\""},
  };
  for (const Case& c : cases) {
    LogCapture log;
    InputScript script;
    // A good script is loaded first so that the empty event list checked below proves the failed
    // Parse threw the old events away. On a new object the list would be empty anyway.
    ASSERT_TRUE(script.Parse("0 down 0 0\n", "ok.txt"));
    EXPECT_FALSE(script.Parse(c.text, "bad.txt")) << c.text;
    EXPECT_TRUE(log.Contains(std::string(c.where) + c.reason))
        << c.text << " logged: " << (log.Lines().empty() ? "" : log.Lines()[0].text);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
    EXPECT_TRUE(script.events().empty()) << "a bad script replays nothing";
  }
  LogCapture log;
  InputScript script;
  EXPECT_FALSE(script.Load("/nonexistent/input.txt"));
  EXPECT_TRUE(log.Contains("/nonexistent/input.txt"));
}

// Events SDL will not queue at all (here: key downs a filter refuses) are
// dropped with one line for all of them, and the rest still arrive.
TEST_F(InputTest, ScriptEventsSdlRefusesAreDroppedWithOneLine) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  // Events left in SDL's queue from before would be counted with the script's own, so the queue is
  // emptied first.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  // SDL asks the filter as an event is added, and a result of 0 drops it. Key downs are refused
  // this way while key ups pass.
  SDL_SetEventFilter([](void*, SDL_Event* ev) { return ev->type == SDL_KEYDOWN ? 0 : 1; }, nullptr);
  std::string text;
  // Fifty pairs make 100 events, all due at 0.1: the 50 downs are to be counted as dropped and the
  // 50 ups are to arrive.
  for (int i = 0; i < 50; ++i) text += "0.1 key down Space\n0.1 key up Space\n";
  InputScript script;
  ASSERT_TRUE(script.Parse(text, "refused.txt"));
  LogCapture log;
  // rounds caps the loop, so a script that goes on waiting for ever fails the checks below instead
  // of hanging the test run.
  int ups = 0, rounds = 0;
  // As the game's loop feeds: again after pumping while events wait.
  while ((script.Feed(0.2) || script.waiting()) && ++rounds < 1000) {
    for (SDL_Event ev; SDL_PollEvent(&ev);) ups += ev.type == SDL_KEYUP;
    if (!script.waiting()) break;
  }
  // The filter is global to SDL, so left in place it would go on refusing key downs in later
  // tests.
  SDL_SetEventFilter(nullptr, nullptr);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(ups, 50);
  EXPECT_EQ(script.dropped(), 50u);
  EXPECT_EQ(log.Count("Input script: cannot queue"), 1);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Key lines name SDL's keys and reach the game as SDL key events, queued in
// the frame they are due.
TEST_F(InputTest, ScriptKeyLinesQueueRealKeyEvents) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  InputScript script;
  ASSERT_TRUE(script.Parse("0.5 key down Escape\n0.6 key up Escape\n0.7 key down Return\n0.7 down 1 2\n", "keys.txt"));
  ASSERT_EQ(script.events().size(), 4u);
  EXPECT_EQ(script.events()[0].scancode, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(script.events()[2].scancode, SDL_SCANCODE_RETURN);
  EXPECT_EQ(script.events()[3].scancode, -1) << "a pointer line stays a pointer event";
  // Empties the whole SDL queue but keeps only key events, as pairs of type and scancode, so other
  // events SDL may queue don't disturb the comparisons.
  auto drain = [] {
    std::vector<std::pair<Uint32, SDL_Scancode>> out;
    for (SDL_Event ev; SDL_PollEvent(&ev);)
      if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) out.emplace_back(ev.type, ev.key.keysym.scancode);
    return out;
  };
  // Feed's result tells whether anything was due by the given time: nothing at 0.4, the first key
  // at 0.5.
  EXPECT_FALSE(script.Feed(0.4));
  EXPECT_TRUE(drain().empty()) << "nothing before its time";
  EXPECT_TRUE(script.Feed(0.5));
  EXPECT_EQ(drain(), (std::vector<std::pair<Uint32, SDL_Scancode>>{{SDL_KEYDOWN, SDL_SCANCODE_ESCAPE}}));
  // One call hands over everything due since the last, in script order: the key up from 0.6 and
  // then the key down from 0.7. The pointer line at 0.7 is not in the drained list, but finished()
  // below shows that it was used up too.
  EXPECT_TRUE(script.Feed(0.75));
  EXPECT_EQ(drain(), (std::vector<std::pair<Uint32, SDL_Scancode>>{{SDL_KEYUP, SDL_SCANCODE_ESCAPE},
                                                                   {SDL_KEYDOWN, SDL_SCANCODE_RETURN}}));
  EXPECT_TRUE(script.finished());
  SDL_QuitSubSystem(SDL_INIT_EVENTS);

  const std::pair<const char*, const char*> bad[] = {
      {"1 key down NoSuchKey\n", "bad.txt:1: unknown key name \"NoSuchKey\""},
      {"1 key press Escape\n", "bad.txt:1: unknown key phase \"press\""},
      {"1 key down\n", "bad.txt:1: expected \"TIME key down|up NAME\""},
  };
  for (auto [text, reason] : bad) {
    LogCapture log;
    EXPECT_FALSE(InputScript{}.Parse(text, "bad.txt")) << text;
    EXPECT_TRUE(log.Contains(reason)) << text;
  }
}

TEST_F(InputTest, ScriptEventsArriveInTheFirstFrameAtOrAfterTheirTime) {
  InputScript script;
  ASSERT_TRUE(script.Parse("0.5 down 1 2\n0.5 up 1 2\n1.0 down -1 0\n1.0 move 2 0\n1.2 up 2 0\n", "timing.txt"));
  struct Seen {
    long frame;
    std::string what;
  };
  std::vector<Seen> seen;
  double t = 0;
  const float dt = 1.f / 60.f;
  // Time is summed as the game would do it. The float nearest to 1/60 is slightly above it, so 30
  // steps give just over 0.5 and frame 30 already reaches the first event; likewise frame 60
  // reaches 1.0 and frame 72 reaches 1.2. BeginFrame has to run before Feed, since it is what
  // brings out the release held over from frame 30 in frame 31.
  for (long frame = 1; frame <= 90; ++frame) {
    t += dt;
    Input::BeginFrame();
    script.Feed(t);
    if (Input::GetMouseButtonDown(0)) seen.push_back({frame, "down"});
    if (Input::GetMouseButtonUp(0)) seen.push_back({frame, Input::GetMouseButton(0) ? "up-but-held" : "up"});
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].frame, 30) << "frame 30 is the first with t >= 0.5";
  EXPECT_EQ(seen[1].frame, 31) << "the release due with the press comes a frame later";
  EXPECT_EQ(seen[1].what, "up");
  EXPECT_EQ(seen[2].frame, 60);
  EXPECT_EQ(seen[3].frame, 72);
  EXPECT_TRUE(script.finished());
  // No camera: the default view (75 pixels per unit around the origin).
  EXPECT_NEAR(Input::mousePosition().x, 270.f + 2.f * 75.f, 1e-3f);
  // The view's centre is at pixel (270, 480), so the last world position (2, 0) lands at (420,
  // 480).
  EXPECT_NEAR(Input::mousePosition().y, 480.f, 1e-3f);
}

// "TIME quit" ends the run in the first frame at or after its time, after
// the frame's earlier events; the pointer events before it still arrive.
TEST_F(InputTest, AScriptQuitEndsTheRunInItsFrame) {
  InputScript script;
  ASSERT_TRUE(script.Parse("# a replay\n0.5 down 1 2\n0.5 quit\n", "replay.txt"));
  ASSERT_EQ(script.events().size(), 2u);
  EXPECT_TRUE(script.events()[1].quit);
  // The quit request is static state, so one left from before would make the check at 0.4 fail. It
  // is cleared again further down so that it doesn't reach the next test.
  Application::ClearQuit();
  script.Feed(0.4);
  EXPECT_FALSE(Application::quitRequested());
  script.Feed(0.5);
  EXPECT_TRUE(Application::quitRequested());
  EXPECT_TRUE(Input::GetMouseButton(0)) << "the press due in the same frame came first";
  EXPECT_TRUE(script.finished());
  Application::ClearQuit();
  LogCapture log;
  EXPECT_FALSE(InputScript{}.Parse("1 quit now\n", "bad.txt"));
  EXPECT_TRUE(log.Contains("bad.txt:1: expected"));
}

// The input script fuzzer's corpus (and whatever it found), through the
// checks the fuzz target makes, so a regression shows in every test run.
TEST(InputScriptFuzzCorpus, EveryScriptIsRefusedWithAReasonOrReadsBackTheSame) {
  int files = 0;
  for (const auto& [path, text] : test_support::ReadCorpus(std::filesystem::path(REEFPOP_FUZZ_CORPUS) / "input_script")) {
    EXPECT_EQ(script_checks::CheckScript(text), "") << path.filename();
    ++files;
  }
  // A missing or empty corpus would run the loop zero times and pass without checking a thing; the
  // minimum count turns that into a failure.
  EXPECT_GE(files, 10);
}

TEST(InputScriptFuzzCorpus, TheChecksCatchAReadThatDoesNotHold) {
  // Each promise, broken by hand, must be seen.
  ScriptEvent e{};
  e.time = 0.1;
  e.phase = PointerPhase::Move;
  e.world = {1.5f, -2.f};
  // The time is written with 17 significant digits, enough for any double to read back as exactly
  // the same value; with fewer, a round trip could change it.
  EXPECT_EQ(script_checks::Line(e), "0.10000000000000001 move 1.5 -2");
  ScriptEvent other = e;
  other.world.x = 1.25f;
  EXPECT_FALSE(script_checks::Same(e, other));
  e.scancode = SDL_SCANCODE_LSHIFT;
  e.phase = PointerPhase::Down;
  // Once a scancode is set the event is written as a key line: the position is left out although
  // world still holds one, and the key's name may contain a space.
  EXPECT_EQ(script_checks::Line(e), "0.10000000000000001 key down Left Shift");
  EXPECT_EQ(script_checks::CheckScript("0.5 down 0 0\n0.25 up 0 0\n"), "") << "refused with its line";

  // Events that break a promise of an accepted script, one each.
  ScriptEvent good{};
  good.time = 0.5;
  good.world = {0.f, -1.f};
  // The unbroken event has to pass on its own, otherwise a complaint in the cases below could not
  // be put down to the one change each makes.
  ASSERT_EQ(script_checks::CheckEvents({good}), "");
  struct Case {
    const char* why;
    void (*breakIt)(ScriptEvent&);
    bool second;  // the broken event comes after the good one
  };
  // why is both the label and the exact text CheckEvents must return. A NaN time is caught even in
  // a lone event, whereas 0.25 is only wrong after the good event at 0.5, so that case needs
  // second set.
  const Case cases[] = {
      {"time nan out of order", [](ScriptEvent& x) { x.time = std::nan(""); }, false},
      {"time 0.25 out of order", [](ScriptEvent& x) { x.time = 0.25; }, true},
      {"a position that is not finite", [](ScriptEvent& x) { x.world.x = std::numeric_limits<float>::infinity(); }, false},
      {"a stick value beyond -1..1",
       [](ScriptEvent& x) {
         x.padAxis = SDL_CONTROLLER_AXIS_LEFTX;
         x.axisValue = 2.f;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptEvent broken = good;
    c.breakIt(broken);
    const auto events = c.second ? std::vector<ScriptEvent>{good, broken} : std::vector<ScriptEvent>{broken};
    EXPECT_EQ(script_checks::CheckEvents(events), c.why);
  }
}

// ---- buttons -----------------------------------------------------------------

class ButtonTest : public InputTest {
 protected:
  // The base resets run first so that the objects go into the fresh runtime. A covers -1..1 both
  // ways with order 1; B covers x 0..1 and y -0.5..0.5 with order 5. So (0.5, 0) lies on both and
  // goes to B, while (-0.8, 0) lies on A alone.
  void SetUp() override {
    InputTest::SetUp();
    Scene& scene = Runtime::Get().activeScene();
    scene.CreateObject("Main Camera").AddComponent<Camera>();
    // A: a 2x2 panel with its order on its Image; B: a small button above it.
    GameObject& a = scene.CreateObject("A");
    a.AddComponent<Image>().size = {2.f, 2.f};
    a.GetComponent<Image>()->sortingOrder = 1;
    a_ = &a.AddComponent<Button>();
    GameObject& b = scene.CreateObject("B");
    b.transform().SetPosition({0.5f, 0.f});
    b_ = &b.AddComponent<Button>();
    b_->size = {1.f, 1.f};
    b_->sortingOrder = 5;
    Wire(*a_, "A");
    Wire(*b_, "B");
  }
  // The handlers run long after this call returns, so each keeps its own copy of the name instead
  // of a reference to the parameter.
  void Wire(Button& btn, const std::string& name) {
    btn.onPointerDown = [this, name] { log_.push_back(name + ".down"); };
    btn.onPointerUp = [this, name] { log_.push_back(name + ".up"); };
    btn.onPointerExit = [this, name] { log_.push_back(name + ".exit"); };
    btn.onClick = [this, name] { log_.push_back(name + ".click"); };
  }
  // One frame with the pointer events of that frame, then the dispatch.
  void Frame(std::initializer_list<std::pair<PointerPhase, Vector2>> events) {
    // The order matters: BeginFrame ends the last frame's edges and brings out held-over events,
    // the feed adds this frame's, and DispatchButtons turns the result into calls before the tick
    // runs.
    Input::BeginFrame();
    for (auto& [phase, at] : events) Input::FeedWorldPointer(phase, at);
    Input::DispatchButtons();
    Runtime::Get().Tick(1.f / 60.f);
  }
  std::string Log() const {
    std::string out;
    for (auto& s : log_) out += (out.empty() ? "" : " ") + s;
    return out;
  }

  // Plain pointers to components made in the scene, not owned here. They must not be used once
  // their object is destroyed, as happens to B in the last test.
  Button* a_ = nullptr;
  Button* b_ = nullptr;
  std::vector<std::string> log_;
};

TEST_F(ButtonTest, OrderAndHitAreas) {
  EXPECT_EQ(a_->Order(), 1) << "from the Image on the same object";
  EXPECT_EQ(b_->Order(), 5);
  EXPECT_TRUE(a_->Contains({-0.99f, 0.99f}));
  EXPECT_FALSE(a_->Contains({-1.01f, 0.f}));
  EXPECT_TRUE(b_->Contains({0.95f, -0.45f}));
  EXPECT_FALSE(b_->Contains({-0.05f, 0.f}));
  // Scaled to 2 by 1 and then turned by 90 degrees, B is 1 wide and 2 high around (0.5, 0): x
  // 0..1, y -1..1. Were the turn ignored, x would run from -0.5 to 1.5 and (1.05, 0) would count
  // as inside.
  b_->transform().SetLocalScale({2.f, 1.f, 1.f});
  b_->transform().SetRotation(90.f);
  EXPECT_TRUE(b_->Contains({0.5f, 0.95f})) << "the area turns and scales with its object";
  EXPECT_FALSE(b_->Contains({1.05f, 0.f}));
}

TEST_F(ButtonTest, PointerSequencesReachTheRightButton) {
  using P = PointerPhase;
  struct Case {
    const char* what;
    std::vector<std::pair<P, Vector2>> frames;  // one event per frame
    std::string expected;
  };
  // The button under the press keeps the pointer until the release. It gets the exit when the
  // pointer leaves it, even if the release itself jumps outside with no move before it, and it
  // gets the up wherever that happens. The click follows only when the release is over it again.
  // Other buttons the pointer crosses hear nothing, and a press that began on empty space never
  // turns into one on B.
  const std::vector<Case> cases = {
      {"click on the top button", {{P::Down, {0.5f, 0.f}}, {P::Up, {0.5f, 0.f}}}, "B.down B.up B.click"},
      {"press outside B goes to A", {{P::Down, {-0.8f, 0.f}}, {P::Up, {-0.8f, 0.f}}}, "A.down A.up A.click"},
      {"leave while held: no click", {{P::Down, {0.5f, 0.f}}, {P::Move, {-0.8f, 0.f}}, {P::Up, {-0.8f, 0.f}}},
       "B.down B.exit B.up"},
      {"leave and come back: click",
       {{P::Down, {0.5f, 0.f}}, {P::Move, {3.f, 3.f}}, {P::Move, {0.6f, 0.1f}}, {P::Up, {0.6f, 0.1f}}},
       "B.down B.exit B.up B.click"},
      {"release jumps outside", {{P::Down, {0.5f, 0.f}}, {P::Up, {3.f, 0.f}}}, "B.down B.exit B.up"},
      {"press on nothing", {{P::Down, {3.f, 3.f}}, {P::Move, {0.5f, 0.f}}, {P::Up, {0.5f, 0.f}}}, ""},
  };
  for (const Case& c : cases) {
    log_.clear();
    Input::Reset();
    for (auto& ev : c.frames) Frame({ev});
    // An extra frame with no events, so that a call arriving late would show up in the log.
    Frame({});
    EXPECT_EQ(Log(), c.expected) << c.what;
  }
}

TEST_F(ButtonTest, DisabledOrHiddenButtonsLetThePressThrough) {
  b_->interactable = false;
  Frame({{PointerPhase::Down, {0.5f, 0.f}}});
  Frame({{PointerPhase::Up, {0.5f, 0.f}}});
  EXPECT_EQ(Log(), "A.down A.up A.click");
  log_.clear();
  b_->interactable = true;
  b_->gameObject().SetActive(false);
  // Both events are fed in one frame, but the release is held over, so the empty frame after it is
  // needed for the up and the click.
  Frame({{PointerPhase::Down, {0.5f, 0.f}}, {PointerPhase::Up, {0.5f, 0.f}}});
  Frame({});
  EXPECT_EQ(Log(), "A.down A.up A.click") << "a tap within one frame is a click too";
}

TEST_F(ButtonTest, ButtonsWorkWhileTimeIsFrozenAndSurviveTheirOwnDestruction) {
  Time::timeScale = 0.f;
  // Replaces B's click handler with one that destroys B's own object while the dispatch is still
  // calling into it. The up is logged before the click, so B.up still appears.
  b_->onClick = [this] {
    log_.push_back("B.click");
    Destroy(b_->gameObject());
  };
  Frame({{PointerPhase::Down, {0.5f, 0.f}}});
  Frame({{PointerPhase::Up, {0.5f, 0.f}}});
  EXPECT_EQ(Log(), "B.down B.up B.click");
  log_.clear();
  // The same point as before, where B was in front; with B destroyed the press falls through to A,
  // which is then still held for the last step.
  Frame({{PointerPhase::Down, {0.5f, 0.f}}});
  EXPECT_EQ(Log(), "A.down") << "the destroyed button is gone";
  Time::timeScale = 1.f;
  // The pressed button disappears while held: nothing more is called on it.
  a_->gameObject().SetActive(false);
  Frame({{PointerPhase::Up, {0.5f, 0.f}}});
  EXPECT_EQ(Log(), "A.down");
}

}  // namespace
