// Small behaviours that give the screens their motion.
#pragma once

#include "engine/math.h"
#include "engine/object.h"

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
