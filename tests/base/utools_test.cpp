/*
 * Pins down the UTools helpers for week numbers, dates, digit cutting, shuffling, UTF-16 bytes,
 * SHA-256 and the AES cipher. Expected values come from fixed tables, from published vectors and
 * from outside programs (a Mono peer, openssl, base64 and od) run through test_support. Dates are
 * built with At, which leaves the machine's time zone out of the cases. The locale tests change
 * the process environment, so each holds a LocaleEnv for its whole length; the other tests keep
 * their state in local variables.
 */
#include "base/utools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "test_support.h"

namespace {

using namespace std::chrono;
using test_support::FromHex;
using test_support::ToHex;

// The clock fields are added as plain durations and are not range-checked, so hh = 24 gives
// midnight of the next day. local_days carries no time zone, hence no daylight-saving gap can
// shift a case.
DateTime At(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0, int ms = 0) {
  return DateTime{local_days{year{y} / month{m} / day{d}} + hours(hh) + minutes(mm) + seconds(ss) + milliseconds(ms)};
}

// The second field is how many days of the week holding 1 January must fall in the new year for it
// to count as week 1. With 1 that week always counts.
constexpr UTools::WeekRule kFirstDaySunday{DayOfWeek::Sunday, 1};
// 1 January 2021 was a Friday, so its Monday-based week has only three days in 2021. That is fewer
// than 4, and the day belongs to week 53 of 2020.
constexpr UTools::WeekRule kFourDayMonday{DayOfWeek::Monday, 4};
// 1 January 2023 was a Sunday, the only day of its Monday-based week in 2023, so it is still week
// 52; week 1 starts on the 2nd.
constexpr UTools::WeekRule kFullWeekMonday{DayOfWeek::Monday, 7};

TEST(UToolsWeekTest, WeekNumbersFollowTheDotNetCalendar) {
  struct Case {
    DateTime date;
    UTools::WeekRule rule;
    int week;
  };
  // Two rows traced: in 2000 week 1 is Saturday 1 January alone, week 2 starts on the 2nd, and 31
  // December is 364 days later, giving 2 + 364 / 7 = 54. In 2024 week 1 starts on Monday 1
  // January, and 30 December is 364 days later, giving 1 + 52 = 53.
  const Case cases[] = {
      {At(2024, 1, 1), kFirstDaySunday, 1},    {At(2024, 1, 6, 23, 59), kFirstDaySunday, 1},
      {At(2024, 1, 7), kFirstDaySunday, 2},    {At(2024, 12, 31), kFirstDaySunday, 53},
      {At(2000, 12, 31), kFirstDaySunday, 54},  // leap year starting on a Saturday
      {At(2021, 1, 1), kFourDayMonday, 53},    // still the last week of 2020
      {At(2021, 1, 4), kFourDayMonday, 1},     {At(2024, 12, 30), kFourDayMonday, 53},  // never week 1 of 2025
      {At(2026, 1, 1), kFourDayMonday, 1},     {At(2023, 1, 1), kFullWeekMonday, 52},
      {At(2023, 1, 2), kFullWeekMonday, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTools::GetWeekOfYear(c.date, c.rule), c.week)
        << floor<days>(c.date).time_since_epoch().count() << " first day " << static_cast<int>(c.rule.firstDay)
        << " min days " << c.rule.minimalDays;
  }
}

TEST(UToolsWeekTest, WeekNumbersMatchMonoForEveryDayRuleAndFirstDay) {
  REQUIRE_MONO_PEER();
  const auto run = test_support::Run(peer + " weeks 1999 2030");
  ASSERT_EQ(run.exitCode, 0);
  std::istringstream lines(run.out);
  std::string date;
  int checked = 0;
  const int minimalDays[] = {1, 4, 7};  // FirstDay, FirstFourDayWeek, FirstFullWeek
  // Each date is followed by 21 week numbers: for each of the three rules in turn, one per first
  // day. The nested loops must read them in that order, or every later number is matched to the
  // wrong rule.
  while (lines >> date) {
    int y;
    unsigned m, d;
    ASSERT_EQ(std::sscanf(date.c_str(), "%d-%u-%u", &y, &m, &d), 3);
    for (int rule = 0; rule < 3; ++rule) {
      for (int first = 0; first < 7; ++first) {
        int expected;
        ASSERT_TRUE(lines >> expected);
        const UTools::WeekRule r{static_cast<DayOfWeek>(first), minimalDays[rule]};
        // A fatal check, so that one wrong rule ends the test at its first date and does not print
        // a failure for each of the many thousand comparisons.
        ASSERT_EQ(UTools::GetWeekOfYear(At(y, m, d, 12), r), expected) << date << " rule " << rule << " first " << first;
        ++checked;
      }
    }
  }
  // 1999 to 2030 is 32 years with 8 leap days: 32 * 365 + 8 = 11688 dates, times 3 rules and 7
  // first days. This catches peer output that ends early, which the loop alone would accept.
  EXPECT_EQ(checked, 11688 * 21);
}

TEST(UToolsWeekTest, CultureRulesComeFromTheLocale) {
  struct Case {
    const char* locale;
    DayOfWeek first;
    int minimalDays;
  };
  // The region decides, not the language: en_US and en_GB differ. Encoding and modifier suffixes
  // make no difference, and a hyphen serves as well as an underscore.
  const Case cases[] = {
      {"ko_KR.UTF-8", DayOfWeek::Sunday, 1}, {"en_US.UTF-8", DayOfWeek::Sunday, 1},
      {"de_DE.UTF-8", DayOfWeek::Monday, 4}, {"en_GB", DayOfWeek::Monday, 4},
      {"fr-FR", DayOfWeek::Monday, 4},       {"ja_JP.eucJP@euro", DayOfWeek::Sunday, 1},
      {"de", DayOfWeek::Monday, 4},  // no region: the likely one
      // Cultures we cannot place get the default rule: week 1 contains 1 January, Sunday first.
      {"", DayOfWeek::Sunday, 1},            {"C", DayOfWeek::Sunday, 1},
      {"POSIX", DayOfWeek::Sunday, 1},       {"C.UTF-8", DayOfWeek::Sunday, 1},
      {"xx_QQ", DayOfWeek::Sunday, 1},
  };
  for (const auto& c : cases) {
    const auto rule = UTools::CultureWeekRule(c.locale);
    EXPECT_EQ(rule.firstDay, c.first) << c.locale;
    EXPECT_EQ(rule.minimalDays, c.minimalDays) << c.locale;
  }
}

// Restores the locale variables it touches.
class LocaleEnv {
 public:
  // Saves and then clears the variables, so a test starts with none set whatever the machine's own
  // locale is. The value is copied into a string because the pointer from getenv may not survive
  // later changes to the environment; nullopt marks a variable that was not set, as distinct from
  // one set to "".
  LocaleEnv() {
    for (const char* v : kVars) {
      const char* value = std::getenv(v);
      saved_[v] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(v);
    }
  }
  ~LocaleEnv() {
    for (auto& [v, value] : saved_) {
      if (value) setenv(v.c_str(), value->c_str(), 1);
      else unsetenv(v.c_str());
    }
  }
  // Use it only with the names in kVars: a variable outside that list is not saved and would leak
  // into later tests.
  void Set(const char* v, const char* value) { setenv(v, value, 1); }

 private:
  static constexpr const char* kVars[] = {"LC_ALL", "LC_TIME", "LANG"};
  std::map<std::string, std::optional<std::string>> saved_;
};

// Each step sets a stronger variable whose rule differs from the one in force, so a change in the
// result shows that the new variable won while the weaker ones were still set.
TEST(UToolsWeekTest, CurrentRuleTakesLcAllThenLcTimeThenLang) {
  LocaleEnv env;
  EXPECT_EQ(UTools::CurrentWeekRule().firstDay, DayOfWeek::Sunday);  // nothing set
  env.Set("LANG", "de_DE.UTF-8");
  EXPECT_EQ(UTools::CurrentWeekRule().minimalDays, 4);
  env.Set("LC_TIME", "en_US.UTF-8");
  EXPECT_EQ(UTools::CurrentWeekRule().minimalDays, 1);
  env.Set("LC_ALL", "en_GB.UTF-8");
  EXPECT_EQ(UTools::CurrentWeekRule().firstDay, DayOfWeek::Monday);
}

TEST(UToolsWeekTest, TodaysWeekIndexIsItsWeekNumberLessOne) {
  LocaleEnv env;
  for (const char* locale : {"en_US.UTF-8", "en_GB.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    env.Set("LC_ALL", locale);
    // Asked around the call, in case a week begins in between.
    const int before = UTools::GetWeekOfYear(UTools::MyGetDateTime(), UTools::CurrentWeekRule());
    const int index = UTools::MyGetWeekOfYear();
    const int after = UTools::GetWeekOfYear(UTools::MyGetDateTime(), UTools::CurrentWeekRule());
    EXPECT_TRUE(index == before - 1 || index == after - 1) << index << " for week " << before;
    // Week numbers run from 1 to 54, so the index runs from 0 to 53.
    EXPECT_GE(index, 0);
    EXPECT_LE(index, 53);
  }
}

TEST(UToolsDateTest, StartAndEndOfWeek) {
  struct Case {
    DateTime date;
    DayOfWeek first;
    DateTime start;
    DateTime end;  // midnight at the start of the last day, not the end of that day
  };
  // The last day is the start plus six days. 2 January 2024 is a Tuesday, so with Wednesday first
  // its week began six days earlier, in the old year, and ends on the date itself. The last row
  // crosses a leap day: 26 February plus six is 3 March.
  const Case cases[] = {
      // A Sunday with Monday as the first day: the Monday six days earlier.
      {At(2024, 3, 10, 18, 45), DayOfWeek::Monday, At(2024, 3, 4), At(2024, 3, 10)},
      {At(2024, 3, 6, 15, 30), DayOfWeek::Sunday, At(2024, 3, 3), At(2024, 3, 9)},
      {At(2024, 3, 3, 0, 0), DayOfWeek::Sunday, At(2024, 3, 3), At(2024, 3, 9)},
      {At(2024, 1, 2), DayOfWeek::Wednesday, At(2023, 12, 27), At(2024, 1, 2)},
      {At(2024, 2, 28), DayOfWeek::Monday, At(2024, 2, 26), At(2024, 3, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(floor<days>(c.date).time_since_epoch().count());
    EXPECT_EQ(UTools::StartOfWeek(c.date, c.first), c.start);
    EXPECT_EQ(UTools::EndOfWeek(c.date, c.first), c.end);
  }
}

TEST(UToolsDateTest, RemainTimeToday) {
  EXPECT_EQ(UTools::RemainTimeToday(At(2024, 5, 1, 23, 59, 30)), seconds(30));
  EXPECT_EQ(UTools::RemainTimeTodayString(At(2024, 5, 1, 23, 59, 30)), "00:00:30");
  // 11:25:03.211 is left; the string drops the fraction and does not round.
  EXPECT_EQ(UTools::RemainTimeTodayString(At(2024, 5, 1, 12, 34, 56, 789)), "11:25:03");
  EXPECT_EQ(UTools::RemainTimeTodayString(At(2024, 5, 1, 0, 0, 1)), "23:59:59");
  // From midnight a whole day is left, whose hours component is 0.
  EXPECT_EQ(UTools::RemainTimeToday(At(2024, 5, 1)), hours(24));
  EXPECT_EQ(UTools::RemainTimeTodayString(At(2024, 5, 1)), "00:00:00");
  // This overload reads the clock, so only the bounds can be checked.
  const TimeSpan left = UTools::RemainTimeToday();
  EXPECT_GT(left, TimeSpan::zero());
  EXPECT_LE(left, hours(24));
}

TEST(UToolsNumberTest, CutToLeadingDigits) {
  struct Case {
    int value, remain, expected;
  };
  // Keeps the first "remain" characters and zeroes the rest, cutting toward zero: 12345 with 2
  // drops three digits, 12345 / 1000 * 1000 = 12000. For -123 the two kept characters are "-1",
  // giving -100. Asking for more characters than the number has gives 0, as does a negative count.
  const Case ints[] = {
      {12345, 2, 12000},  {98765, 1, 90000},          {-123, 2, -100},  // the sign counts as a digit
      {123, 3, 123},      {5, 3, 0},                  {0, 1, 0},
      {2147483647, 1, 2000000000}, {2147483647, 0, 0},  // 10^10 is out of range: nothing is left
      {-2147483647 - 1, 2, -2000000000}, {777, -3, 0},
  };
  for (const auto& c : ints) EXPECT_EQ(UTools::CeiledInteger(c.value, c.remain), c.expected) << c.value << "," << c.remain;

  // The smallest value is written as a subtraction because 9223372036854775808 does not fit in a
  // long long literal, even behind a minus sign.
  constexpr std::int64_t kMin = -9223372036854775807LL - 1, kMax = 9223372036854775807LL;
  struct LongCase {
    std::int64_t value, remain, expected;
  };
  // The rows with 42 put the count at the ends of the 64-bit range: 2 - kMin does not fit in 64
  // bits, so a plain "length less remain" would overflow.
  const LongCase longs[] = {
      {1234567890123LL, 4, 1234000000000LL}, {kMax, 1, 9000000000000000000LL}, {kMin, 3, -9200000000000000000LL},
      {kMin, 0, 0},                          {42, kMin, 0},                    {42, kMax, 0},
  };
  for (const auto& c : longs) EXPECT_EQ(UTools::CeiledLong(c.value, c.remain), c.expected) << c.value << "," << c.remain;
}

TEST(UToolsShuffleTest, ShufflesKeepTheElements) {
  std::vector<int> sorted(50);
  for (int i = 0; i < 50; ++i) sorted[static_cast<std::size_t>(i)] = i;
  // Takes its argument by value, so sorting leaves the caller's shuffled order intact for the
  // check that follows.
  const auto sameElements = [&](std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v == sorted;
  };

  std::vector<int> source = sorted;
  const std::vector<int> drawn = UTools::ShuffleArrayList(source);
  // ShuffleArrayList moves the elements out into its result and leaves the source empty; the other
  // three shuffle in place.
  EXPECT_TRUE(source.empty());
  EXPECT_TRUE(sameElements(drawn));
  EXPECT_NE(drawn, sorted);  // 1 in 50! to fail by chance

  std::vector<int> swapped = sorted;
  UTools::shuffle(swapped);
  EXPECT_TRUE(sameElements(swapped));
  EXPECT_NE(swapped, sorted);

  std::vector<int> fisherYates = sorted;
  UTools::ShuffleList(fisherYates);
  EXPECT_TRUE(sameElements(fisherYates));
  EXPECT_NE(fisherYates, sorted);

  ArrayList untyped{std::string("a"), 2, 3.5};
  UTools::Shuffle(untyped);
  EXPECT_EQ(untyped.size(), 3u);

  // Nothing can be swapped here, but an index taken from size() - 1 would wrap round on the empty
  // list.
  std::vector<int> empty, one{7};
  UTools::shuffle(empty);
  UTools::ShuffleList(one);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(one, std::vector<int>{7});
}

TEST(UToolsShuffleTest, ShuffleListDrawsEveryOrderAlike) {
  std::map<std::vector<int>, int> seen;
  constexpr int kRuns = 6000;
  for (int i = 0; i < kRuns; ++i) {
    std::vector<int> v{1, 2, 3};
    UTools::ShuffleList(v);
    ++seen[v];
  }
  // The loop below visits only orders that came up, so a missing one has to be caught here. Each
  // of the 3! = 6 orders is expected 1000 times.
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [order, count] : seen) {
    EXPECT_GT(count, kRuns / 6 - 200);  // about 7 standard deviations
    EXPECT_LT(count, kRuns / 6 + 200);
  }
}

TEST(UToolsBytesTest, Utf16CodeUnitsLowByteFirst) {
  // U+1F980 needs a surrogate pair: less 0x10000 it is 0xF980, whose upper bits 0x3E give D83E and
  // whose low ten bits 0x180 give DD80. Each unit is then stored low byte first.
  EXPECT_EQ(UTools::ConvertToBytes("A\xea\xb0\x80\xf0\x9f\xa6\x80"),  // A, U+AC00, U+1F980
            (std::vector<std::uint8_t>{0x41, 0x00, 0x00, 0xAC, 0x3E, 0xD8, 0x80, 0xDD}));
  EXPECT_TRUE(UTools::ConvertToBytes("").empty());
  EXPECT_EQ(UTools::ConvertToBytes("\xff"), (std::vector<std::uint8_t>{0xFD, 0xFF}));  // U+FFFD
  EXPECT_EQ(UTools::AppendTwoByteArrays({1, 2}, {3}), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(UTools::AppendTwoByteArrays({}, {}), std::vector<std::uint8_t>{});
}

TEST(UToolsDigestTest, Sha256TestVectors) {
  // FIPS 180-2 examples.
  EXPECT_EQ(UTools::GetHashString(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(UTools::GetHashString("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes do not leave room in a 64-byte block for the end mark and the 8-byte length, so the
  // padding spills into a second block.
  EXPECT_EQ(UTools::GetHashString("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(UTools::GetHashString(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(UToolsDigestTest, MatchesOpensslCommandLine) {
  if (!test_support::CommandExists("openssl")) GTEST_SKIP() << "openssl command line not installed";
  const std::string text = "리프 팝 \"bubbles\" 123";
  // printf %s adds no newline, which would change the digest. With -r the 64 hex digits come first
  // on the line, before the file name.
  const auto run = test_support::Run("printf %s " + test_support::Quote(text) + " | openssl dgst -sha256 -r");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.substr(0, 64), UTools::GetHashString(text));
}

TEST(UToolsCipherTest, NistCbcVectorWithTheKeyAsIv) {
  // SP 800-38A F.2.1 (CBC-AES128.Encrypt). The cipher uses the key as IV, so the first plain
  // block is given pre-whitened by IV xor key: the cipher then sees the vector's own first
  // block, and every further block chains exactly as in the vector.
  const auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const auto iv = FromHex("000102030405060708090a0b0c0d0e0f");
  auto plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
      "f69f2445df4f9b17ad2b417be66c3710");
  // Only the first block is changed. Its first byte becomes 6b ^ 00 ^ 2b = 40; the cipher's own
  // xor with the key turns that back into 6b, which is 6b ^ 00 as in the vector.
  for (int i = 0; i < 16; ++i) plain[static_cast<std::size_t>(i)] ^= iv[static_cast<std::size_t>(i)] ^ key[static_cast<std::size_t>(i)];
  const std::string keyText(key.begin(), key.end());
  const std::string cipher64 = UTools::Encrypt(std::string(plain.begin(), plain.end()), keyText);

  // Decoding with outside tools keeps Decrypt out of this check. od needs -v, or it would print
  // repeated lines as a single "*".
  const auto run = test_support::Run("printf %s " + cipher64 + " | base64 -d | od -An -tx1 -v | tr -d ' \\n'");
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.out.size(), 160u);  // four blocks and a block of padding
  EXPECT_EQ(run.out.substr(0, 128),
            "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e22229516"
            "3ff1caa1681fac09120eca307586e1a7");
}

TEST(UToolsCipherTest, MatchesOpensslCommandLine) {
  if (!test_support::CommandExists("openssl")) GTEST_SKIP() << "openssl command line not installed";
  struct Case {
    std::string text, key, keyHex;  // keyHex: the key bytes as the cipher uses them
  };
  // Short keys are filled with zero bytes to 16 and long ones cut there. The texts cover the
  // padding: an empty text still yields one block, and 16 bytes fill a block exactly and so gain a
  // second one.
  const Case cases[] = {
      {"hello", "reefpop-key", ToHex(std::string("reefpop-key") + std::string(5, '\0'))},
      {"방울 속 아기 게 " + std::string(40, '*'), "0123456789abcdefEXTRA", ToHex("0123456789abcdef")},
      {"", "k", ToHex(std::string("k") + std::string(15, '\0'))},
      {std::string(16, 'x'), "", std::string(32, '0')},
  };
  for (const auto& c : cases) {
    // The key serves as IV too, so both options get the same hex. -A keeps the base64 on one line,
    // as Encrypt returns it.
    const auto run = test_support::Run("printf %s " + test_support::Quote(c.text) + " | openssl enc -aes-128-cbc -K " +
                                       c.keyHex + " -iv " + c.keyHex + " -base64 -A");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(UTools::Encrypt(c.text, c.key), run.out) << c.text;
  }
}

TEST(UToolsCipherTest, RoundTripAndKeyCut) {
  const std::string text = "아기 게 3마리 구출! {\"level\":12}";
  const std::string cipher = UTools::Encrypt(text, "my secret");
  const auto plain = UTools::Decrypt(cipher, "my secret");
  ASSERT_TRUE(plain) << plain.error;
  EXPECT_EQ(*plain.text, text);
  // Only the first 16 key bytes count.
  EXPECT_EQ(UTools::Encrypt(text, "0123456789abcdefAAAA"), UTools::Encrypt(text, "0123456789abcdefBBBB"));
  // These keys differ in the 16th byte, the last that counts.
  EXPECT_NE(UTools::Encrypt(text, "0123456789abcdeA"), UTools::Encrypt(text, "0123456789abcdeB"));
  // Base64 may be wrapped.
  const std::string wrapped = cipher.substr(0, 10) + "\r\n " + cipher.substr(10);
  EXPECT_EQ(UTools::Decrypt(wrapped, "my secret").text, text);
  // Plain bytes that are not UTF-8 come back as U+FFFD.
  EXPECT_EQ(UTools::Decrypt(UTools::Encrypt("a\xff", "k"), "k").text, std::string("a\xef\xbf\xbd"));
}

TEST(UToolsCipherTest, BadCipherTextsAreReportedToTheCaller) {
  const std::string good = UTools::Encrypt("a short text", "right key");
  struct Case {
    std::string cipher, key, error;
  };
  // The checks go from the base64 form to the block length to the padding. "Q===" holds one
  // character, 6 bits, too few for a byte. The good text is one block, 24 base64 characters;
  // without the last four it decodes to 15 bytes. A wrong key is noticed only by the padding.
  const Case cases[] = {
      {"abc", "k", "not a multiple of 4"},
      {"ab$d", "k", "unexpected character"},
      {"QQ=A", "k", "unexpected character"},
      {"Q===", "k", "unexpected character"},
      {"", "k", "not whole 16-byte blocks"},
      {"QUJD", "k", "not whole 16-byte blocks"},  // 3 bytes
      {good, "another key", "padding does not check out"},
      {good.substr(0, good.size() - 4), "right key", "not whole 16-byte blocks"},
  };
  for (const auto& c : cases) {
    const auto result = UTools::Decrypt(c.cipher, c.key);
    EXPECT_FALSE(result) << c.cipher;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.cipher << ": " << result.error;
    // The one-letter key "k" also occurs in the word "blocks" of a message, so only longer keys
    // can be searched for.
    if (c.key.size() > 3) {
      EXPECT_EQ(result.error.find(c.key), std::string::npos) << "the key must not show";
    }
  }
}

}  // namespace
