/*
 * Stretches a two-point line renderer between two given ends as one dotted segment, hidden until
 * the first draw; without a LineRenderer the calls do nothing.
 */
#include "game/aim/dot_liner.h"

using namespace engine;

void DotLiner::Awake() {
  line = gameObject().GetComponent<LineRenderer>();
  if (line) {
    line->points.assign(2, Vector3{});
    line->visible = false;
  }
}

void DotLiner::StartDraw(Vector2 start, Vector2 end) {
  posStart = start;
  posEnd = end;
  DrawLine();
}

void DotLiner::DrawLine() {
  if (!line) return;
  line->visible = true;
  line->points = {Vector3{posStart.x, posStart.y, 0.f}, Vector3{posEnd.x, posEnd.y, 0.f}};
  // The dot texture repeats once per world unit of length.
  line->textureScale = {Vector2::Distance(posStart, posEnd), 1.f};
  line->sortingOrder = 3;
  line->repeat = true;
}

void DotLiner::StopDraw() {
  // The stored ends remain, so DrawLine alone brings the same segment back.
  if (line) line->visible = false;
}
