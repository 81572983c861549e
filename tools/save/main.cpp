// reefpop-save: look into and make player save blobs.
//   reefpop-save dump FILE    one "name=value" line per member, in stream order
//   reefpop-save write FILE   the same text on standard input, written as a blob
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/nrbf.h"
#include "engine/file_in.h"
#include "engine/file_out.h"
#include "tools/save/save_text.h"

namespace {

// Cloud saved games are at most a few megabytes; anything far larger is not a save.
constexpr std::size_t kMaxInput = 16u << 20;

// Returns false as soon as the text passes kMaxInput, leaving a partial text in `out` that the
// caller must drop; exactly 16 MiB is still accepted.
bool ReadAll(std::istream& in, std::string& out) {
  char buffer[65536];
  out.clear();
  // The last chunk usually comes up short, which makes read() fail with gcount() above zero;
  // without the second test that tail would be lost. With 70000 bytes, the first pass takes 65536
  // and the second 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    out.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (out.size() > kMaxInput) return false;
  }
  return true;
}

// Messages go to standard error and only the record's text to standard output, so the output can
// be piped into `write`.
int Dump(const std::string& path) {
  engine::FileRead file = engine::ReadFileBounded(path, {.maxBytes = kMaxInput});
  if (file.fault == engine::ReadFault::TooLarge) {
    std::cerr << "reefpop-save: " << path << ": larger than " << (kMaxInput >> 20) << " MiB, not a save blob\n";
    return 1;
  }
  if (!file.bytes) {
    std::cerr << "reefpop-save: " << path << ": cannot open (" << file.why << ")\n";
    return 1;
  }
  const std::string& bytes = *file.bytes;
  // The span only views the bytes held by `file`, which must stay alive during the call.
  const auto result = ReadPlayerData(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!result) {
    std::cerr << "reefpop-save: " << path << ": " << result.error.Describe() << "\n";
    return 1;
  }
  std::cout << PlayerDataToText(*result.data, result.memberOrder);
  // Flushing here brings out a late output error, such as a full disk, while it can still change
  // the exit code.
  return std::cout.flush() ? 0 : 1;
}

// Each check comes before WriteFileWhole, so refused input leaves the file at `path` untouched.
int Write(const std::string& path) {
  std::string text;
  if (!ReadAll(std::cin, text)) {
    std::cerr << "reefpop-save: standard input is larger than " << (kMaxInput >> 20) << " MiB\n";
    return 1;
  }
  // A member without a line keeps its new-record value, so blank input, say from a failed pipe,
  // would otherwise pass as a whole new record.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    std::cerr << "reefpop-save: standard input: no members (an empty text makes no save)\n";
    return 1;
  }
  const auto parsed = PlayerDataFromText(text);
  if (!parsed.data) {
    std::cerr << "reefpop-save: standard input: " << parsed.error << "\n";
    return 1;
  }
  // Refuse what dump (and the game) would refuse to read back.
  const std::vector<std::uint8_t> blob = ClassToByteArray(*parsed.data);
  if (blob.size() > kMaxInput) {
    std::cerr << "reefpop-save: " << path << ": the blob would be larger than " << (kMaxInput >> 20)
              << " MiB, which no reader takes\n";
    return 1;
  }
  if (const auto back = ReadPlayerData(blob); !back) {
    std::cerr << "reefpop-save: " << path << ": the blob would not read back: " << back.error.Describe() << "\n";
    return 1;
  }
  // A value returned here is the reason for failure; an empty result means success.
  if (auto bad = engine::WriteFileWhole(path, std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()))) {
    std::cerr << "reefpop-save: " << path << ": cannot write: " << *bad << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Look into and make Reef Pop save blobs (the player record's byte form)."};
  // Exactly one subcommand must be given, so once parsing succeeds, anything but `dump` is
  // `write`.
  app.require_subcommand(1);
  std::string dumpPath, writePath;
  auto* dump = app.add_subcommand("dump", "Print a blob, one name=value line per member in stream order");
  dump->add_option("FILE", dumpPath, "the save blob")->required();
  auto* write = app.add_subcommand("write", "Read name=value lines on standard input and write them as a blob");
  write->add_option("FILE", writePath, "the blob to write")->required();
  // The macro itself returns from main on --help or bad arguments.
  CLI11_PARSE(app, argc, argv);
  if (*dump) return Dump(dumpPath);
  return Write(writePath);
}
