// 16-bit PCM mono RIFF/WAVE files: the plainest form every audio loader reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sfx {

// The complete file image: 44-byte header, then little-endian samples.
std::vector<uint8_t> EncodeWav(std::span<const int16_t> pcm, int sampleRate);

// Parses a file image; false with `error` for anything but 16-bit PCM mono.
// Unknown chunks (LIST, fact…) are skipped.
bool DecodeWav(std::span<const uint8_t> bytes, std::vector<int16_t>& pcm, int& sampleRate,
               std::string& error);

// Writes next to the target and renames over it, so a reader (or a build
// interrupted half way) never sees a half-written file.
bool WriteWav(const std::string& path, std::span<const int16_t> pcm, int sampleRate, std::string& error);
bool ReadWav(const std::string& path, std::vector<int16_t>& pcm, int& sampleRate, std::string& error);

}  // namespace sfx
