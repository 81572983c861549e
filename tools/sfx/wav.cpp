/*
 * Turns 16-bit mono samples into a RIFF/WAVE image and back, in memory and on disk. The disk
 * functions wrap the memory ones: WriteWav encodes the whole image before it touches the disk, and
 * ReadWav loads the whole file before DecodeWav sees a byte. Numbers go through small helpers that
 * fix little-endian order whatever the host uses. The reading helpers check no bounds, so the
 * decoder proves that a range exists before it reads there. Failures come back as false with a
 * message in `error`.
 */
#include "tools/sfx/wav.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/file_in.h"

namespace sfx {

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  // Low half first: 0x00010002 is stored as 02 00 01 00.
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

void PutTag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

uint32_t Get16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8);
}

uint32_t Get32(std::span<const uint8_t> b, size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

bool TagIs(std::span<const uint8_t> b, size_t at, const char* tag) {
  return b[at] == tag[0] && b[at + 1] == tag[1] && b[at + 2] == tag[2] && b[at + 3] == tag[3];
}

}  // namespace

std::vector<uint8_t> EncodeWav(std::span<const int16_t> pcm, int sampleRate) {
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + dataBytes);
  PutTag(b, "RIFF");
  // The RIFF size leaves out its own tag and size field, hence 44 - 8 = 36 plus the samples.
  Put32(b, 36 + dataBytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, static_cast<uint32_t>(sampleRate));
  Put32(b, static_cast<uint32_t>(sampleRate) * 2);  // bytes per second
  Put16(b, 2);   // bytes per frame
  Put16(b, 16);  // bits per sample
  PutTag(b, "data");
  Put32(b, dataBytes);
  // The unsigned cast keeps the bit pattern: -2 becomes 0xFFFE and is stored as FE FF.
  for (int16_t s : pcm) Put16(b, static_cast<uint16_t>(s));
  return b;
}

bool DecodeWav(std::span<const uint8_t> bytes, std::vector<int16_t>& pcm, int& sampleRate,
               std::string& error) {
  pcm.clear();
  if (bytes.size() < 12 || !TagIs(bytes, 0, "RIFF") || !TagIs(bytes, 8, "WAVE")) {
    error = "not a RIFF/WAVE file";
    return false;
  }
  bool haveFormat = false;
  size_t at = 12;
  // A chunk header takes 8 bytes; a shorter leftover at the end is ignored.
  while (at + 8 <= bytes.size()) {
    const uint32_t size = Get32(bytes, at + 4);
    const size_t body = at + 8;
    // Compares with the bytes left instead of adding `size` to `body`, so a huge size cannot wrap.
    // The loop condition keeps `body` within the file.
    if (size > bytes.size() - body) {
      error = "chunk runs past the end of the file";
      return false;
    }
    if (TagIs(bytes, at, "fmt ")) {
      if (size < 16) {
        error = "format chunk too short";
        return false;
      }
      const uint32_t format = Get16(bytes, body);
      const uint32_t channels = Get16(bytes, body + 2);
      const uint32_t bits = Get16(bytes, body + 14);
      if (format != 1 || channels != 1 || bits != 16) {
        error = "not 16-bit PCM mono (format " + std::to_string(format) + ", " + std::to_string(channels) +
                " channels, " + std::to_string(bits) + " bits)";
        return false;
      }
      sampleRate = static_cast<int>(Get32(bytes, body + 4));
      haveFormat = true;
    } else if (TagIs(bytes, at, "data")) {
      if (!haveFormat) {
        error = "data chunk before the format chunk";
        return false;
      }
      // An odd last byte is dropped: 5 bytes give 2 samples.
      pcm.resize(size / 2);
      for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(Get16(bytes, body + 2 * i));
      return true;
    }
    // With a size of 5 the next header starts 8 + 5 + 1 = 14 bytes on.
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  error = haveFormat ? "no data chunk" : "no format chunk";
  return false;
}

bool WriteWav(const std::string& path, std::span<const int16_t> pcm, int sampleRate, std::string& error) {
  const std::vector<uint8_t> bytes = EncodeWav(pcm, sampleRate);
  const std::string temp = path + ".part";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) {
      error = "cannot create " + temp;
      return false;
    }
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches errors from the last bytes, and
    // the file is no longer open when it is renamed.
    f.close();
    if (!f) {
      error = "cannot write " + temp;
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    error = "cannot rename " + temp + " to " + path + ": " + ec.message();
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool ReadWav(const std::string& path, std::vector<int16_t>& pcm, int& sampleRate, std::string& error) {
  engine::FileRead read = engine::ReadFileBounded(path);
  if (!read.bytes) {
    error = read.fault == engine::ReadFault::Missing ? "cannot open " + path : path + ": " + read.why;
    return false;
  }
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(read.bytes->data()), read.bytes->size());
  if (!DecodeWav(bytes, pcm, sampleRate, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace sfx
