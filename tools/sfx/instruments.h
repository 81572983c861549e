// The band: each function renders one note from its onset, release included.
// Velocity is 0..1; every instrument peaks near 1 at full velocity so the
// arrangement balances them with plain gains.
#pragma once

#include "tools/sfx/dsp.h"

namespace sfx {

enum class Instrument {
  Mallet,  // marimba-like: the melodies
  Bell,    // glassy, for arpeggios and sparkles
  Pluck,   // plucked bass
  Pad,     // soft chords
  Lead,    // soft, round sustained line with vibrato
  Brass,   // mellow filtered saws for the fanfare
  Kick,
  Snare,
  Hat,
  Crash,
};

// `seconds` is how long the note is held; `mod` is the vibrato depth in
// semitones for Lead (ignored elsewhere).
Buffer RenderNote(Instrument instrument, double hz, double seconds, float velocity, float mod,
                  Rng& rng);

// A bell partial stack shared with the effects (chimes, sparkles).
Buffer RenderBell(double hz, double tau, float velocity);

}  // namespace sfx
