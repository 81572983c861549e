// The recipes of the game's sound effects, in the order of the game's effect
// list (the index the sound player uses). Each renders raw float audio;
// levels, fades and DC are settled later by the mastering in clips.cpp.
#pragma once

#include <span>
#include <string_view>

#include "tools/sfx/dsp.h"

namespace sfx {

// What a sound is for, which sets how loud it is mastered (clips.h).
enum class SoundKind { Action, Interface, Voice, Jingle };

struct EffectRecipe {
  std::string_view name;
  Buffer (*render)(Rng& rng);
  SoundKind kind;
  double trimDb = 0.0;  // against the kind's target: the alarm sits under the other signals
};

std::span<const EffectRecipe> EffectRecipes();

}  // namespace sfx
