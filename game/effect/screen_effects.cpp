#include "game/effect/screen_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/random.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "game/sound/sound_manager.h"

using namespace engine;

void CameraShake::Awake() { originalPos = transform().localPosition(); }

void CameraShake::StartShake(float time) {
  shake = time;
  Shake();
  CancelInvoke(&CameraShake::Shake);
  InvokeRepeating(&CameraShake::Shake, 0.01f, 0.01f);
}

void CameraShake::Shake() {
  if (shake > 0.f) {
    transform().SetLocalPosition(originalPos + Random::insideUnitSphere() * shakeAmount);
    // Called every 0.01 s but at most once a frame: spend the longer of the
    // two, so the shake lasts its budget in game time at any frame rate.
    shake -= std::max(Time::deltaTime, 0.01f) * decreaseFactor;
    return;
  }
  shake = 0.f;
  transform().SetLocalPosition(originalPos);
  CancelInvoke(&CameraShake::Shake);
}

void FadeInOut::OnEnable() {
  SoundManager::Instance().PlayEffect(enumSound::HURRY);
  FadeIn();
}

void FadeInOut::OnDisable() {
  // A hidden cover stops blinking; the next showing starts a fresh blink.
  if (objBlind) Tween::Cancel(*objBlind);
}

void FadeInOut::FadeIn() {
  if (objBlind) Tween::Alpha(*objBlind, 0.f, 1.f).OnComplete(this, &FadeInOut::FadeOut);
}

void FadeInOut::FadeOut() {
  if (objBlind) Tween::Alpha(*objBlind, 1.f, 1.f).OnComplete(this, &FadeInOut::FadeIn);
}

void ElasticZoom::OnEnable() {
  scaleTarget = {scale, scale, 1.f};
  Tween::Scale(gameObject(), scaleTarget, time).SetEase(Ease::OutElastic);
}

void BtnTouch::Awake() {
  Vector3 s = transform().localScale();
  scaleOrigin = s;
  scaleZoom = {s.x * 0.9f, s.y * 0.9f, s.z};
}

void BtnTouch::OnTouchDown() {
  Vector3 s = transform().localScale();
  transform().SetLocalScale({scaleZoom.x, scaleZoom.y, s.z});
}

void BtnTouch::OnTouchUp() {
  Vector3 s = transform().localScale();
  transform().SetLocalScale({scaleOrigin.x, scaleOrigin.y, s.z});
}

void BtnTouch::OnTouchExit() { OnTouchUp(); }

void BgScroll::Awake() {
  if (Instance && Instance.get() != this) {
    // Gone at once: not drawn, not stepped, removed at the end of the frame.
    gameObject().SetActive(false);
    Destroy(gameObject());
    return;
  }
  Instance = engine::Ref<BgScroll>(this);
  DontDestroyOnLoad(transform().root()->gameObject());
  if (!srTexture) srTexture = gameObject().GetComponent<SpriteRenderer>();
}

void BgScroll::Update() {
  Target_Offset += Time::deltaTime * ScrollSpeed;
  // The picture repeats, so the fraction shows the same and stays precise.
  if (srTexture) srTexture->textureOffset = {0.f, Target_Offset - std::floor(Target_Offset)};
}

void BgScroll::SpeedUp() { ScrollSpeed = std::min(ScrollSpeed + SPEED_STEP, SPEED_MAX); }

void BgScroll::SpeedDown() { ScrollSpeed = std::max(ScrollSpeed - SPEED_STEP, SPEED_STEP); }
