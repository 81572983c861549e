/*
 * Turns clock readings, numbers and texts into the values the services need, leaning on ICU for
 * week data and UTF-8 and on OpenSSL for the cipher, Base64 and the digest. The date methods
 * without a date argument read the local clock and hand it to an overload or helper that works
 * from its arguments alone. Encrypt runs the cipher and then Base64; Decrypt takes the same stages
 * backwards, stops at the first one that fails and reports why. No state is kept between calls, so
 * there is no required call order.
 */
#include "base/utools.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/region.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>

#include "base/utf8.h"

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::local_days;

// The calendar-week rule of cultures we cannot place: week 1 contains 1 January, Sunday first.
constexpr UTools::WeekRule kDefaultWeekRule{DayOfWeek::Sunday, 1};

// The integer part of 10^(digits - remain), or nullopt when it is larger than max (then every
// value of the type is smaller in magnitude than the divisor and the cut value is 0).
std::optional<std::int64_t> CutDivisor(int digits, double remain, double max) {
  // For 5 digits and remain 2 this is 10^3 = 1000. When remain exceeds digits the power is below 1
  // and truncates to 0, which the caller has to catch before dividing.
  const double p = std::trunc(std::pow(10.0, static_cast<double>(digits) - remain));
  // The int64 maximum becomes 2^63 as a double, slightly above the real limit, but p is a power of
  // ten here: 10^18 passes and 10^19 does not, so the cast below cannot overflow.
  if (!(p <= max)) return std::nullopt;
  return static_cast<std::int64_t>(p);
}

// Division truncates toward zero, so negative values are cut toward zero as well: -4567 with
// remain 2 has 5 characters, the divisor is 1000 and the result is -4000.
template <class Int>
Int CutToLeadingDigits(Int value, double remain) {
  const int digits = static_cast<int>(std::to_string(value).size());
  const auto p = CutDivisor(digits, remain, static_cast<double>(std::numeric_limits<Int>::max()));
  // A missing divisor is larger than any value of the type, and a zero one would make the division
  // below undefined; both mean a result of 0.
  if (!p || *p == 0) return 0;
  const Int divisor = static_cast<Int>(*p);
  return value / divisor * divisor;
}

// Counts bytes, not characters, so a multi-byte character that straddles byte 16 is split.
std::array<unsigned char, 16> CipherKey(std::string_view key) {
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < key.size(); ++i) bytes[i] = static_cast<unsigned char>(key[i]);
  return bytes;
}

// Lets the context be released on each early return of RunCipher.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// AES-128-CBC over data; false when the cipher refuses (in decryption: bad padding).
bool RunCipher(bool encrypt, std::string_view key, const unsigned char* data, std::size_t size,
               std::string& out) {
  const auto k = CipherKey(key);
  CipherContext ctx(EVP_CIPHER_CTX_new());
  // OpenSSL takes lengths as int; the 32 bytes of headroom keep the size plus padding within that
  // range.
  if (!ctx || size > static_cast<std::size_t>(std::numeric_limits<int>::max() - 32)) return false;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k.data(), k.data(), encrypt ? 1 : 0) != 1) {
    return false;
  }
  // Padding adds 1 to 16 bytes when encrypting: 5 bytes become 16, and 16 become 32. One extra
  // block is therefore enough room, and the real length is set at the end.
  out.resize(size + 16);
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int written = 0, last = 0;
  if (EVP_CipherUpdate(ctx.get(), dst, &written, data, static_cast<int>(size)) != 1) return false;
  // Writes the last block behind what the update produced and, when decrypting, checks the
  // padding. On failure out still has its oversized buffer, so callers must discard it.
  if (EVP_CipherFinal_ex(ctx.get(), dst + written, &last) != 1) return false;
  out.resize(static_cast<std::size_t>(written + last));
  return true;
}

bool IsBase64Digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard Base64 with padding; whitespace is skipped as .NET's decoder does.
std::optional<std::string> DecodeBase64(std::string_view text, std::string& error) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    digits.push_back(c);
  }
  // The count includes '=' signs but not whitespace.
  if (digits.size() % 4 != 0) {
    error = "not Base64: " + std::to_string(digits.size()) + " digits is not a multiple of 4";
    return std::nullopt;
  }
  std::size_t padding = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    // An '=' counts as padding only in the last two places, and in the last but one only if
    // another follows. "QQ==" gives padding 2, while "Q=I=" is refused at digit 1.
    if (c == '=' && i + 2 >= digits.size() && (i + 1 == digits.size() || digits[i + 1] == '=')) {
      ++padding;
    } else if (!IsBase64Digit(c) || padding > 0) {
      // The index refers to the text with whitespace removed, not to the text as passed in.
      error = "not Base64: unexpected character at digit " + std::to_string(i);
      return std::nullopt;
    }
  }
  std::string bytes(digits.size() / 4 * 3, '\0');
  if (!digits.empty()) {
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(digits.data()),
                                  static_cast<int>(digits.size()));
    if (n < 0) {
      error = "not Base64";
      return std::nullopt;
    }
  }
  // EVP_DecodeBlock reads '=' as zero bits and yields 3 bytes for each 4 digits, so the surplus is
  // cut here: "QQ==" decodes to 3 bytes, of which 1 is kept.
  bytes.resize(bytes.size() - padding);
  return bytes;
}

std::string EncodeBase64(const std::string& bytes) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte; its return value leaves
  // the NUL out. 16 bytes need 24 digits, so 25 are reserved.
  std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

bool UTools::CheckInternet() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool reachable = false;
  for (ifaddrs* it = list; it && !reachable; it = it->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family is read.
    if (!it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_UP) ||
        !(it->ifa_flags & IFF_RUNNING)) {
      continue;
    }
    reachable = it->ifa_addr->sa_family == AF_INET || it->ifa_addr->sa_family == AF_INET6;
  }
  // Frees from the head of the list; the loop may have stopped at any entry.
  freeifaddrs(list);
  return reachable;
}

// Shifts the UTC instant by the offset in force at that moment, daylight time included, and keeps
// the fraction of a second. At 20:00 UTC with an offset of 32400 s the result is 05:00 the next
// day.
DateTime UTools::MyGetDateTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return DateTime{now.time_since_epoch() + std::chrono::seconds(local.tm_gmtoff)};
}

int UTools::MyGetWeekOfYear() { return GetWeekOfYear(MyGetDateTime(), CurrentWeekRule()) - 1; }

int UTools::GetWeekOfYear(DateTime date, WeekRule rule) {
  const local_days day = floor<days>(date);
  const std::chrono::year_month_day ymd{day};
  const int dayOfYear = static_cast<int>((day - local_days{ymd.year() / std::chrono::January / 1}).count());
  const int dayOfWeek = static_cast<int>(std::chrono::weekday{day}.c_encoding());
  const int fullDays = std::clamp(rule.minimalDays, 1, 7);
  // Days from 1 January to the first day of the first week (negative: that week began in December).
  const int jan1 = dayOfWeek - dayOfYear % 7;
  // Counts the days of the new year before the first firstDay; if there are at least fullDays of
  // them, they form week 1 themselves. jan1 can be as low as -6 or as high as 6, and the 14 keeps
  // the dividend positive. For 2025, which starts on a Wednesday, with Monday and 4 days: (1 - 3 +
  // 14) % 7 = 5, which becomes -2, so week 1 began on 30 December and 6 January opens week 2.
  int offset = (static_cast<int>(rule.firstDay) - jan1 + 14) % 7;
  if (offset != 0 && offset >= fullDays) offset -= 7;
  const int d = dayOfYear - offset;
  // The call below goes one level deep at most: 31 December is day 364 or 365 and offset is at
  // most 6, so d is positive there.
  if (d >= 0) return d / 7 + 1;
  // Before the first week: the last week of the previous year.
  return GetWeekOfYear(DateTime{local_days{ymd.year() / std::chrono::January / 1} - days(1)}, rule);
}

UTools::WeekRule UTools::CultureWeekRule(std::string_view localeName) {
  // Drops the encoding and modifier: "ko_KR.UTF-8" becomes "ko_KR".
  std::string name(localeName.substr(0, localeName.find_first_of(".@")));
  if (name.empty() || name == "C" || name == "POSIX") return kDefaultWeekRule;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = name.find('-') != std::string::npos ? icu::Locale::forLanguageTag(name, status)
                                                           : icu::Locale(name.c_str());
  if (U_FAILURE(status) || locale.isBogus()) return kDefaultWeekRule;
  icu::Locale placed = locale;
  // Week rules depend on the region, so a bare language needs one filled in: "ko" gets KR. Without
  // this it would fall back to the default rule.
  placed.addLikelySubtags(status);
  if (U_FAILURE(status) || *placed.getCountry() == '\0') return kDefaultWeekRule;
  // Called for its status alone: an unknown region code fails here instead of getting generic week
  // data from the calendar.
  icu::Region::getInstance(placed.getCountry(), status);
  if (U_FAILURE(status)) return kDefaultWeekRule;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(placed, status));
  if (U_FAILURE(status) || !calendar) return kDefaultWeekRule;
  const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
  if (U_FAILURE(status)) return kDefaultWeekRule;
  // ICU numbers Sunday as 1, DayOfWeek as 0.
  return {static_cast<DayOfWeek>(static_cast<int>(first) - UCAL_SUNDAY), calendar->getMinimalDaysInFirstWeek()};
}

UTools::WeekRule UTools::CurrentWeekRule() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset. The first one with a value decides, even if its culture
    // gives the default rule: LC_ALL=C wins over LANG=de_DE.
    if (value && *value) return CultureWeekRule(value);
  }
  return kDefaultWeekRule;
}

DateTime UTools::StartOfWeek(DateTime dt, DayOfWeek startOfWeek) {
  const local_days day = floor<days>(dt);
  int d = static_cast<int>(std::chrono::weekday{day}.c_encoding()) - static_cast<int>(startOfWeek);
  // With weeks starting on Monday, a Sunday gives 0 - 1 = -1, which becomes 6 days back.
  if (d < 0) d += 7;
  return DateTime{day - days(d)};
}

DateTime UTools::EndOfWeek(DateTime dt, DayOfWeek startOfWeek) { return StartOfWeek(dt, startOfWeek) + days(6); }

TimeSpan UTools::RemainTimeToday() { return RemainTimeToday(MyGetDateTime()); }

// At midnight exactly this is a whole day, so the span is never zero.
TimeSpan UTools::RemainTimeToday(DateTime now) { return DateTime{floor<days>(now) + days(1)} - now; }

std::string UTools::RemainTimeTodayString() { return RemainTimeTodayString(MyGetDateTime()); }

std::string UTools::RemainTimeTodayString(DateTime now) {
  using namespace std::chrono;
  const TimeSpan span = RemainTimeToday(now);
  // The whole-day span at midnight wraps to 00 hours here. Fractions of a second are dropped, so
  // 23:59:59.5 also prints 00:00:00.
  const long long h = duration_cast<hours>(span).count() % 24;
  const long long m = duration_cast<minutes>(span).count() % 60;
  const long long s = duration_cast<seconds>(span).count() % 60;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", h, m, s);
  return text;
}

int UTools::CeiledInteger(int _value, int _remain) { return CutToLeadingDigits(_value, _remain); }

std::int64_t UTools::CeiledLong(std::int64_t _value, std::int64_t _remain) {
  return CutToLeadingDigits(_value, static_cast<double>(_remain));
}

std::vector<std::uint8_t> UTools::ConvertToBytes(std::string_view inputString) {
  const std::u16string units = utf8::ToUtf16(inputString);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    // Shifting and masking fixes the order whatever the host's byte order: U+AC00 gives 00 AC. A
    // code point above U+FFFF takes two units, so four bytes.
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

std::vector<std::uint8_t> UTools::AppendTwoByteArrays(const std::vector<std::uint8_t>& arrayA,
                                                      const std::vector<std::uint8_t>& arrayB) {
  std::vector<std::uint8_t> out;
  out.reserve(arrayA.size() + arrayB.size());
  out.insert(out.end(), arrayA.begin(), arrayA.end());
  out.insert(out.end(), arrayB.begin(), arrayB.end());
  return out;
}

// An empty result means the cipher failed: even an empty text encrypts to one padding block, which
// is 24 Base64 digits.
std::string UTools::Encrypt(std::string_view textToEncrypt, std::string_view key) {
  std::string cipher;
  if (!RunCipher(true, key, reinterpret_cast<const unsigned char*>(textToEncrypt.data()), textToEncrypt.size(),
                 cipher)) {
    return {};
  }
  return EncodeBase64(cipher);
}

UTools::DecryptResult UTools::Decrypt(std::string_view textToDecrypt, std::string_view key) {
  DecryptResult result;
  const auto cipher = DecodeBase64(textToDecrypt, result.error);
  if (!cipher) return result;
  // Padding makes even an empty text one block long, so zero bytes cannot come from Encrypt.
  // Checking here gives a more exact error than the cipher's refusal.
  if (cipher->empty() || cipher->size() % 16 != 0) {
    result.error = "cipher text of " + std::to_string(cipher->size()) + " bytes is not whole 16-byte blocks";
    return result;
  }
  std::string plain;
  if (!RunCipher(false, key, reinterpret_cast<const unsigned char*>(cipher->data()), cipher->size(), plain)) {
    result.error = "padding does not check out: wrong key or damaged cipher text";
    return result;
  }
  // text is set only at this point, so a result converts to true only after all stages passed.
  result.text = utf8::Sanitize(plain);
  return result;
}

// Returns an empty string if the digest fails. Each byte gives two digits, high half first, so
// leading zeros stay: 0x0A becomes "0a".
std::string UTools::GetHashString(std::string_view _origin) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(_origin.data(), _origin.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

// Seeds a new generator for each shuffle, so concurrent shuffles share no generator state.
std::mt19937 UTools::NewGenerator() { return std::mt19937(std::random_device{}()); }
