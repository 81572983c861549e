// What the desktop draws for the device over every scene: toasts (queued,
// one at a time, at the bottom or the top) and cards (dialogs, promotions,
// house advertisements), modal, one at a time, closed by their own buttons
// (and the back key, where a card names the button it presses); each card is
// a popup of the engine's stack (engine/popup.h). Texts from outside (a
// remote title, button labels) are clipped and their lines capped, so any
// length stays within the card. The overlay lives in the persistent scene
// and follows the main camera; it keeps its own time (unscaled), so a paused
// game still shows and answers it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/object.h"

namespace engine {
class Button;
class Image;
class TextLabel;
}  // namespace engine

class DeviceOverlay : public engine::Behaviour {
 public:
  // Drawing orders: above every popup of the game.
  static constexpr int kCardOrder = 1000;
  static constexpr int kToastOrder = 1100;
  // How long a toast shows (the device's short duration), its fade included.
  static constexpr float kToastSeconds = 2.0f;
  // The most of a card's texts that is shown: bytes (cut on a character
  // boundary, with "…") and wrapped lines.
  static constexpr size_t kMaxCardTextBytes = 600;
  static constexpr int kTitleLines = 2;
  static constexpr int kMessageLines = 4;             // a card without a picture
  static constexpr int kMessageLinesUnderPicture = 3;
  static constexpr int kButtonLines = 1;

  struct CardButton {
    std::string label;
    std::function<void()> action;  // after the card is gone; may be empty
  };
  struct Card {
    std::string title;
    std::string message;
    std::string picture;  // a sprite resource path, "" for none
    std::string footnote;
    std::vector<CardButton> buttons;  // one or two, side by side
    // The button the back key presses (once it is enabled); -1: the back
    // key does nothing, as under a dialog that only its buttons close.
    int backButton = -1;
    bool ring = false;                // a ring of dots around the picture (CardView::SetRing)
    // The game holds still while it shows, as a phone app does under a
    // full-screen advertisement (its popup holds game time).
    bool pausesGame = false;
    // Called every frame while shown with the seconds since it opened; it
    // may change the card's texts and buttons through the view.
    std::function<void(class CardView& view, float seconds)> tick;
  };

  // Whether a card speaks English: as `gameIsEnglish` says, or without it as
  // the game chooses (any system language but Korean).
  static bool InEnglish(const std::function<bool()>& gameIsEnglish);
  // `text` cut to at most `maxBytes` bytes on a character boundary, with
  // "…" when anything was cut.
  static std::string Clipped(const std::string& text, size_t maxBytes);

  // The overlay of this process, made in the persistent scene on first use.
  static DeviceOverlay& Get();
  static bool Exists();

  void ShowToast(const std::string& text, bool onTop);
  // The toast on screen and the queued ones go.
  void HideToasts();
  // Queued behind the card on screen, if any.
  void ShowCard(Card card);

  // Runs `action` after this many seconds of the overlay's own time.
  void RunAfter(float seconds, std::function<void()> action);

  // What is on screen (tests, benchmarks).
  const std::string* toastText() const;
  bool toastOnTop() const { return toastTop_; }
  size_t queuedToasts() const { return toasts_.size(); }
  const Card* card() const { return shown_ ? &cards_.front() : nullptr; }
  size_t queuedCards() const { return cards_.empty() ? 0 : cards_.size() - (shown_ ? 1 : 0); }
  // The card's panel and its texts as drawn: title, message, footnote, then
  // the button labels (tests).
  const engine::Image* cardPanel() const { return shown_ ? cardPanel_ : nullptr; }
  std::vector<const engine::TextLabel*> cardLabels() const;
  // Presses the card's button i as the player would (tests and the menu's demo).
  void PressCardButton(size_t i);
  // The world position of the card's button i (input scripts).
  bool CardButtonPosition(size_t i, float* x, float* y) const;

 protected:
  void Awake() override;
  void LateUpdate() override;

 private:
  friend class CardView;
  void BuildToast();
  void BuildCard();
  void CloseCard(size_t pressed);
  void FollowCamera();
  void FitCardMessage();

  struct Pending {
    std::string text;
    bool onTop;
  };
  std::deque<Pending> toasts_;
  bool toastShown_ = false;
  bool toastTop_ = false;
  std::string toastText_;
  float toastAge_ = 0.f;
  engine::GameObject* toastRoot_ = nullptr;
  engine::Image* toastBack_ = nullptr;
  engine::TextLabel* toastLabel_ = nullptr;

  struct Later {
    float due;
    std::function<void()> action;
  };
  std::vector<Later> later_;
  float clock_ = 0.f;

  std::deque<Card> cards_;
  bool shown_ = false;
  float cardAge_ = 0.f;
  engine::GameObject* cardRoot_ = nullptr;
  engine::Image* cardPanel_ = nullptr;
  float cardMessageY_ = 0.f;  // where the message sits under a one-line title
  engine::TextLabel* cardTitle_ = nullptr;
  engine::TextLabel* cardMessage_ = nullptr;
  engine::TextLabel* cardFootnote_ = nullptr;
  std::vector<engine::Button*> cardButtons_;
  std::vector<engine::TextLabel*> cardButtonLabels_;
  std::vector<engine::Image*> cardRing_;

  inline static engine::Ref<DeviceOverlay> live_;
};

// The card on screen, as its tick sees it.
class CardView {
 public:
  explicit CardView(DeviceOverlay& overlay) : overlay_(overlay) {}
  void SetMessage(const std::string& text);
  void SetButtonLabel(size_t i, const std::string& label);
  void SetButtonEnabled(size_t i, bool enabled);
  // A ring of dots around the picture, lit up to `fraction` (0 to 1).
  void SetRing(float fraction);

 private:
  DeviceOverlay& overlay_;
};
