/*
 * Tells whether the first touch, or the mouse when nothing touches, lies over an interactable
 * button in a loaded scene; without a main camera the answer is no.
 */
#include "engine/input.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace engine {

bool Input::IsPointerOverButton() {
  Camera* cam = Camera::main();
  if (!cam) return false;
  Vector2 screen = touchCount() > 0 ? GetTouch(0).position : mousePosition();
  Vector2 world = cam->ScreenToWorldPoint(screen).xy();
  for (Scene* s : Runtime::Get().loadedScenes())
    for (Button* b : s->FindObjectsOfType<Button>())
      if (b->interactable && b->Contains(world)) return true;
  return false;
}

}  // namespace engine
