// Stateless routines shared by the services: network test, date and week arithmetic, rounding
// to leading digits, shuffles, byte arrays, a cipher for short texts and a text digest.
// Dates are the device's local wall-clock time.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/random.h"

// Local wall-clock date and time, and the difference of two of them.
using DateTime = std::chrono::local_time<std::chrono::system_clock::duration>;
using TimeSpan = std::chrono::system_clock::duration;

enum class DayOfWeek { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

// The untyped list the shuffles were first written for; they take any std::vector.
using ArrayList = std::vector<std::any>;

class UTools {
 public:
  // How a culture numbers its weeks: the first day of a week, and how many days of the new year
  // the first week must hold (1: the week containing 1 January, 4: the first week with four
  // days, 7: the first full week).
  struct WeekRule {
    DayOfWeek firstDay = DayOfWeek::Sunday;
    int minimalDays = 1;
  };

  // True when some network interface other than loopback is up and running with an address
  // (what the device reports; mobile data and local network alike). No connection is attempted,
  // so it may report reachability while no server answers.
  static bool CheckInternet();

  static DateTime MyGetDateTime();

  // Week of the year of today under the user's culture, counted from 0.
  static int MyGetWeekOfYear();
  // Week of the year (from 1) under the rule, numbered like .NET's Calendar.GetWeekOfYear: days
  // before the first week belong to the last week of the previous year, and the last days of
  // December never move to week 1 of the next year.
  static int GetWeekOfYear(DateTime date, WeekRule rule);
  // The week rule of a culture given by its locale name ("ko_KR.UTF-8", "de-DE", "en_GB").
  // An empty, "C" or "POSIX" name, or one ICU cannot place, gives the default rule: week 1
  // contains 1 January, weeks start on Sunday.
  static WeekRule CultureWeekRule(std::string_view localeName);
  // The rule of the user's culture. Linux and the other POSIX desktops (the platforms this
  // builds for): the locale of LC_ALL, else LC_TIME, else LANG, with the CLDR week data that ICU
  // carries (ko_KR, en_US, ja_JP: Sunday, week 1 contains 1 January; de_DE, fr_FR, en_GB:
  // Monday, first week with four days); unset, "C" or "POSIX" gives the default rule. A port to
  // Android would pass the device locale (Locale.getDefault().toLanguageTag()) to
  // CultureWeekRule, which reads the same CLDR data.
  static WeekRule CurrentWeekRule();

  // Midnight at the start of the week that contains dt.
  static DateTime StartOfWeek(DateTime dt, DayOfWeek startOfWeek);
  // Midnight at the start of the last day of that week.
  static DateTime EndOfWeek(DateTime dt, DayOfWeek startOfWeek);

  static TimeSpan RemainTimeToday();
  static TimeSpan RemainTimeToday(DateTime now);
  // "HH:MM:SS" of the hours, minutes and seconds components of the span.
  static std::string RemainTimeTodayString();
  static std::string RemainTimeTodayString(DateTime now);

  // The value cut down to its leading _remain digits: 12345, 2 gives 12000; -123, 2 gives -100
  // (the sign counts as a digit); 0 when _remain exceeds the number of characters.
  static int CeiledInteger(int _value, int _remain);
  static std::int64_t CeiledLong(std::int64_t _value, std::int64_t _remain);

  // A new list of source's elements in random order; source is left empty.
  template <class T>
  static std::vector<T> ShuffleArrayList(std::vector<T>& source) {
    auto rng = NewGenerator();
    std::vector<T> result;
    result.reserve(source.size());
    while (!source.empty()) {
      const std::size_t index = engine::Random::DrawIndex(rng, source.size());
      result.push_back(std::move(source[index]));
      source.erase(source.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return result;
  }

  // 100000 swaps of two independently drawn elements. An empty list is left as it is.
  template <class T>
  static void shuffle(std::vector<T>& source) {
    if (source.empty()) return;
    auto rng = NewGenerator();
    for (int round = 0; round < 100000; ++round) {
      const std::size_t a = engine::Random::DrawIndex(rng, source.size());
      const std::size_t b = engine::Random::DrawIndex(rng, source.size());
      std::swap(source[a], source[b]);
    }
  }

  // Fisher-Yates from the end.
  template <class T>
  static void ShuffleList(std::vector<T>& list) {
    Shuffle(list);
  }
  template <class T>
  static void Shuffle(std::vector<T>& list) {
    auto rng = NewGenerator();
    engine::Random::Shuffle(list, rng);
  }

  // The text's UTF-16 code units, low byte first.
  static std::vector<std::uint8_t> ConvertToBytes(std::string_view inputString);
  static std::vector<std::uint8_t> AppendTwoByteArrays(const std::vector<std::uint8_t>& arrayA,
                                                       const std::vector<std::uint8_t>& arrayB);

  // AES-128-CBC with PKCS#7 padding; the key is the UTF-8 key text cut or zero-filled to 16
  // bytes and also serves as the IV, which stored texts and peers rely on. The same text and key
  // always give the same cipher text, and nothing detects tampering beyond the padding check:
  // this hides short texts, it does not authenticate them.
  static std::string Encrypt(std::string_view textToEncrypt, std::string_view key);

  struct DecryptResult {
    std::optional<std::string> text;  // empty when the cipher text was rejected
    std::string error;                // why, without the key
    explicit operator bool() const { return text.has_value(); }
  };
  // Malformed Base64 (whitespace is skipped), a length that is not whole blocks, or padding that
  // does not check out under the key (usually a wrong key) give an error; the plain bytes are
  // read as UTF-8 with ill-formed sequences replaced by U+FFFD.
  static DecryptResult Decrypt(std::string_view textToDecrypt, std::string_view key);

  // SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
  static std::string GetHashString(std::string_view _origin);

 private:
  static std::mt19937 NewGenerator();
};
