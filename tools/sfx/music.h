// The four music tracks, arranged from the score notation and played by the
// instruments. Looping tracks come out exactly a whole number of bars long and
// already wrapped: whatever rings past the loop point (note releases, reverb)
// has been added back onto the beginning, so the last sample runs straight
// into the first.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/sfx/dsp.h"

namespace sfx {

struct MusicTrack {
  Buffer samples;
  bool loops = false;
  int64_t barSamples = 0;  // exact: a step is a whole number of samples
  int bars = 0;
};

// The track names in the order of the game's music list.
std::span<const std::string_view> MusicNames();

// False (with `error`) for an unknown name or a score that does not parse.
bool RenderMusic(std::string_view name, MusicTrack& out, std::string& error);

// Adds everything past `loopSamples` onto the start and cuts the buffer to
// `loopSamples`; a tail longer than the loop wraps round again.
void FoldLoop(Buffer& b, int64_t loopSamples);

}  // namespace sfx
