/*
 * Converts a player record to and from lines of name=value text. The member index decides a
 * value's form in both directions: below kStartDateMember it is a decimal integer, at that index a
 * JSON string or null, and above it an array of such entries or null. PlayerDataToText quotes
 * strings through QuoteJson, and PlayerDataFromText decodes them with a JsonReader made for each
 * value that is not an integer. Reading takes lines in any order, leaves members not named at
 * their defaults, and stops at the first fault with its line number.
 */
#include "tools/save/save_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "base/utf8.h"

namespace {

void AppendEscape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out.push_back(kHex[(code >> 4) & 0xF]);
  out.push_back(kHex[code & 0xF]);
}

// A cursor over one value of a line.
class JsonReader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit JsonReader(std::string_view text) : text_(text) {}

  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Spaces are skipped even when c is not found, but the cursor then stays on the character that
  // did not match.
  bool Take(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Matches a prefix, not a whole word: "nullx" passes here as null, and the x is caught by the
  // caller's AtEnd check. pos_ never passes the end, so substr cannot throw.
  bool TakeWord(std::string_view word) {
    SkipSpace();
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // A JSON string or null.
  bool Entry(StringList::Entry& out, std::string& error) {
    if (TakeWord("null")) {
      out.reset();
      return true;
    }
    // Decoding goes into a local string, so out is left unchanged when the string is bad.
    std::string s;
    if (!String(s, error)) return false;
    out = std::move(s);
    return true;
  }

  // Appends to out and validates all of it at the closing quote, so out must come in empty.
  bool String(std::string& out, std::string& error) {
    if (!Take('"')) return Error(error, "expected a JSON string or null");
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      // Validity is judged on the finished string because raw bytes are copied one at a time, and
      // a multi-byte character is incomplete in between. Error returns false, which makes the
      // whole expression false.
      if (c == '"') return utf8::IsValid(out) || Error(error, "string is not valid UTF-8");
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Error(error, "unescaped control character in a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // A backslash as the very last character leaves nothing to escape and ends up as an
      // unterminated string.
      if (pos_ >= text_.size()) break;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t cp;
          if (!Hex4(cp)) return Error(error, "bad \\u escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low;
            if (!TakeWord("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
              return Error(error, "unpaired surrogate in \\u escape");
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low half is valid only straight after a high one, and that case is consumed above.
            return Error(error, "unpaired surrogate in \\u escape");
          }
          utf8::Append(out, cp);
          break;
        }
        default:
          return Error(error, std::string("unknown escape \\") + e);
      }
    }
    return Error(error, "unterminated string");
  }

 private:
  // Needs four digits of either case and moves past them: 00e9 gives 0xE9. The length is tested
  // first so that the loop can read without checking for the end.
  bool Hex4(char32_t& cp) {
    if (text_.size() - pos_ < 4) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      int d;
      if (h >= '0' && h <= '9') d = h - '0';
      else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
      else return false;
      cp = cp * 16 + static_cast<char32_t>(d);
    }
    return true;
  }
  // Always returns false, so a caller can set the message and fail in one return statement.
  static bool Error(std::string& error, std::string message) {
    error = std::move(message);
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Also drops a trailing '\r', so text with CRLF line ends reads like text with plain ones. The
// result is a view into the same text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string QuoteJson(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      // Here continue moves the for loop to the next byte, skipping the range tests below the
      // switch.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      AppendEscape(out, c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      AppendEscape(out, static_cast<unsigned char>(text[++i]));  // U+0080..U+009F
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

std::string PlayerDataToText(const PlayerData& data, std::span<const int> memberOrder) {
  static const auto kAll = [] {
    std::array<int, PlayerData::kMemberCount> all{};
    for (int i = 0; i < PlayerData::kMemberCount; ++i) all[static_cast<std::size_t>(i)] = i;
    return all;
  }();
  // memberOrder is only a span, so the fallback list it is pointed at must be static to stay alive
  // through the loop.
  if (memberOrder.empty()) memberOrder = kAll;
  std::string out;
  for (int i : memberOrder) {
    out += PlayerData::PlainNames()[static_cast<std::size_t>(i)];
    out.push_back('=');
    if (i < PlayerData::kStartDateMember) {
      out += std::to_string(data.Integer(i));
    } else if (i == PlayerData::kStartDateMember) {
      out += data.startDate() ? QuoteJson(*data.startDate()) : "null";
    } else if (!data.weekMoney()) {
      out += "null";
    } else {
      out.push_back('[');
      bool first = true;
      for (const auto& entry : *data.weekMoney()) {
        if (!first) out.push_back(',');
        first = false;
        // A null entry stays a bare null, distinct from an empty string, which is written as a
        // pair of quotes.
        out += entry ? QuoteJson(*entry) : "null";
      }
      out.push_back(']');
    }
    out.push_back('\n');
  }
  return out;
}

PlayerDataTextResult PlayerDataFromText(std::string_view text) {
  PlayerDataTextResult result;
  PlayerData data;
  std::array<bool, PlayerData::kMemberCount> seen{};
  int lineNumber = 0;
  // Filled values stay in the local data until the end, so a failed result carries a message and
  // no half-read record.
  const auto fail = [&](std::string message) {
    result.error = "line " + std::to_string(lineNumber) + ": " + message;
    return result;
  };
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // The last line needs no newline: find then gives npos, substr takes the rest, and text
    // becomes empty to end the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) continue;
    // Splits at the first '=', so any later ones belong to the value.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("expected name=value");
    const std::string_view name = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    int member = -1;
    for (int i = 0; i < PlayerData::kMemberCount; ++i) {
      if (PlayerData::PlainNames()[static_cast<std::size_t>(i)] == name) member = i;
    }
    if (member < 0) return fail("unknown member \"" + std::string(name) + "\"");
    if (seen[static_cast<std::size_t>(member)]) return fail("member " + std::string(name) + " given twice");
    seen[static_cast<std::size_t>(member)] = true;

    if (member < PlayerData::kStartDateMember) {
      std::int64_t n = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // from_chars stops at the first character it cannot use, so ptr must reach the end: "12x" is
      // refused instead of read as 12. A leading '+' or a fraction fails too.
      if (ec != std::errc() || ptr != value.data() + value.size() || value.empty()) {
        return fail(std::string(name) + ": not a decimal integer in range");
      }
      // Parsing as 64 bits first lets a number too large for the member reach SetInteger and get
      // its own message.
      if (!data.SetInteger(member, n)) return fail(std::string(name) + ": " + std::string(value) + " does not fit 32 bits");
      continue;
    }
    JsonReader reader(value);
    std::string error;
    if (member == PlayerData::kStartDateMember) {
      StringList::Entry startDate;
      if (!reader.Entry(startDate, error)) return fail(std::string(name) + ": " + error);
      data.startDate(std::move(startDate));
    } else if (reader.TakeWord("null")) {
      data.weekMoney(nullptr);
    } else {
      if (!reader.Take('[')) return fail(std::string(name) + ": expected a JSON array or null");
      auto list = std::make_shared<StringList>();
      if (!reader.Take(']')) {
        // An entry must follow each comma, so a trailing one as in ["a",] fails in Entry when it
        // meets the bracket.
        do {
          StringList::Entry entry;
          if (!reader.Entry(entry, error)) return fail(std::string(name) + ": " + error);
          list->Add(std::move(entry));
        } while (reader.Take(','));
        if (!reader.Take(']')) return fail(std::string(name) + ": expected , or ]");
      }
      data.weekMoney(std::move(list));
    }
    // The value must fill the rest of the line; only spaces and tabs may follow it.
    reader.SkipSpace();
    if (!reader.AtEnd()) return fail(std::string(name) + ": unexpected text after the value");
  }
  result.data = std::move(data);
  return result;
}
