// Small behaviours that give the screens their motion.
#pragma once

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/sprite.h"

// A short random jitter of the camera.
class CameraShake : public engine::Behaviour {
 public:
  float shake = 0.f;          // remaining budget
  float shakeAmount = 0.1f;   // jitter radius, world units
  float decreaseFactor = 1.f; // budget spent per second
  engine::Vector3 originalPos{};

  void StartShake(float time);
  void Shake();

 protected:
  void Awake() override;
};

// An endlessly blinking cover that announces itself with the hurry sound.
class FadeInOut : public engine::Behaviour {
 public:
  engine::GameObject* objBlind = nullptr;
  void FadeIn();
  void FadeOut();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// An elastic pop to a target scale whenever the object is shown.
class ElasticZoom : public engine::Behaviour {
 public:
  float scale = 1.f;
  float time = 2.f;
  engine::Vector3 scaleTarget{1.f, 1.f, 1.f};

 protected:
  void OnEnable() override;
};

// A button that shrinks while pressed.
class BtnTouch : public engine::Behaviour {
 public:
  engine::Vector3 scaleOrigin{1.f, 1.f, 1.f};
  engine::Vector3 scaleZoom{0.9f, 0.9f, 1.f};
  void OnTouchDown();
  void OnTouchUp();
  void OnTouchStay() {}
  void OnTouchExit();

 protected:
  void Awake() override;
};

// A background texture that scrolls upward for the whole app: the first one
// survives scene loads, and a copy a later scene brings destroys itself, so
// the scrolling goes on without a jump. The object's sprite repeats.
class BgScroll : public engine::Behaviour {
 public:
  static inline engine::Ref<BgScroll> Instance;
  static constexpr float SPEED_MAX = 5.f;
  static constexpr float SPEED_STEP = 0.05f;  // also the slowest speed
  float ScrollSpeed = 0.05f;   // texture units per second, set in the scene
  float Target_Offset = 0.f;   // the accumulated texture offset
  engine::SpriteRenderer* srTexture = nullptr;  // the scrolled picture (the object's own by default)

  void SpeedUp();
  void SpeedDown();

 protected:
  void Awake() override;
  void Update() override;
};
