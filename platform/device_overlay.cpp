/*
 * Draws toasts and cards over the game as scene objects under one overlay object, and runs delayed
 * actions on its own clock. Toasts and cards wait in separate queues, and one of each shows at a
 * time. A toast leaves its queue when it is shown, but the shown card stays at the front of cards_
 * until CloseCard, because its tick and button actions are read from there. LateUpdate drives it
 * all by unscaled time, so a card that holds the game's time does not stop it. A card's tick
 * changes the card through CardView.
 */
#include "platform/device_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/application.h"
#include "engine/camera.h"
#include "engine/popup.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"

using namespace engine;

namespace {

constexpr Color kPanel = Color(0.96f, 0.98f, 1.0f, 1.f);
constexpr Color kInk = Color(0.11f, 0.31f, 0.43f, 1.f);
constexpr Color kButton = Color(0.13f, 0.55f, 0.78f, 1.f);
// Besides disabled buttons, this colours the unlit ring dots and the footnote.
constexpr Color kButtonOff = Color(0.55f, 0.63f, 0.70f, 1.f);
constexpr Color kToastBack = Color(0.08f, 0.10f, 0.13f, 0.86f);
// Seconds a toast takes to fade in, and again to fade out.
constexpr float kFade = 0.25f;
constexpr int kRingDots = 16;

TextLabel& Label(Scene& scene, const char* name, Transform* parent, Vector3 local, float size, int order, Color color,
                 float maxWidth, int maxLines = 0) {
  GameObject& go = scene.CreateObject(name, parent);
  go.transform().SetLocalPosition(local);
  TextLabel& label = go.AddComponent<TextLabel>();
  label.fontSize = size;
  label.sortingOrder = order;
  label.color = color;
  label.maxWidth = maxWidth;
  label.maxLines = maxLines;
  return label;
}

Image& Box(Scene& scene, const char* name, Transform* parent, Vector3 local, Vector2 size, int order, Color color) {
  GameObject& go = scene.CreateObject(name, parent);
  go.transform().SetLocalPosition(local);
  Image& image = go.AddComponent<Image>();
  image.size = size;
  image.sortingOrder = order;
  image.color = color;
  return image;
}

}  // namespace

// Creates the overlay on first need, in the persistent scene, and remembers it in live_. Callers
// that only want to clear something ask Exists first.
DeviceOverlay& DeviceOverlay::Get() {
  if (DeviceOverlay* live = live_.get()) return *live;
  Scene& persistent = Runtime::Get().persistentScene();
  DeviceOverlay& overlay = persistent.CreateObject("DeviceOverlay").AddComponent<DeviceOverlay>();
  live_ = Ref<DeviceOverlay>(&overlay);
  return overlay;
}

bool DeviceOverlay::Exists() { return static_cast<bool>(live_); }

bool DeviceOverlay::InEnglish(const std::function<bool()>& gameIsEnglish) {
  if (gameIsEnglish) return gameIsEnglish();
  // Without the game's own answer, every system language but Korean counts as English.
  return Application::systemLanguage() != SystemLanguage::Korean;
}

// Cuts UTF-8 text to at most maxBytes and adds an ellipsis, whose own bytes come on top. "가나" with
// maxBytes 4 would be cut inside the second character, so the cut moves back to 3 and the result
// is "가…".
std::string DeviceOverlay::Clipped(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t cut = maxBytes;
  // Back to the start of a character: never into a continuation byte.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

void DeviceOverlay::Awake() { FollowCamera(); }

// Keeps the overlay centred on the main camera, so its children's local positions act as screen
// positions. Without a main camera it stays where it is.
void DeviceOverlay::FollowCamera() {
  if (Camera* cam = Camera::main()) {
    Vector3 at = cam->transform().position();
    transform().SetPosition({at.x, at.y, 0.f});
  }
}

// toastText_ keeps its text after the toast has gone, so the flag decides.
const std::string* DeviceOverlay::toastText() const { return toastShown_ ? &toastText_ : nullptr; }

void DeviceOverlay::ShowToast(const std::string& text, bool onTop) {
  toasts_.push_back({text, onTop});
  if (!toastShown_) BuildToast();
}

void DeviceOverlay::HideToasts() {
  toasts_.clear();
  if (toastRoot_) toastRoot_->SetActive(false);
  toastShown_ = false;
}

void DeviceOverlay::BuildToast() {
  if (toasts_.empty()) return;
  // Moved out before pop_front destroys the element.
  Pending next = std::move(toasts_.front());
  toasts_.pop_front();
  Scene& scene = gameObject().scene();
  // The toast's objects are built once and reused; later toasts only change text, place and age.
  if (!toastRoot_) {
    toastRoot_ = &scene.CreateObject("Toast", &transform());
    toastBack_ =
        &Box(scene, "ToastBack", &toastRoot_->transform(), {0.f, 0.f, 0.f}, {6.2f, 0.9f}, kToastOrder, kToastBack);
    toastLabel_ = &Label(scene, "ToastText", &toastRoot_->transform(), {0.f, 0.f, 0.f}, 0.3f, kToastOrder + 1,
                         Color::white(), 5.8f);
  }
  toastRoot_->SetActive(true);
  toastRoot_->transform().SetLocalPosition({0.f, next.onTop ? 4.9f : -4.9f, 0.f});
  toastLabel_->text = next.text;
  toastText_ = next.text;
  toastTop_ = next.onTop;
  toastShown_ = true;
  toastAge_ = 0.f;
}

void DeviceOverlay::ShowCard(Card card) {
  cards_.push_back(std::move(card));
  if (!shown_) BuildCard();
}

void DeviceOverlay::BuildCard() {
  // The shown_ test matters after a button's action: that action may already have put up a card,
  // and CloseCard calls this once more.
  if (cards_.empty() || shown_) return;
  const Card& card = cards_.front();
  Scene& scene = gameObject().scene();
  cardRoot_ = &scene.CreateObject("Card", &transform());
  Transform* root = &cardRoot_->transform();
  // The dim layer takes every press the card's buttons do not.
  Image& dim =
      Box(scene, "CardDim", root, {0.f, 0.f, 0.f}, {7.2f, 12.8f}, kCardOrder, Color(0.02f, 0.06f, 0.1f, 0.62f));
  Button& blocker = dim.gameObject().AddComponent<Button>();
  blocker.sortingOrder = kCardOrder;
  const bool picture = !card.picture.empty();
  const float panelH = picture ? 6.0f : 3.6f;
  cardPanel_ = &Box(scene, "CardPanel", root, {0.f, 0.2f, 0.f}, {6.0f, panelH}, kCardOrder + 1, kPanel);
  // Heights count down from here. Without a picture the top is 2.0, the title 1.45 and the message
  // 0.55; with one they are 3.2, 2.65 and -0.55, with the picture centred at 1.05.
  const float top = 0.2f + panelH / 2.f;
  cardTitle_ =
      &Label(scene, "CardTitle", root, {0.f, top - 0.55f, 0.f}, 0.42f, kCardOrder + 2, kInk, 5.4f, kTitleLines);
  cardTitle_->text = Clipped(card.title, kMaxCardTextBytes);
  cardTitle_->bold = true;
  float y = top - 1.1f;
  cardRing_.clear();
  if (picture) {
    const Vector3 centre{0.f, y - 1.05f, 0.f};
    if (const Sprite* sprite = Resources::LoadSprite(card.picture)) {
      GameObject& pic = scene.CreateObject("CardPicture", root);
      pic.transform().SetLocalPosition(centre);
      auto& sr = pic.AddComponent<SpriteRenderer>();
      sr.sprite = sprite;
      sr.sortingOrder = kCardOrder + 2;
      // One scale, taken from the longer side, keeps the sprite's proportions.
      const float scale = 1.5f / std::max(sprite->width, sprite->height);
      pic.transform().SetLocalScale({scale, scale, 1.f});
    }
    if (card.ring) {
      for (int i = 0; i < kRingDots; ++i) {
        // Starts at the top and goes clockwise in steps of 22.5 degrees: dot 0 is at the top, 4 at
        // the right, 8 at the bottom. SetRing relies on this order.
        const float a = 3.14159265f / 2.f - 2.f * 3.14159265f * static_cast<float>(i) / kRingDots;
        cardRing_.push_back(&Box(scene, "CardRingDot", root,
                                 {centre.x + 1.0f * std::cos(a), centre.y + 1.0f * std::sin(a), 0.f}, {0.13f, 0.13f},
                                 kCardOrder + 2, kButtonOff));
      }
    }
    y -= 2.3f;
  }
  // The message's resting height, kept because FitCardMessage may move the label and measures from
  // here each time.
  cardMessageY_ = y - 0.35f;
  cardMessage_ = &Label(scene, "CardMessage", root, {0.f, cardMessageY_, 0.f}, 0.3f, kCardOrder + 2, kInk, 5.4f,
                        picture ? kMessageLinesUnderPicture : kMessageLines);
  cardMessage_->text = Clipped(card.message, kMaxCardTextBytes);
  cardFootnote_ = &Label(scene, "CardFootnote", root, {0.f, 0.2f - panelH / 2.f + 1.35f, 0.f}, 0.22f, kCardOrder + 2,
                         kButtonOff, 5.4f, 1);
  cardFootnote_->text = Clipped(card.footnote, kMaxCardTextBytes);
  cardButtons_.clear();
  cardButtonLabels_.clear();
  const size_t n = card.buttons.size();
  const float width = n > 1 ? 2.5f : 2.8f;
  for (size_t i = 0; i < n; ++i) {
    // A lone button is centred. Two sit at -1.4 and 1.4, which with a width of 2.5 leaves a gap of
    // 0.3 between them.
    const float x = n > 1 ? (i == 0 ? -1.4f : 1.4f) : 0.f;
    Image& back =
        Box(scene, "CardButton", root, {x, 0.2f - panelH / 2.f + 0.6f, 0.f}, {width, 0.75f}, kCardOrder + 3, kButton);
    Button& button = back.gameObject().AddComponent<Button>();
    button.sortingOrder = kCardOrder + 3;
    // Holds the index only; PressCardButton checks it against the card on screen.
    button.onClick = [this, i] { PressCardButton(i); };
    button.operation = "CardButton" + std::to_string(i);
    TextLabel& label = Label(scene, "CardButtonText", &back.transform(), {0.f, 0.f, 0.f}, 0.3f, kCardOrder + 4,
                             Color::white(), width - 0.2f, kButtonLines);
    label.text = Clipped(card.buttons[i].label, kMaxCardTextBytes);
    label.bold = true;
    cardButtons_.push_back(&button);
    cardButtonLabels_.push_back(&label);
  }
  shown_ = true;
  cardAge_ = 0.f;
  // On the popup stack, over whatever is open: it holds the game while it
  // shows if it says so; the back key presses the card's back button when it
  // has one and it is enabled (a countdown over), else waits for its own
  // buttons; the autoplay takes its last button (the one that declines or
  // closes).
  auto& popup = cardRoot_->AddComponent<Popup>();
  popup.name = "card";
  popup.holdsTime = card.pausesGame;
  if (card.backButton >= 0) popup.onBack = [this, i = static_cast<size_t>(card.backButton)] { PressCardButton(i); };
  // Must match the operation given to the last button above: two buttons make it "CardButton1".
  popup.advance = n ? "CardButton" + std::to_string(n - 1) : "";
  FollowCamera();
  // A first tick at age 0 lets the card set its labels, ring and disabled buttons before
  // LateUpdate starts counting.
  if (card.tick) {
    CardView view(*this);
    cards_.front().tick(view, 0.f);
  }
}

// Without a picture the message follows the title down when the title
// wraps, or the message is long: its top stays below the title's bottom.
void DeviceOverlay::FitCardMessage() {
  if (!shown_ || !cardTitle_ || !cardMessage_ || !cards_.front().picture.empty()) return;
  const Vector2 title = cardTitle_->MeasuredSize(), message = cardMessage_->MeasuredSize();
  // A size of zero means the text is not laid out yet; a later frame tries again.
  if (title.y <= 0.f || message.y <= 0.f) return;
  const float titleBottom = cardTitle_->transform().localPosition().y - title.y / 2.f;
  // The lower of the two heights wins, so the message never rises above its resting place. A title
  // at 1.45 that is 1.0 high ends at 0.95; a message 0.6 high then goes to 0.95 - 0.12 - 0.3 =
  // 0.53 instead of 0.55.
  const float y = std::min(cardMessageY_, titleBottom - 0.12f - message.y / 2.f);
  cardMessage_->transform().SetLocalPosition({0.f, y, 0.f});
}

// The labels belong to the card on screen, so the pointers must not be kept past its closing.
std::vector<const TextLabel*> DeviceOverlay::cardLabels() const {
  if (!shown_) return {};
  std::vector<const TextLabel*> out{cardTitle_, cardMessage_, cardFootnote_};
  out.insert(out.end(), cardButtonLabels_.begin(), cardButtonLabels_.end());
  return out;
}

void DeviceOverlay::PressCardButton(size_t i) {
  // Clicks and the back key both pass here, so a disabled button cannot be pressed by either.
  if (!shown_ || i >= cardButtons_.size() || !cardButtons_[i]->interactable) return;
  CloseCard(i);
}

// Writes x and y only when it returns true; both must point somewhere.
bool DeviceOverlay::CardButtonPosition(size_t i, float* x, float* y) const {
  if (!shown_ || i >= cardButtons_.size()) return false;
  Vector3 at = cardButtons_[i]->transform().position();
  *x = at.x;
  *y = at.y;
  return true;
}

void DeviceOverlay::CloseCard(size_t pressed) {
  // Taken out before pop_front destroys the card that owns it.
  std::function<void()> action = std::move(cards_.front().buttons[pressed].action);
  cardRoot_->SetActive(false);
  engine::Destroy(*cardRoot_);
  cardRoot_ = nullptr;
  cardPanel_ = nullptr;
  cardButtons_.clear();
  cardButtonLabels_.clear();
  cardRing_.clear();
  cards_.pop_front();
  shown_ = false;
  // Runs after the card has left the queue and shown_ is false, so an action that calls ShowCard
  // gets a card up at once: the next one waiting, else its own.
  if (action) action();
  BuildCard();
}

// Even a delay of 0 waits for the next LateUpdate, and negative delays count as 0.
void DeviceOverlay::RunAfter(float seconds, std::function<void()> action) {
  later_.push_back({clock_ + std::max(seconds, 0.f), std::move(action)});
}

void DeviceOverlay::LateUpdate() {
  FollowCamera();
  const float dt = Time::unscaledDeltaTime;
  clock_ += dt;
  if (!later_.empty()) {
    // Due actions leave later_ before any of them runs, because an action may call RunAfter and
    // change that list. Those due in the same frame run in the order they were added, not by due
    // time.
    std::vector<Later> due;
    for (auto it = later_.begin(); it != later_.end();) {
      if (it->due <= clock_) {
        due.push_back(std::move(*it));
        it = later_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& l : due) l.action();
  }
  if (toastShown_) {
    toastAge_ += dt;
    // The back fits the text once it has been laid out.
    Vector2 measured = toastLabel_->MeasuredSize();
    // A text 3.0 by 0.4 gets a back of 3.6 by 0.8; the width stops at 6.6.
    if (measured.y > 0.f) toastBack_->size = {std::min(6.6f, measured.x + 0.6f), measured.y + 0.4f};
    const float left = kToastSeconds - toastAge_;
    // The nearer end of the toast's life sets the fade: 0.1 seconds after the start, or before the
    // end, alpha is 0.1 / 0.25 = 0.4.
    const float alpha = std::clamp(std::min(toastAge_, left) / kFade, 0.f, 1.f);
    // Scaled by the back's own alpha, so it stays translucent at full strength.
    toastBack_->SetAlpha(kToastBack.a * alpha);
    toastLabel_->SetAlpha(alpha);
    if (left <= 0.f) {
      // Cleared before BuildToast, which sets it again if another toast is waiting.
      toastShown_ = false;
      toastRoot_->SetActive(false);
      BuildToast();
    }
  }
  if (shown_ && cards_.front().tick) {
    // Only cards with a tick are aged; the tick receives the seconds since the card was built.
    cardAge_ += dt;
    CardView view(*this);
    cards_.front().tick(view, cardAge_);
  }
  // Repeated each frame and after the tick, which may have changed the message's length.
  FitCardMessage();
}

void CardView::SetMessage(const std::string& text) {
  if (overlay_.cardMessage_) overlay_.cardMessage_->text = DeviceOverlay::Clipped(text, DeviceOverlay::kMaxCardTextBytes);
}

void CardView::SetButtonLabel(size_t i, const std::string& label) {
  if (i < overlay_.cardButtonLabels_.size())
    overlay_.cardButtonLabels_[i]->text = DeviceOverlay::Clipped(label, DeviceOverlay::kMaxCardTextBytes);
}

void CardView::SetButtonEnabled(size_t i, bool enabled) {
  if (i >= overlay_.cardButtons_.size()) return;
  // PressCardButton reads this flag; the colour below only shows it to the player.
  overlay_.cardButtons_[i]->interactable = enabled;
  if (auto* image = overlay_.cardButtons_[i]->gameObject().GetComponent<Image>())
    image->color = enabled ? kButton : kButtonOff;
}

void CardView::SetRing(float fraction) {
  const auto& ring = overlay_.cardRing_;
  // The small addition makes up for float rounding, so a product of 7.99999 still lights 8 dots. A
  // fraction of 0.5 lights 8 of 16, the right half from the top; a card without a ring has none to
  // light.
  const size_t lit = static_cast<size_t>(std::clamp(fraction, 0.f, 1.f) * static_cast<float>(ring.size()) + 0.0001f);
  for (size_t i = 0; i < ring.size(); ++i) ring[i]->color = i < lit ? kButton : kButtonOff;
}
