// The server's log: one line on stderr per event,
//   2027-01-03T04:51:25.123Z warn db_unavailable route="/v1/boards" what="…"
// The event is a text of the code (a string literal: nothing from a request is
// ever a format); every value is quoted with its control characters, quotes
// and backslashes escaped, so a value cannot forge a line of its own. Tokens,
// secrets and the database's password never go in (RedactUrl for the URL).
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace server {

enum class LogLevel { Info, Warn, Error };

struct LogField {
  std::string_view key;
  std::string_view value;
};

void LogLine(LogLevel level, std::string_view event, std::initializer_list<LogField> fields);

template <size_t N>
void Log(LogLevel level, const char (&event)[N], std::initializer_list<LogField> fields = {}) {
  LogLine(level, std::string_view(event, N - 1), fields);
}

// Where the lines go (stderr unless a test listens); returns the one before.
using LogSink = std::function<void(const std::string& line)>;
LogSink SetLogSink(LogSink sink);

// `value` quoted for a log line: "…" with \" \\ \n \t and \xNN for the rest
// of the control characters.
std::string QuoteLogValue(std::string_view value);

// A database URL or connection string with its password replaced by ***.
std::string RedactUrl(std::string_view url);

}  // namespace server
