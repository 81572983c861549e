/*
 * Assembles scene objects in code: the small builders create an object under an optional parent,
 * add its components and return a reference the caller can adjust further. MakeDialog combines
 * them into a popup, stacking dim, panel, title and buttons by sorting order, and activates the
 * root only as its last step. FitTo attaches a FitWidth, which from then on controls the label's
 * font size.
 */
#include "scenes/scene_kit.h"

#include <algorithm>

#include "engine/resources.h"
#include "game/effect/screen_effects.h"

using namespace engine;

namespace kit {

const engine::Sprite* Sprite(const std::string& name) { return Resources::LoadSprite("Sprites/" + name); }

GameObject& MakeSprite(Scene& scene, const std::string& name, const std::string& sprite, Vector3 position, int order,
                       Transform* parent) {
  GameObject& go = scene.CreateObject(name, parent);
  go.transform().SetPosition(position);
  auto& sr = go.AddComponent<SpriteRenderer>();
  sr.sprite = Sprite(sprite);
  sr.sortingOrder = order;
  return go;
}

TextLabel& MakeLabel(Scene& scene, const std::string& name, const std::string& text, Vector3 position, float size,
                     int order, Transform* parent, Color color) {
  GameObject& go = scene.CreateObject(name, parent);
  go.transform().SetPosition(position);
  auto& label = go.AddComponent<TextLabel>();
  label.text = text;
  label.fontSize = size;
  label.sortingOrder = order;
  label.color = color;
  label.bold = true;
  label.outlineColor = Color::Hex(0x12324a, 0.85f);
  // The outline scales with the font: size 0.5 gives 0.03. FitWidth uses the same ratio.
  label.outlineWidth = size * 0.06f;
  return label;
}

Button& MakeButton(Scene& scene, const std::string& name, const std::string& sprite, Vector3 position, int order,
                   std::function<void()> onClick, Transform* parent, const std::string& label, float labelSize) {
  GameObject& go = MakeSprite(scene, name, sprite, position, order, parent);
  auto& button = go.AddComponent<Button>();
  button.onClick = std::move(onClick);
  button.operation = name;  // the scene renames it where the operation differs
  // Press feedback; it takes the button's size when it wakes, after the
  // scene has scaled it.
  auto& touch = go.AddComponent<BtnTouch>();
  // These handlers refer to the BtnTouch itself, so it must live as long as the button can receive
  // pointer events.
  button.onPointerDown = [&touch] { touch.OnTouchDown(); };
  button.onPointerUp = [&touch] { touch.OnTouchUp(); };
  button.onPointerExit = [&touch] { touch.OnTouchExit(); };
  if (!label.empty()) MakeLabel(scene, name + "Label", label, position, labelSize, order + 1, &go.transform());
  return button;
}

void FitWidth::LateUpdate() {
  auto* label = gameObject().GetComponent<TextLabel>();
  if (!label) return;
  // The font's digits and capitals take about half the line height.
  constexpr float kAdvance = 0.5f;
  size_t glyphs = 0;
  // UTF-8 continuation bytes (10xxxxxx) are skipped, so a two-byte letter counts as one glyph.
  for (unsigned char c : label->text) glyphs += (c & 0xC0) != 0x80;
  // Width 3 with 12 glyphs gives 3 / (0.5 * 12) = 0.5; with 4 glyphs it gives 1.5, which the min
  // below caps at size. Empty text keeps size and avoids dividing by zero.
  const float fit = glyphs ? width / (kAdvance * static_cast<float>(glyphs)) : size;
  const float font = std::min(size, fit);
  if (label->fontSize != font) {
    label->fontSize = font;
    label->outlineWidth = font * 0.06f;
  }
}

// Set the font size before calling this: the current value becomes the upper limit, and later
// direct changes to it are overwritten.
TextLabel& FitTo(TextLabel& label, float width) {
  auto& fit = label.gameObject().AddComponent<FitWidth>();
  fit.size = label.fontSize;
  fit.width = width;
  return label;
}

GameObject& MakeDim(Scene& scene, Transform* parent, int order, float alpha) {
  GameObject& go = scene.CreateObject("Dim", parent);
  go.transform().SetPosition({0.f, 0.f, 0.f});
  auto& img = go.AddComponent<Image>();
  img.size = {7.2f, 12.8f};
  img.color = Color(0.02f, 0.08f, 0.14f, alpha);
  img.sortingOrder = order;
  auto& blocker = go.AddComponent<Button>();
  blocker.sortingOrder = order;
  return go;
}

// Compares the current operation, so a renamed button is found only by its new name. The first
// match wins; the result is null if there is none.
engine::Button* DialogView::Find(const std::string& operation) const {
  for (Button* b : buttons)
    if (b->operation == operation) return b;
  return nullptr;
}

GameObject& MakePopupRoot(Scene& scene, const std::string& name, Transform* parent) {
  GameObject& root = scene.CreateObject(name, parent);
  root.SetActive(false);
  return root;
}

// The dialog description is taken by value because its handlers are moved out. Without a title,
// view.title is not assigned here.
DialogView MakeDialog(Scene& scene, GameObject& root, Dialog d) {
  DialogView view;
  Transform* t = &root.transform();
  root.SetActive(false);  // opened once its popup is set up, so its entry sees it whole
  if (d.dim > 0.f) MakeDim(scene, t, d.order, d.dim).GetComponent<Image>()->size = d.dimSize;
  if (!d.panel.empty())
    MakeSprite(scene, "Panel", d.panel, d.panelAt, d.order + 1, t).transform().SetLocalScale(d.panelScale);
  if (d.titleSize > 0.f) view.title = &MakeLabel(scene, "Title", d.title, d.titleAt, d.titleSize, d.order + 2, t);
  // With d.order 10 and b.order 2, the button sorts at 12 and its label at 13.
  for (DialogButton& b : d.buttons) {
    Button& button = MakeButton(scene, b.operation, b.sprite, b.at, d.order + b.order, std::move(b.press), t, b.label,
                                b.labelSize);
    // The label is already a child of the button, so this scales both.
    button.transform().SetLocalScale(b.scale);
    view.buttons.push_back(&button);
  }
  auto& popup = root.AddComponent<Popup>();
  popup.name = std::move(d.name);
  popup.holdsTime = d.holdsTime;
  popup.advance = std::move(d.advance);
  popup.onBack = std::move(d.onBack);
  popup.onOpen = std::move(d.onOpen);
  view.root = &root;
  view.popup = &popup;
  if (d.startOpen) root.SetActive(true);
  return view;
}

}  // namespace kit
