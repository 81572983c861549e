#include "server/http/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace server {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

LogSink& Sink() {
  static LogSink sink;
  return sink;
}

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warn:
      return "warn";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

std::string Now() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return out;
}

// Replaces the value after `key` up to `stop` (or the end) with ***.
void MaskAfter(std::string& s, size_t valueStart, std::string_view stops) {
  size_t end = s.find_first_of(stops, valueStart);
  if (end == std::string::npos) end = s.size();
  if (end > valueStart) s.replace(valueStart, end - valueStart, "***");
}

}  // namespace

std::string QuoteLogValue(std::string_view value) {
  std::string out = "\"";
  for (unsigned char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

void LogLine(LogLevel level, std::string_view event, std::initializer_list<LogField> fields) {
  std::string line = Now();
  line += ' ';
  line += LevelName(level);
  line += ' ';
  line += event;
  for (const LogField& f : fields) {
    line += ' ';
    line += f.key;
    line += '=';
    line += QuoteLogValue(f.value);
  }
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    Sink()(line);
    return;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  LogSink before = std::move(Sink());
  Sink() = std::move(sink);
  return before;
}

std::string RedactUrl(std::string_view url) {
  std::string s(url);
  // scheme://user:password@host/…
  if (size_t scheme = s.find("://"); scheme != std::string::npos) {
    const size_t authority = scheme + 3;
    size_t authorityEnd = s.find_first_of("/?", authority);
    if (authorityEnd == std::string::npos) authorityEnd = s.size();
    const size_t at = s.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= authority) {
      const size_t colon = s.find(':', authority);
      if (colon != std::string::npos && colon < at) s.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // ?password=… in a URL, password=… in a key=value connection string.
  for (size_t at = s.find("password="); at != std::string::npos; at = s.find("password=", at + 1)) {
    const bool starts = at == 0 || s[at - 1] == '?' || s[at - 1] == '&' || s[at - 1] == ' ';
    if (!starts) continue;
    const size_t value = at + 9;
    if (value < s.size() && s[value] == '\'') {
      // A quoted value: up to the closing quote.
      size_t close = value + 1;
      while (close < s.size() && s[close] != '\'') close += s[close] == '\\' ? 2 : 1;
      s.replace(value, std::min(close + 1, s.size()) - value, "***");
    } else {
      const bool inQuery = at > 0 && (s[at - 1] == '?' || s[at - 1] == '&');
      MaskAfter(s, value, inQuery ? "&#" : " ");
    }
  }
  return s;
}

}  // namespace server
