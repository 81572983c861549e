// The physics layers of the game's objects and the layer masks of the aim
// guide's casts.
#pragma once

struct Layers {
  static constexpr int BOARD = 0;      // bubbles, placed and flying
  static constexpr int DEAD_ZONE = 2;  // the trigger below the loss line
  static constexpr int FRAME = 8;      // walls and roof

  // Masks have bit n set for layer n.
  // Everything a flying bubble can touch: the guide's first cast.
  static constexpr int MASK_SHOT = (1 << BOARD) | (1 << FRAME);
  // The frame behind the board: the guide's second ray.
  static constexpr int MASK_FRAME = 1 << FRAME;
};

static_assert(Layers::MASK_SHOT == 257 && Layers::MASK_FRAME == 256);
