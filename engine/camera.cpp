// The camera and the view it gives: pixels per world unit and the viewport
// centre, world↔pixel conversion, the main camera, and the main camera's
// conversions the event pump and input scripts use.
#include "engine/camera.h"

#include "engine/detail/render_internal.h"
#include "engine/detail/render_state.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace engine {
namespace detail {
namespace {

// Counterclockwise with y up: (1, 0) turned by 90 degrees becomes (0, 1).
Vector2 Rotate(Vector2 v, float degrees) {
  float r = degrees * mathf::Deg2Rad;
  float c = std::cos(r), sn = std::sin(r);
  return {v.x * c - v.y * sn, v.x * sn + v.y * c};
}

}  // namespace

// Fits twice the orthographic size into the viewport's height. A 540x960 viewport at (0, 0) with
// size 6.4 gives 960 / 12.8 = 75 pixels per unit and the centre (270, 480). A null camera gets the
// default size.
View MakeView(const Camera* cam) {
  State& s = S();
  float ortho = cam ? cam->orthographicSize : kDefaultOrthographicSize;
  // Written as a negation so that NaN is replaced too, along with zero and negative sizes that
  // would spoil the division below.
  if (!(ortho > 1e-4f)) ortho = kDefaultOrthographicSize;
  View v;
  v.ppu = static_cast<float>(s.viewport.h) / (2.f * ortho);
  v.cx = static_cast<float>(s.viewport.x) + static_cast<float>(s.viewport.w) * 0.5f;
  v.cy = static_cast<float>(s.viewport.y) + static_cast<float>(s.viewport.h) * 0.5f;
  if (cam) v.cam = cam->transform().position().xy();
  return v;
}

// Pixel y grows downwards, so world y is subtracted. With 75 pixels per unit, centre (270, 480)
// and the camera at the origin, (1, 2) lands on (345, 330).
Vector2 WorldToPixel(const View& v, Vector2 w) {
  return {v.cx + (w.x - v.cam.x) * v.ppu, v.cy - (w.y - v.cam.y) * v.ppu};
}

Placement Place(const Transform& t) {
  Vector3 p = t.position();
  Vector3 sc = t.lossyScale();
  return {p.xy(), t.rotation(), {sc.x, sc.y}};
}

// A point given in the object's own (unscaled) units, in frame pixels.
Vector2 LocalToPixel(const Placement& pl, Vector2 local) {
  // Scale comes before rotation, so it stretches along the object's own axes. The view is the one
  // stored in the state, not one made afresh.
  Vector2 w = pl.pos + Rotate({local.x * pl.scale.x, local.y * pl.scale.y}, pl.rot);
  return WorldToPixel(S().view, w);
}

Vector2 WorldToScreenMain(Vector2 world) {
  if (Camera* cam = Camera::main()) return cam->WorldToScreenPoint(world);
  Vector2 p = WorldToPixel(MakeView(nullptr), world);
  // Turns y-down frame pixels into y-up screen pixels using the full output height, not the
  // viewport's: at height 960, y 330 becomes 630.
  return {p.x, static_cast<float>(S().outH) - p.y};
}

Vector2 ScreenToWorldMain(Vector2 screen) {
  if (Camera* cam = Camera::main()) return cam->ScreenToWorldPoint(screen).xy();
  View v = MakeView(nullptr);
  float top = static_cast<float>(S().outH) - screen.y;
  // Undoes WorldToPixel: with the numbers above, screen (345, 630) has top 330 and gives back (1,
  // 2).
  return {v.cam.x + (screen.x - v.cx) / v.ppu, v.cam.y + (v.cy - top) / v.ppu};
}

}  // namespace detail

namespace {
Ref<Camera>& NamedMain() {
  static Ref<Camera> camera;
  return camera;
}
}  // namespace

void Camera::SetMain(Camera* camera) { NamedMain() = Ref<Camera>(camera); }

Camera* Camera::main() {
  Runtime* rt = Runtime::Current();
  if (!rt) return nullptr;
  // A named camera that is unusable just now is passed over but not forgotten, so it takes over
  // again once enabled and active.
  if (Camera* named = NamedMain().get()) {
    if (named->enabled && !named->IsDestroyPending() && named->gameObject().activeInHierarchy()) return named;
  }
  Camera* fallback = nullptr;
  for (Scene* scene : rt->loadedScenes()) {
    if (!scene) continue;
    for (auto& obj : scene->objects()) {
      bool named = obj->name == "Main Camera";
      // Once a fallback is found only objects called "Main Camera" are still looked at; one in a
      // later scene therefore beats an ordinary camera in an earlier one.
      if (!named && fallback) continue;
      if (obj->IsDestroyPending() || !obj->activeInHierarchy()) continue;
      for (auto& comp : obj->components()) {
        auto* cam = dynamic_cast<Camera*>(comp.get());
        if (!cam || !cam->enabled || cam->IsDestroyPending()) continue;
        if (named) return cam;
        // Remembered without returning, because a "Main Camera" may still follow.
        fallback = cam;
        break;
      }
    }
  }
  return fallback;
}

// Works from this camera's own view, whether or not it is the main one, and puts the point at z 0.
Vector3 Camera::ScreenToWorldPoint(Vector2 screen) const {
  detail::View v = detail::MakeView(this);
  float top = static_cast<float>(detail::S().outH) - screen.y;
  return {v.cam.x + (screen.x - v.cx) / v.ppu, v.cam.y + (v.cy - top) / v.ppu, 0.f};
}

Vector2 Camera::WorldToScreenPoint(Vector3 world) const {
  detail::View v = detail::MakeView(this);
  Vector2 p = detail::WorldToPixel(v, world.xy());
  return {p.x, static_cast<float>(detail::S().outH) - p.y};
}

float Camera::aspect() const { return detail::kViewAspect; }

}  // namespace engine
