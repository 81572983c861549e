// The server's log lines: one line each, values quoted, no password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/http/log.h"

namespace {

struct Captured {
  Captured() {
    before = server::SetLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  ~Captured() { server::SetLogSink(std::move(before)); }
  std::vector<std::string> lines;
  server::LogSink before;
};

TEST(HttpLog, AValueCannotBreakOrForgeALine) {
  Captured log;
  server::Log(server::LogLevel::Warn, "db_unavailable",
              {{"route", "/v1/x"}, {"what", "a\nfake 2027 error x=\"y\"\r%s%n\\"}});
  ASSERT_EQ(log.lines.size(), 1u);
  const std::string& line = log.lines[0];
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_NE(line.find(" warn db_unavailable route=\"/v1/x\" "), std::string::npos) << line;
  EXPECT_NE(line.find("what=\"a\\nfake 2027 error x=\\\"y\\\"\\x0d%s%n\\\\\""), std::string::npos) << line;
}

TEST(HttpLog, RedactUrlHidesThePasswordOnly) {
  struct Case {
    const char* url;
    const char* shown;
  };
  for (const Case& c : std::vector<Case>{
           {"postgresql://reef:s3cr3t@db.example:5432/reefpop", "postgresql://reef:***@db.example:5432/reefpop"},
           {"postgresql://reef:p@ss@db/reefpop", "postgresql://reef:***@db/reefpop"},
           {"postgresql://reef@db/reefpop", "postgresql://reef@db/reefpop"},
           {"postgresql:///reefpop", "postgresql:///reefpop"},
           {"postgresql://db/reefpop?user=reef&password=hunter2&sslmode=require",
            "postgresql://db/reefpop?user=reef&password=***&sslmode=require"},
           {"host=db password=hunter2 dbname=reefpop", "host=db password=*** dbname=reefpop"},
           {"password='a b\\' c' dbname=reefpop", "password=*** dbname=reefpop"},
       })
    EXPECT_EQ(server::RedactUrl(c.url), c.shown) << c.url;
}

}  // namespace
