// The engine log: plain, warning and error lines. Every line goes to the
// installed sinks (stderr echo, the --log file, test captures).
//
// Writing a line must not cost a frame: the stderr echo and the file are
// buffered and written out at most a few times a second, at once for a
// warning or an error, and at exit. The file is capped: past its limit it
// moves to FILE.1 (replacing the older one) and a fresh FILE starts.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Debug {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);
  static void Write(LogLevel level, std::string_view message);

  // Returns an id for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);

  // Echo to stderr (on by default; tests and --headless runs may turn it off).
  static void SetEcho(bool echo);
  // Also write every line to this file, emptied first ("" closes it): a
  // regular file or a terminal. Returns false, with the reason in `why`, if
  // it cannot be opened.
  static bool SetFile(const std::string& path, std::string* why = nullptr);
  // Why a write to the file failed (the first failure; it is said once on
  // stderr as it happens), or "" while every write has gone through.
  static std::string FileFailure();
  // Size at which the file moves to FILE.1 (bytes).
  static void SetFileLimit(size_t bytes);
  static constexpr size_t kDefaultFileLimit = size_t{8} << 20;
  // Writes out what is buffered: now, or only when the last write-out is a
  // while ago (the main loop calls this once a frame).
  static void Flush();
  static void FlushIfDue();
};

// Collects every line logged while it lives. Used by tests to assert on log output.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    LogLevel level;
    std::string text;
  };
  std::vector<Line> Lines() const;
  bool Contains(std::string_view fragment) const;
  int Count(std::string_view fragment) const;
  int CountLevel(LogLevel level) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  int id_;
};

}  // namespace engine
