/*
 * Takes one bubble through its life: it gets a cell and a picture, is shot, sticks to the board,
 * and is popped or dropped. Fire raises ballInPlay, which lets FixedUpdate hold the speed and
 * OnCollisionEnter2D react. Touching a placed bubble or the roof clears the flag, and the nearest
 * candidate cell becomes the bubble's own through PlaceAt, which then calls the level.
 * SetRemovedPop and SetRemoved both check mbRemoved first, so a crab is freed once. The bump and
 * the shake share originalPos, the spot they bring the bubble back to.
 */
#include "game/bubble/tile.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "game/sound/sound_manager.h"

using namespace engine;

void Tile::Awake() {
  rb = gameObject().GetComponent<Rigidbody2D>();
  ballInPlay = false;
}

CircleCollider2D* Tile::Collider() const { return gameObject().GetComponent<CircleCollider2D>(); }

// The sprite is looked up with the full kind, before ApplyKind reduces a fish kind to its colour.
// Without a level the sprite stays null and ApplyKind clears the picture.
void Tile::SetProperties(int c, int r, enumType kind, bool shift) {
  const Sprite* sprite = nullptr;
  if (BubbleLevel* l = level.get()) sprite = l->GetSpriteByType(kind);
  col = c;
  row = r;
  mbShift = shift;
  ApplyKind(kind, sprite);
}

void Tile::SetProperties(int c, int r, enumType kind, bool shift, const Sprite* sprite) {
  col = c;
  row = r;
  mbShift = shift;
  ApplyKind(kind, sprite);
}

// Setting mbSnapped lets a shot stick to this bubble. The other two overloads clear the flag
// through ApplyKind, so calling one of them afterwards makes the bubble unplaced again.
void Tile::SetProperties(int c, int r, bool shift) {
  col = c;
  row = r;
  mbShift = shift;
  mbSnapped = true;
}

void Tile::ApplyKind(enumType kind, const Sprite* sprite) {
  type = kind;
  mbRemoved = false;
  mbSnapped = false;
  mbProcessed = false;
  if (srColor) srColor->sprite = sprite;
  if (kind < 20) {
    mbFish = false;
    if (objBaby) objBaby->SetActive(false);
  } else {
    mbFish = true;
    if (objBaby) objBaby->SetActive(true);
    // Kind 23 is stored as 13 with mbFish set, so type alone compares equal to a plain bubble of
    // that colour.
    type = static_cast<enumType>(kind - 10);
  }
}

// ---- flight -----------------------------------------------------------------

void Tile::Fire(Vector2 dir) {
  SoundManager::Instance().PlayEffect(enumSound::BUBBLE_SHOOT);
  Debug::Log("Fire : " + ToString(dir));
  ballInPlay = true;
  if (rb) rb->SetBodyType(RigidbodyType2D::Dynamic);
  transform().SetParent(nullptr, true);
  if (auto* c = Collider()) c->SetEnabled(true);
  // A dir that is not of length 1 changes the speed only until the next FixedUpdate, which
  // rescales it.
  if (rb) rb->SetVelocity(dir * G::BUBBLE_SPEED);
}

void Tile::FixedUpdate() {
  if (!ballInPlay || !rb) return;
  // Constant speed: a bounce or a graze may have taken some of it.
  Vector2 v = rb->velocity();
  // Near zero there is no direction left to keep, and normalising would divide by almost nothing.
  rb->SetVelocity(v.magnitude() > 0.00001f ? v.normalized() * G::BUBBLE_SPEED : Vector2::zero());
}

void Tile::OnCollisionEnter2D(const Collision2D& collision) {
  GameObject* other = collision.gameObject;
  // Snapping clears ballInPlay, so a second contact cannot move the bubble to another cell.
  if (!other || !ballInPlay) return;
  if (other->CompareTag("Bubble")) {
    transform().SetParent(other->transform().parent(), true);
    Tile* hit = other->GetComponent<Tile>();
    // Candidates are built from the hit bubble's cell, which counts only once it is placed;
    // touching an unplaced one leaves the shot in play.
    if (hit && hit->mbSnapped) SnapBubble(other->transform().position().xy(), hit->col, hit->row, hit->mbShift);
  } else if (other->CompareTag("Roof")) {
    transform().SetParent(&other->transform(), true);
    SnapToRoof(other->transform().position().xy());
  }
}

// An unshifted row has columns 0 to 7; a shifted one has 0 to 6, set half an interval to the
// right. So the diagonals of a shifted column c are c and c + 1, those of an unshifted one c - 1
// and c. Hitting shifted row 1, column 3 offers columns 2 and 4 beside it, and columns 3 and 4 in
// rows 0 and 2. Rows count downward while y grows upward, hence row - 1 goes with + IY.
std::vector<SNAP_INFO> Tile::SnapCandidates(Vector2 pos, int col, int row, bool shift) {
  const float I = G::INTERVAL, IY = G::INTERVAL_Y, x = pos.x, y = pos.y;
  const Vector2 L{x - I, y}, R{x + I, y}, UL{x - I / 2, y + IY}, UR{x + I / 2, y + IY}, DL{x - I / 2, y - IY},
      DR{x + I / 2, y - IY};
  if (shift) {
    if (col == 0)
      return {{R, 1, row, true}, {UL, 0, row - 1, false}, {UR, 1, row - 1, false}, {DL, 0, row + 1, false},
              {DR, 1, row + 1, false}};
    if (col == 6)
      return {{L, 5, row, true}, {UL, 6, row - 1, false}, {UR, 7, row - 1, false}, {DL, 6, row + 1, false},
              {DR, 7, row + 1, false}};
    return {{L, col - 1, row, true},     {R, col + 1, row, true},      {UL, col, row - 1, false},
            {UR, col + 1, row - 1, false}, {DL, col, row + 1, false}, {DR, col + 1, row + 1, false}};
  }
  // An unshifted edge column lies against the wall, so it loses both diagonals on that side as
  // well and keeps three cells.
  if (col == 0) return {{R, 1, row, false}, {UR, 0, row - 1, true}, {DR, 0, row + 1, true}};
  if (col == 7) return {{L, 6, row, false}, {UL, 6, row - 1, true}, {DL, 6, row + 1, true}};
  return {{L, col - 1, row, false},    {R, col + 1, row, false},   {UL, col - 1, row - 1, true},
          {UR, col, row - 1, true},    {DL, col - 1, row + 1, true}, {DR, col, row + 1, true}};
}

std::vector<SNAP_INFO> Tile::RoofCandidates(Vector2 pos) {
  std::vector<SNAP_INFO> out;
  for (int i = 0; i < G::COUNT_COL; ++i)
    out.emplace_back(Vector2{G::START_POS_X + G::INTERVAL * static_cast<float>(i), pos.y - G::DIST_FROM_ROOF}, i, 0,
                     false);
  return out;
}

// The result points into candidates, so that vector must outlive it. With no cell in reach the
// result is null and distance reads 2.0.
const SNAP_INFO* Tile::Nearest(const std::vector<SNAP_INFO>& candidates, Vector2 from, float* distance) {
  float best = 2.0f;
  const SNAP_INFO* chosen = nullptr;
  for (const SNAP_INFO& c : candidates) {
    float d = Vector2::Distance(from, c.pos);
    if (d < best) {
      best = d;
      chosen = &c;
    }
  }
  if (distance) *distance = best;
  return chosen;
}

void Tile::PlaceAt(const SNAP_INFO& cell) {
  transform().SetPosition({cell.pos.x, cell.pos.y, 0.f});
  mbShift = cell.shift;
  mbSnapped = true;
  col = cell.col;
  row = cell.row;
  // Called last, so the level finds the bubble with its final cell and mbSnapped already set.
  if (BubbleLevel* l = level.get()) l->RemoveProcess(gameObject());
}

void Tile::SnapBubble(Vector2 pos, int c, int r, bool shift) {
  if (rb) rb->SetBodyType(RigidbodyType2D::Static);
  ballInPlay = false;
  // pos is the centre of the bubble that was hit; the shot's own position then decides which cell
  // around it is nearest.
  std::vector<SNAP_INFO> candidates = SnapCandidates(pos, c, r, shift);
  float best = 0.f;
  const SNAP_INFO* cell = Nearest(candidates, transform().position().xy(), &best);
  Debug::Log("Distance : " + ToString(best));
  SoundManager::Instance().PlayEffect(enumSound::BUBBLE_STICK);
  if (!cell) cell = &candidates.front();  // nothing within 2.0: cannot happen for a touching shot
  PlaceAt(*cell);
}

// Only the height of pos matters, since RoofCandidates takes each x from the column number.
void Tile::SnapToRoof(Vector2 pos) {
  if (rb) rb->SetBodyType(RigidbodyType2D::Static);
  ballInPlay = false;
  std::vector<SNAP_INFO> candidates = RoofCandidates(pos);
  float best = 0.f;
  const SNAP_INFO* cell = Nearest(candidates, transform().position().xy(), &best);
  Debug::Log("Distance : " + ToString(best));
  if (!cell) cell = &candidates.front();
  PlaceAt(*cell);
}

// ---- pop, drop, bump, shake ----------------------------------------------------

void Tile::FreeCrab() {
  // mbFish stays set afterwards, so a second call would count the crab twice; the callers'
  // mbRemoved check prevents that.
  if (!mbFish) return;
  if (BubbleLevel* l = level.get()) l->AddFreeFishCount();
  if (objBaby) objBaby->SetActive(false);
  if (pfCrab) gameObject().scene().Instantiate(pfCrab, transform().position(), 0.f, nullptr, "FreeCrab");
}

void Tile::SetRemovedPop() {
  if (mbRemoved) return;
  mbRemoved = true;
  FreeCrab();
  if (pfExplosion) gameObject().scene().Instantiate(pfExplosion, transform().position(), 0.f, nullptr, "Explosion");
  Destroy(gameObject());
}

void Tile::SetRemoved() {
  if (mbRemoved) return;
  mbRemoved = true;
  FreeCrab();
  DelayRemove();
}

void Tile::DelayRemove() {
  if (rb) rb->SetBodyType(RigidbodyType2D::Dynamic);
  // With the collider off, the dropped bubble falls past the rest of the board during its last 3
  // seconds.
  if (auto* c = Collider()) c->SetEnabled(false);
  if (rb) {
    float x = Random::Range(-2.f, 3.f);
    float y = Random::Range(3.f, 4.f);
    rb->AddForce({x, y}, ForceMode2D::Impulse);
    rb->SetGravityScale(1.f);
  }
  SoundManager::Instance().PlayEffect(enumSound::BUBBLE_POP5);
  Destroy(gameObject(), 3.f);
}

// Jumps 0.3 up and at most 0.2 sideways in 0.1 s; Comback then springs back to the stored position
// in 0.4 s.
void Tile::SetWaveWithForce() {
  originalPos = transform().position();
  Vector3 to{originalPos.x + Random::Range(-0.2f, 0.2f), originalPos.y + 0.3f, 0.f};
  Tween::Move(gameObject(), to, 0.1f).SetEase(Ease::InQuad).OnComplete(this, &Tile::Comback);
}

void Tile::Comback() { Tween::Move(gameObject(), originalPos, 0.4f).SetEase(Ease::OutElastic); }

// With decreaseFactor 1 and frames of 0.02 s, a time of 0.5 is used up in about 25 calls of Shake.
void Tile::StartShake(float time) {
  originalPos = transform().position();
  shake = time;
  InvokeRepeating(&Tile::Shake, 0.f, 0.01f);
}

void Tile::Shake() {
  if (shake > 0.f) {
    transform().SetPosition(originalPos + Random::insideUnitSphere() * shakeAmount);
    // Called every 0.01 s but at most once a frame: spend the longer of the
    // two, so the shake lasts its budget in game time at any frame rate.
    shake -= std::max(Time::deltaTime, 0.01f) * decreaseFactor;
  } else {
    // The first call that finds the time used up undoes the last random offset, then ends the
    // repetition.
    shake = 0.f;
    transform().SetPosition(originalPos);
    CancelInvoke(&Tile::Shake);
  }
}
