/*
 * Builds a grid of test buttons when the menu starts and routes each press to the service behind
 * it. GenerateButtons clones the template once per entry and gives each clone its index; a press
 * hands that index to ButtonMenu, which turns it into a BaseMenu and calls ADManager, UAndroid or
 * MyGoogle. The index ties the enum, the names in ToString and the labels in strMenu together, so
 * all three must keep the same order, with kCount as their length.
 */
#include "base/u_menu.h"

#include <charconv>

#include "base/ad_manager.h"
#include "base/my_google.h"
#include "base/u_android.h"
#include "base/usettings.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/scene.h"

using engine::Debug;

namespace {

const char* const kToastText =
    "Toast message align test. Toast message align test. Toast message align test. Toast message align test. Toast "
    "message align test. ";

// A float as the shortest text that reads back the same (720 -> "720").
std::string Number(float value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::to_string(value);
}

}  // namespace

const char* UMenu::ToString(BaseMenu entry) {
  static const char* const names[kCount] = {"interstitial", "rewardVideo",      "toast",       "dialog",
                                            "notice",       "update_promotion", "leaderboard", "achievement",
                                            "share_text",   "share_image",      "alarm",       "alarm_cancel",
                                            "exit"};
  const int i = static_cast<int>(entry);
  return i >= 0 && i < kCount ? names[i] : "";
}

void UMenu::GenerateButtons() {
  const float w = canvasWidth;
  Debug::Log("Canvas width : " + Number(w));
  // Two columns that fill the width.
  cellSize = {w * 0.46f, w * 0.15f};
  // At a width of 720 a cell is 331.2 by 108 and the gap 14.4. Two cells and the gap take 94 per
  // cent of the width, leaving 3 per cent on each side.
  spacing = {w * 0.02f, w * 0.02f};
  if (!parentContent || !pfButton) return;

  // A scale of zero or less would spoil the divisions below, so 100 is used instead.
  const float unit = canvasUnitsPerWorldUnit > 0.f ? canvasUnitsPerWorldUnit : 100.f;
  const engine::Vector2 cell{cellSize.x / unit, cellSize.y / unit};
  const engine::Vector2 gap{spacing.x / unit, spacing.y / unit};
  const int columns = 2;
  const float gridWidth = columns * cell.x + (columns - 1) * gap.x;
  const engine::Vector3 origin = parentContent->position();  // the grid's top centre
  engine::Scene& scene = gameObject().scene();
  for (int i = 0; i < kCount; ++i) {
    const int row = i / columns, column = i % columns;
    // Positions are cell centres, hence the half cells. For width 720 at 100 units, the columns
    // lie 1.728 left and right of the origin, and the rows start 0.54 below it and step down by
    // 1.224.
    const engine::Vector3 at{origin.x - gridWidth / 2.f + cell.x / 2.f + column * (cell.x + gap.x),
                             origin.y - cell.y / 2.f - row * (cell.y + gap.y), 0.f};
    engine::GameObject& go = scene.Instantiate(pfButton, at, 0.f, parentContent, "Button" + std::to_string(i));
    if (auto* image = go.GetComponent<engine::Image>()) image->size = cell;
    if (auto* button = go.GetComponent<engine::Button>()) {
      button->size = cell;
      // The index is captured by value, as the loop variable is gone by the time of a press; the
      // menu is captured by pointer and must outlive its buttons.
      button->onClick = [this, i] { ButtonMenu(i); };
    }
    for (engine::Transform* child : go.transform().children())
      if (auto* label = child->gameObject().GetComponent<engine::TextLabel>()) label->text = strMenu[i];
    // Called last, when size, action and label are in place.
    if (onButtonMade) onButtonMade(go, i);
  }
}

void UMenu::MoveToMarket() { engine::Application::OpenURL(std::string(USettings::URL_MARKET_WEB)); }

void UMenu::ButtonMenu(int _idx) {
  if (_idx < 0 || _idx >= kCount) {
    Debug::Log("ButtonMenu : " + std::to_string(_idx));
    return;
  }
  const auto entry = static_cast<BaseMenu>(_idx);
  Debug::Log(std::string("ButtonMenu : ") + ToString(entry));
  const std::string product(USettings::PRODUCT_NAME), message(USettings::ALARM_MESSAGE1);
  switch (entry) {
    case BaseMenu::interstitial:
      ADManager::Instance().Show();
      break;
    case BaseMenu::rewardVideo:
      ADManager::Instance().ShowVideo();
      break;
    case BaseMenu::toast:
      UAndroid::Instance().ShowToastShort(kToastText);
      break;
    case BaseMenu::dialog:
      UAndroid::Instance().ShowDialog("알림", "새로운 버전이 출시되었습니다. 지금 업데이트 하시겠습니까?", "업데이트",
                                      "나중에", [this] { MoveToMarket(); }, {});
      break;
    case BaseMenu::notice:
      UAndroid::Instance().ShowNotice("알림", "단순 알림을 위한 함수 호출입니다..", "확인", {});
      break;
    case BaseMenu::update_promotion:
      UAndroid::Instance().ShowPromotion();
      break;
    case BaseMenu::leaderboard:
      MyGoogle::Instance().OpenLeaderBoard(std::string(USettings::GOOGLE_LEADERBOARD1));
      break;
    case BaseMenu::achievement:
      MyGoogle::Instance().ShowAchievements();
      break;
    case BaseMenu::share_text:
      UAndroid::Instance().ShareText(product, message);
      break;
    case BaseMenu::share_image:
      UAndroid::Instance().ShareScreenShotWithPermission(product, message);
      break;
    case BaseMenu::alarm:
      // The test variant, not the daily reminder, so the result can be seen after a minute.
      UAndroid::Instance().SetAlarmRepeatTest(product, message);
      break;
    case BaseMenu::alarm_cancel:
      UAndroid::Instance().CancelAlarm();
      break;
    case BaseMenu::exit:
      ADManager::Instance().ShowExit();
      break;
  }
}
