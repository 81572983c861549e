/*
 * Collects log lines in memory, one buffer for stderr and one for an optional file, and then hands
 * each message to the installed sinks. A single process-wide state holds the buffers, the open
 * file and the sinks, and its mutex guards them all; the helpers that write out and rotate expect
 * the caller to hold it. Buffers are emptied when a line is urgent, when they grow large or when a
 * quarter second has passed, and once more at exit. LogCapture is one such sink, keeping its own
 * copy of the lines under its own mutex.
 */
#include "engine/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "engine/file_out.h"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFlushInterval = std::chrono::milliseconds(250);
// Compared with both buffers added together: with echo and a file on, each line counts twice, so
// about 32 KiB of text reaches the 64 KiB limit.
constexpr size_t kBufferLimit = size_t{64} << 10;  // written out early past this

struct LogState {
  std::mutex mutex;
  std::map<int, Debug::Sink> sinks;
  // Ids count up and are not reused, so a stale id cannot remove a later sink.
  int nextId = 1;
  bool echo = true;
  std::string echoBuffer;
  std::string path;
  int file = -1;
  bool regular = false;    // a terminal is never rotated
  std::string failure;     // the first write that failed
  std::string fileBuffer;
  size_t fileBytes = 0;  // in the current file, buffered included
  size_t fileLimit = Debug::kDefaultFileLimit;
  Clock::time_point lastFlush = Clock::now();
  bool exiting = false;  // after the exit flush every line is written at once
};

void FlushAtExit();

// The exit flush is registered on first use, so a run that never touches the log registers
// nothing.
LogState& State() {
  static LogState* state = [] {
    auto* s = new LogState();  // never destroyed: logging may happen during exit
    std::atexit(FlushAtExit);
    return s;
  }();
  return *state;
}

// Needs the mutex held. Both buffers are empty afterwards even if the file failed, and lastFlush
// moves on even when there was nothing to write.
void WriteOut(LogState& s) {
  if (!s.echoBuffer.empty()) {
    std::fwrite(s.echoBuffer.data(), 1, s.echoBuffer.size(), stderr);
    std::fflush(stderr);
    s.echoBuffer.clear();
  }
  if (s.file >= 0 && !s.fileBuffer.empty() && s.failure.empty()) {
    // write() may take only part of the buffer, so the loop goes on from what was accepted; a call
    // interrupted by a signal is simply tried again.
    for (size_t done = 0; done < s.fileBuffer.size();) {
      const ssize_t n = write(s.file, s.fileBuffer.data() + done, s.fileBuffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Said once, where it can still be seen; the lines go on to stderr.
        s.failure = n < 0 ? std::strerror(errno) : "nothing was written";
        // Goes straight to stderr, since Debug::Write would lock the mutex this thread already
        // holds.
        std::fprintf(stderr, "[warning] Cannot write the log to %s: %s\n", s.path.c_str(), s.failure.c_str());
        std::fflush(stderr);
        // Nothing more goes to the file: no lines pile up for it, and what it
        // holds is never rotated out of its name.
        close(s.file);
        s.file = -1;
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  s.fileBuffer.clear();
  s.lastFlush = Clock::now();
}

// The file is past its limit: it becomes FILE.1 and FILE starts empty.
void Rotate(LogState& s) {
  // Buffered lines belong to the old file, so they go out before the rename. With a limit of 100,
  // 90 bytes counted and a 20-byte line added, all 110 end up in FILE.1.
  WriteOut(s);
  s.fileBytes = 0;
  if (!s.regular) return;
  close(s.file);
  std::error_code ec;
  std::filesystem::rename(s.path, s.path + ".1", ec);
  std::string why;
  s.file = OpenStreamOutput(s.path, &why);
  if (s.file < 0 && s.failure.empty()) {
    s.failure = why;
    std::fprintf(stderr, "[warning] Cannot write the log to %s: %s\n", s.path.c_str(), why.c_str());
  }
}

void FlushAtExit() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  WriteOut(s);
  // This handler does not run again, so a line logged later in the exit must not wait in a buffer.
  s.exiting = true;
}

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Warning: return "[warning] ";
    case LogLevel::Error: return "[error] ";
    default: return "";
  }
}

}  // namespace

void Debug::Log(std::string_view message) { Write(LogLevel::Info, message); }
void Debug::LogWarning(std::string_view message) { Write(LogLevel::Warning, message); }
void Debug::LogError(std::string_view message) { Write(LogLevel::Error, message); }

// Sinks get the level and the message without prefix or newline, and they get it whatever the echo
// and file settings are.
void Debug::Write(LogLevel level, std::string_view message) {
  LogState& s = State();
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(s.mutex);
    if (s.echo) {
      s.echoBuffer += Prefix(level);
      s.echoBuffer += message;
      s.echoBuffer += '\n';
    }
    if (s.file >= 0) {
      size_t before = s.fileBuffer.size();
      s.fileBuffer += Prefix(level);
      s.fileBuffer += message;
      s.fileBuffer += '\n';
      s.fileBytes += s.fileBuffer.size() - before;
      if (s.fileBytes > s.fileLimit) Rotate(s);
    }
    // A line that follows a quiet quarter second goes out at once; only lines close behind it are
    // held back.
    if (level != LogLevel::Info || s.exiting || s.echoBuffer.size() + s.fileBuffer.size() > kBufferLimit ||
        Clock::now() - s.lastFlush >= kFlushInterval)
      WriteOut(s);
    sinks.reserve(s.sinks.size());
    for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
  }
  // The sinks run from a copy with the mutex released, so a sink may itself log, or add and remove
  // sinks, without deadlock.
  for (auto& sink : sinks) sink(level, message);
}

int Debug::AddSink(Sink sink) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.sinks[id] = std::move(sink);
  return id;
}

void Debug::RemoveSink(int id) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(id);
}

void Debug::SetEcho(bool echo) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // Lines buffered so far are written under the old setting; turning the echo off does not lose
  // them.
  WriteOut(s);
  s.echo = echo;
}

bool Debug::SetFile(const std::string& path, std::string* why) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // The old file gets its remaining lines before it is closed.
  WriteOut(s);
  if (s.file >= 0) close(s.file);
  s.file = -1;
  s.path = path;
  s.fileBytes = 0;
  if (path.empty()) return true;  // a failure stays to be asked for after the close
  s.failure.clear();
  std::string reason;
  s.file = OpenStreamOutput(path, &reason);
  if (s.file < 0) {
    // A failed open is told only through `why`; it is not kept for FileFailure().
    if (why) *why = reason;
    return false;
  }
  struct stat st{};
  s.regular = fstat(s.file, &st) == 0 && S_ISREG(st.st_mode);
  return true;
}

std::string Debug::FileFailure() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  return s.failure;
}

void Debug::SetFileLimit(size_t bytes) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.fileLimit = bytes;
}

void Debug::Flush() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  WriteOut(s);
}

void Debug::FlushIfDue() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // Write() checks the clock only when a line arrives, so this is what brings out the last lines
  // before a quiet spell.
  if ((!s.echoBuffer.empty() || !s.fileBuffer.empty()) && Clock::now() - s.lastFlush >= kFlushInterval) WriteOut(s);
}

LogCapture::LogCapture() {
  // The sink holds `this`, which is why a capture cannot be copied and removes its sink on
  // destruction.
  id_ = Debug::AddSink([this](LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text)});
  });
}

LogCapture::~LogCapture() { Debug::RemoveSink(id_); }

std::vector<LogCapture::Line> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

// Counts lines, not occurrences: a line holding the fragment twice adds one, and an empty fragment
// matches every line.
int LogCapture::Count(std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (auto& l : lines_)
    if (l.text.find(fragment) != std::string::npos) ++n;
  return n;
}

int LogCapture::CountLevel(LogLevel level) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (auto& l : lines_)
    if (l.level == level) ++n;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace engine
