// The title's practice picker: every map already cleared can be played
// again as a practice run, which stores nothing.
#pragma once

#include <array>

#include "engine/object.h"
#include "engine/popup.h"
#include "engine/render.h"

class PopPractice : public engine::Component {
 public:
  engine::Popup* popup = nullptr;
  static constexpr int kMaps = 100;

  // Set in the scene: one button per map, in map order.
  std::array<engine::Button*, kMaps> btnMaps{};
  engine::TextLabel* txtTitle = nullptr;
  // Shown while no map has been cleared: says how maps come here.
  engine::GameObject* objEmpty = nullptr;

  // Plays `map` (0..99) as a practice run, if it has been cleared.
  void BtnMap(int map);
  void BtnClose();
  // Opens the map editor.
  void BtnEditor();
  // Whether map `map` has been cleared (from the stored map flags).
  static bool Cleared(int map);
  // Each time it opens: its sound, and the cleared maps bright.
  void OnOpen();
};
