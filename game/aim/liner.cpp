/*
 * Turns pointer, key and pad input into a shot direction that lives in one place, the pivot's own
 * up vector. Each frame Update deals with the back and pause keys, then hands over to the key,
 * touch or mouse handler by the device used last and the platform. The handlers turn the pivot
 * within the ClampAim limit, drive the crab and the wheel, and have the guide redrawn by circle
 * casts. Turning has to come before drawing or shooting, since both read the up vector back.
 * Hiding the guide clears guideShown_, which tells the key handler to draw it again.
 */
#include "game/aim/liner.h"

#include <algorithm>
#include <cmath>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/fixed_math.h"
#include "game/aim/dot_liner.h"
#include "game/aim/shoot_crab.h"
#include "game/aim/wheel.h"
#include "game/define/layers.h"
#include "game/progress/data_manager.h"

using namespace engine;

namespace {
// World height: a pointer below it cancels the aim, and a release there fires nothing.
constexpr float kCancelLineY = -3.2f;
constexpr float kMinMove = 0.02f;
}  // namespace

void Liner::Awake() { Init(); }

void Liner::Init() {
  curTransform = &transform();
  // Without sL the radius keeps its default of 0.16; all the guide's casts use this value.
  if (sL) distReal = Vector2::Distance(transform().position().xy(), sL->transform().position().xy());
  mousePos = Vector2::zero();
  mousePosBefore = Vector2::zero();
}

void Liner::ShowLine() { gameObject().SetActive(true); }

void Liner::HideLine() {
  guideShown_ = false;
  if (objGhost) objGhost->SetActive(false);
  if (dotLiner1) dotLiner1->StopDraw();
  if (dotLiner2) dotLiner2->StopDraw();
}

void Liner::HideDirections() {
  guideShown_ = false;
  if (dotLiner1) dotLiner1->StopDraw();
  if (dotLiner2) dotLiner2->StopDraw();
  if (objGhost) objGhost->SetActive(false);
}

Vector2 Liner::PointerWorld() const {
  Camera* cam = Camera::main();
  if (!cam) return Vector2::zero();
  Vector2 screen = Input::touchCount() > 0 ? Input::GetTouch(0).position : Input::mousePosition();
  return cam->ScreenToWorldPoint(screen).xy();
}

void Liner::Update() {
  // With no targetable set nothing is handled, not even the back key; the calls to it further down
  // rely on this check.
  if (!targetable) return;
  // Back and pause come before targetable() is asked, so they work while no shot may be aimed.
  if (Input::GetKeyDown(KeyCode::Escape)) {  // a pad's B too
    if (backKey) backKey();
    return;
  }
  if (Input::GetKeyDown(KeyCode::P) || Input::GetPadButtonDown(PadButton::Start)) {
    if (pauseKey) pauseKey();
    return;
  }
  if (Input::lastDevice() != InputDevice::Pointer) {
    // Forget a press begun on a button, or the flag would still swallow input when the pointer is
    // next used.
    pressOnButton_ = false;
    // Something over the launcher (an overlay's dim, a card with no button
    // to press yet) takes the keys as it would take a press there.
    if (targetable() && !Input::IsButtonAt(transform().position().xy())) HandleKeys();
    return;
  }
  // A press that starts on a button (pause, popups) belongs to the button.
  if (Input::GetMouseButtonDown(0)) pressOnButton_ = Input::IsPointerOverButton();
  // The frame of the release is swallowed too, so letting go of a button does not reach
  // HandleMouse and fire.
  if (pressOnButton_) {
    if (!Input::GetMouseButton(0)) pressOnButton_ = false;
    return;
  }
  if (!targetable()) return;
  mousePos = PointerWorld();
  // Returning before the handlers is what drops the shot. Dragging back above the line with the
  // button still held takes the aim up again.
  if (mousePos.y < kCancelLineY) {
    if (scriptCrab) scriptCrab->StopControl();
    if (scriptWheel) scriptWheel->StopRotate();
    HideDirections();
    return;
  }
  if (Application::platform() == RuntimePlatform::Android)
    HandleTouch();
  else
    HandleMouse();
}

Vector2 Liner::ClampAim(Vector2 dir) {
  if (std::isnan(dir.x) || std::isnan(dir.y)) return {0.f, 1.f};
  // Atan2 needs finite parts to give a useful angle: (inf, 5) becomes (1, 0), which is 90 degrees
  // and is then held to 80.
  if (std::isinf(dir.x) || std::isinf(dir.y))
    dir = {std::isinf(dir.x) ? std::copysign(1.f, dir.x) : 0.f, std::isinf(dir.y) ? std::copysign(1.f, dir.y) : 0.f};
  // x goes first, so the angle is measured from straight up with right positive. (1, 0.1) gives
  // about 84 degrees and comes back as the unit vector at 80, about (0.98, 0.17).
  const float angle = mathf::Atan2(dir.x, dir.y) * mathf::Rad2Deg;
  if (std::fabs(angle) <= kMaxAimAngle) return dir;
  const float limit = std::copysign(kMaxAimAngle, angle) * mathf::Deg2Rad;
  return {mathf::Sin(limit), mathf::Cos(limit)};
}

Vector2 Liner::PointerAim(Vector2 offset) {
  // Lifts a pointer level with or below the pivot: (1, -1) becomes (1, 0.4), about 68 degrees,
  // while (3, -1) becomes (3, 0.4), about 82, and is then clamped.
  offset.y = std::max(offset.y, MIN_DIR_Y);
  return ClampAim(offset);
}

void Liner::AimAt(Vector2 world) {
  mousePos = world;
  mouseDir = mousePos - transform().position().xy();
  // The move is measured from the previous call, not from the start of the drag. Small moves still
  // turn the pivot below, but they stop the wheel and leave the crab alone.
  if (Vector2::Distance(mousePos, mousePosBefore) > kMinMove) {
    if (scriptCrab) scriptCrab->Control();
    if (scriptWheel) {
      if (mousePos.x > mousePosBefore.x) scriptWheel->StartRotate(true);
      else if (mousePos.x < mousePosBefore.x) scriptWheel->StartRotate(false);
    }
  } else if (scriptWheel) {
    scriptWheel->StopRotate();
  }
  mouseDir = PointerAim(mouseDir);
  transform().SetUp(mouseDir);
  mousePosBefore = mousePos;
  DrawDirections();
}

void Liner::Fire(Vector2 world) {
  mousePos = world;
  mouseDir = PointerAim(mousePos - transform().position().xy()).normalized();
  // Shoots along the pivot, not mouseDir, so the caller must have turned it already: the mouse by
  // AimAt while held, the touch just before calling.
  if (shoot) shoot(transform().up());
  if (scriptCrab) scriptCrab->StopControl();
  if (scriptWheel) scriptWheel->StopRotate();
  HideDirections();
}

void Liner::HandleTouch() {
  if (Input::touchCount() == 0) {
    if (scriptWheel) scriptWheel->StopRotate();
    HideDirections();
    return;
  }
  Touch touch = Input::GetTouch(0);
  Camera* cam = Camera::main();
  if (!cam) return;
  Vector2 world = cam->ScreenToWorldPoint(touch.position).xy();
  // A finger that has just landed or rests still matches neither phase, so the pivot and guide
  // stay as they are.
  if (touch.phase == TouchPhase::Moved) {
    AimAt(world);
  } else if (touch.phase == TouchPhase::Ended) {
    // Turn to the release point first: a tap without a move fires there.
    transform().SetUp(PointerAim(world - transform().position().xy()));
    Fire(world);
  }
}

void Liner::HandleMouse() {
  if (Input::GetMouseButton(0)) {
    Debug::Log("GetMouseButton");
    AimAt(mousePos);
    return;
  }
  if (scriptWheel) scriptWheel->StopRotate();
  HideDirections();
  if (Input::GetMouseButtonUp(0)) Fire(mousePos);
}

void Liner::HandleKeys() {
  const bool right = Input::GetKey(KeyCode::Right) || Input::GetKey(KeyCode::D) || Input::GetPadButton(PadButton::DpadRight);
  const bool left = Input::GetKey(KeyCode::Left) || Input::GetKey(KeyCode::A) || Input::GetPadButton(PadButton::DpadLeft);
  const bool pressed = Input::GetKeyDown(KeyCode::Right) || Input::GetKeyDown(KeyCode::D) ||
                       Input::GetKeyDown(KeyCode::Left) || Input::GetKeyDown(KeyCode::A) ||
                       Input::GetPadButtonDown(PadButton::DpadRight) || Input::GetPadButtonDown(PadButton::DpadLeft);
  // Opposite keys held together cancel to 0, and then the stick decides.
  float turn = (right ? 1.f : 0.f) - (left ? 1.f : 0.f);
  if (turn == 0.f) turn = Input::GetPadAxis(PadAxis::LeftX);
  float degrees = 0.f;
  if (turn != 0.f) {
    if (Input::GetKey(KeyCode::Shift)) {
      // With Shift a press gives 0.5 degrees at once, then nothing until 0.3 seconds have been
      // held. The stick sets no press, so it only starts after that delay.
      if (pressed) degrees = turn > 0.f ? kFineStep : -kFineStep;
      else if (turnHeld_ >= kFineDelay) degrees = turn * kFineSpeed * Time::deltaTime;
    } else {
      // The speed climbs from 40 degrees a second to the cap of 110 after (110 - 40) / 80 = 0.875
      // seconds.
      degrees = turn * std::min(kKeyTurnSpeed + kKeyTurnAccel * turnHeld_, kKeyMaxTurnSpeed) * Time::deltaTime;
    }
    turnHeld_ += Time::deltaTime;
  } else {
    turnHeld_ = 0.f;
    if (scriptWheel) scriptWheel->StopRotate();
  }
  if (degrees != 0.f) {
    TurnBy(degrees);
  } else if (!guideShown_) {
    DrawDirections();  // a new turn: the guide of the aim as it was left
  }
  // Read after the turn, so a shot in the same frame goes out along the new direction.
  if (Input::GetKeyDown(KeyCode::Space) || Input::GetKeyDown(KeyCode::Return) || Input::GetPadButtonDown(PadButton::A)) {
    if (shoot) shoot(transform().up());
    if (scriptCrab) scriptCrab->StopControl();
    if (scriptWheel) scriptWheel->StopRotate();
    HideDirections();
  }
}

// The keys' "moved" step: pose, wheel, turn, guide, as a drag's.
void Liner::TurnBy(float degrees) {
  // The angle is read back from the pose rather than stored, so keys carry on from wherever a drag
  // left the aim. At 79.8 degrees a step of 0.5 gives 80.3, which ClampAim holds at 80.
  Vector2 up = transform().up();
  const float angle = (mathf::Atan2(up.x, up.y) * mathf::Rad2Deg + degrees) * mathf::Deg2Rad;
  if (scriptCrab) scriptCrab->Control();
  if (scriptWheel) scriptWheel->StartRotate(degrees > 0.f);  // turning right turns it clockwise, as a drag right does
  transform().SetUp(ClampAim({mathf::Sin(angle), mathf::Cos(angle)}));
  DrawDirections();
}

Liner::ShotPath Liner::PathOf(Vector2 origin, float radius, Vector2 up) {
  ShotPath path;
  RaycastHit2D hit = PreviewCast(origin, radius, up);
  if (!hit) return path;
  path.bend = origin + up * hit.distance;
  path.end = path.bend;
  path.hit = hit;
  const std::string& tag = hit.collider->gameObject().tag;
  if (tag == "Bubble" || tag == "Roof") return path;
  // A side wall: the shot comes off it as the physics bounces it, like a
  // mirror, and goes on to what it touches next.
  path.bounced = true;
  const Vector2 n = hit.normal;
  // Mirrors the direction about the wall's normal: up (0.6, 0.8) on normal (-1, 0) gives (-0.6,
  // 0.8).
  const Vector2 away = (up - n * (2.f * Vector2::Dot(up, n))).normalized();
  const Vector2 start = path.bend + n * kWallClearance;  // off the wall it touches
  RaycastHit2D next = PreviewCast(start, radius, away);
  // Here end and hit still describe the wall, with bounced set; DrawShotPath sees no length
  // between bend and end and leaves out the second segment.
  if (!next) return path;
  path.end = start + away * next.distance;
  path.hit = next;
  return path;
}

void Liner::DrawShotPath(Vector2 origin, Vector2 up) {
  ShotPath path = PathOf(origin, distReal, up);
  if (!path.hit) {
    HideDirections();
    // Set after HideDirections, which clears it; otherwise HandleKeys would cast again on each
    // idle frame.
    guideShown_ = true;
    return;
  }
  if (objGhost) {
    objGhost->transform().SetPosition({path.end.x, path.end.y, 0.f});
    objGhost->SetActive(true);
  }
  // The normal turned a quarter: p1 and p2 sit one radius to either side of the contact point,
  // along the touched surface.
  Vector2 tangent = Vector2{path.hit.normal.y, -path.hit.normal.x}.normalized();
  if (p1) p1->transform().SetPosition(Vector3(path.hit.point + tangent * distReal));
  if (p2) p2->transform().SetPosition(Vector3(path.hit.point - tangent * distReal));
  if (dotLiner1) dotLiner1->StartDraw(origin, path.bend);
  if (dotLiner2) {
    if (path.bounced && Vector2::Distance(path.bend, path.end) > 1e-4f)
      dotLiner2->StartDraw(path.bend, path.end);
    else
      dotLiner2->StopDraw();
  }
}

RaycastHit2D Liner::PreviewCast(Vector2 origin, float radius, Vector2 up, float distance) {
  return Physics2D::CircleCast(origin, radius, up, distance, Layers::MASK_SHOT);
}

void Liner::DrawDirections() {
  // Leaves guideShown_ false, so the key handler asks again on later idle frames.
  if (!DataManager::mbAiming) return;
  guideShown_ = true;
  Vector2 origin = transform().position().xy();
  Vector2 up = transform().up();
  if (DataManager::mbAimHelp) {
    DrawShotPath(origin, up);
    return;
  }
  RaycastHit2D hit = PreviewCast(origin, distReal, up);
  Vector2 contact = Vector2::zero();
  if (hit) {
    contact = origin + up * hit.distance;
    if (objGhost) {
      objGhost->transform().SetPosition({contact.x, contact.y, 0.f});
      objGhost->SetActive(true);
    }
    Vector2 tangent = Vector2{hit.normal.y, -hit.normal.x}.normalized();
    if (p1) p1->transform().SetPosition(Vector3(hit.point + tangent * distReal));
    if (p2) p2->transform().SetPosition(Vector3(hit.point - tangent * distReal));
  }
  // A missed cast leaves contact at zero, which stands for no contact here. The limit is on the
  // squared length, so it means 1e-5 units.
  if (contact.sqrMagnitude() < 1e-10f) {
    if (dotLiner1) dotLiner1->StopDraw();
    if (dotLiner2) dotLiner2->StopDraw();
    return;
  }
  // The plain guide does not bounce: the second segment runs straight on from the contact to
  // whatever MASK_FRAME finds.
  RaycastHit2D ray = Physics2D::Raycast(contact, up, Physics2D::Infinity, Layers::MASK_FRAME);
  if (dotLiner1) dotLiner1->StartDraw(origin, contact);
  if (ray) Debug::Log("hit2 : " + ray.collider->gameObject().name);
  if (dotLiner2) {
    if (ray && ray.point.sqrMagnitude() >= 1e-10f)
      dotLiner2->StartDraw(contact, ray.point);
    else
      dotLiner2->StopDraw();
  }
}
