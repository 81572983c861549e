// The service test menu: one button per service operation in a two-column
// grid, each calling its operation, so that advertisements, toasts, dialogs,
// promotions, leaderboards, sharing and reminders can be tried on a device.
// The play flow never opens it; it has a scene of its own ("Menu").
#pragma once

#include <array>
#include <functional>
#include <string>

#include "engine/math.h"
#include "engine/object.h"

class UMenu : public engine::Behaviour {
 public:
  enum class BaseMenu {
    interstitial,
    rewardVideo,
    toast,
    dialog,
    notice,
    update_promotion,
    leaderboard,
    achievement,
    share_text,
    share_image,
    alarm,
    alarm_cancel,
    exit,
  };
  static constexpr int kCount = 13;
  static const char* ToString(BaseMenu entry);

  // Set in the scene.
  engine::Transform* parentContent = nullptr;  // the container of the buttons
  float canvasWidth = 0.f;                     // the canvas rectangle's width, canvas units
  float canvasUnitsPerWorldUnit = 100.f;
  // The template of one button: a Button with an Image and a child TextLabel.
  engine::Prefab pfButton;
  // Told of each button made (the scene names it for the state dump).
  std::function<void(engine::GameObject& button, int index)> onButtonMade;

  const std::array<std::string, kCount> strMenu{
      "전면광고",    "보상형광고",  "Toast",     "Dialog",     "Notice", "업데이트 확인 / 프로모션",
      "LeaderBoard", "Achievement", "ShareText", "ShareImage", "Alarm",  "Alarm Cancel",
      "Exit"};

  // The grid, in canvas units.
  engine::Vector2 cellSize{380.f, 140.f};
  engine::Vector2 spacing{8.f, 8.f};

  void GenerateButtons();
  void ButtonMenu(int _idx);

 protected:
  void Start() override { GenerateButtons(); }

 private:
  void MoveToMarket();
};
