// Helpers shared by the framework-core tests: running a command, the Mono peer, temp folders,
// reading files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

// An exitCode of -1 means there was no normal exit: the command could not be started or was ended
// by a signal.
struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output (standard error too when asked)
};

// The command goes through the shell, so pipes and redirections work. Just standard output is
// captured unless the command itself adds 2>&1.
inline RunResult Run(const std::string& command) {
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  // Output is read to its end before pclose, since a command still writing into a closed pipe
  // would be cut off. Appending by length keeps zero bytes in the output.
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Nothing is special to the shell inside single quotes but the quote itself, so that one closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline bool CommandExists(const std::string& name) {
  return Run("command -v " + name + " >/dev/null 2>&1").exitCode == 0;
}

// The Mono peer command, or "" when mcs/mono were missing at build time or mono is gone now.
inline std::string MonoPeer() {
#if defined(REEFPOP_MONO) && defined(REEFPOP_MONO_PEER)
  if (std::filesystem::exists(REEFPOP_MONO) && std::filesystem::exists(REEFPOP_MONO_PEER)) {
    return Quote(REEFPOP_MONO) + " " + Quote(REEFPOP_MONO_PEER);
  }
#endif
  return "";
}

// Declares peer in the test that uses it, and GTEST_SKIP returns from that function, so this
// belongs at the start of a test body and not in a helper.
#define REQUIRE_MONO_PEER()                                                                      \
  const std::string peer = test_support::MonoPeer();                                             \
  if (peer.empty()) GTEST_SKIP() << "mcs/mono not installed: the Mono BinaryFormatter peer is not " \
                                    "checked (apt-get install mono-mcs mono-runtime)"

// A fresh folder for this test process, removed when it ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "reefpop-base-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real name afterwards. On failure
    // path_ stays empty.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    // The overload with an error code does not throw on a failed removal, which a destructor must
    // not do.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Stream buffer iterators take every byte, where formatted reading would skip whitespace. A file
// that cannot be opened gives an empty result.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held; an empty vector leaves an empty file.
inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  // Takes two digits at a time, so "0aff" gives 0x0a and 0xff. A single digit left at the end is
  // ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

inline std::string ToHex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Unsigned, so that bytes from 0x80 up give an index of 0 to 15: 0xAC becomes 10 and 12, written
  // "ac".
  for (unsigned char c : bytes) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

}  // namespace test_support
