// The encodings of the API's bodies and the leaderboards' page tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/http/codec.h"
#include "server/http/page_token.h"

namespace {

using server::Base64;
using server::FromBase64;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(HttpCodec, Base64RoundTripsEveryLengthInBothAlphabets) {
  std::vector<uint8_t> data;
  // Covers lengths 0 to 39, so each remainder modulo 3, and with it each padding form, comes up
  // many times. The byte is appended after the checks, which makes the first pass the empty input.
  for (int i = 0; i < 40; ++i) {
    for (bool url : {false, true}) {
      const std::string text = Base64(data.data(), data.size(), url);
      const auto back = FromBase64(text, url);
      ASSERT_TRUE(back.has_value()) << text;
      EXPECT_EQ(*back, data) << text;
    }
    // The cast wraps modulo 256: the first bytes are 250, 31 and 68, so high and low values mix.
    data.push_back(static_cast<uint8_t>(i * 37 + 250));
  }
}

TEST(HttpCodec, Base64KnownTexts) {
  // Four bytes are one full group of three (Zm9v) and one byte over, which takes two characters
  // and, in the standard form only, two padding signs.
  EXPECT_EQ(Base64(Bytes("foob").data(), 4, false), "Zm9vYg==");
  EXPECT_EQ(Base64(Bytes("foob").data(), 4, true), "Zm9vYg");
  // The bits split into 62, 63 and 60, so both characters that differ between the alphabets
  // appear: + and / against - and _.
  const std::vector<uint8_t> high = {0xfb, 0xff};
  EXPECT_EQ(Base64(high.data(), high.size(), false), "+/8=");
  EXPECT_EQ(Base64(high.data(), high.size(), true), "-_8");
}

TEST(HttpCodec, Base64RefusesEveryOtherSpelling) {
  struct Case {
    const char* text;
    bool url;
  };
  // Each text is one slip away from a valid spelling. In Zm9vYh== the h is 33 (100001) where g is
  // 32 (100000): its low four bits belong to no byte and must be zero, or two texts would decode
  // to the same bytes.
  for (const Case& c : std::vector<Case>{
           {"Zm9vYg", false},     // padding missing
           {"Zm9vYg=", false},    // padding short
           {"Zm9vY===", false},   // too much padding
           {"Zm9v Yg==", false},  // a space
           {"Zm9vYh==", false},   // bits left over that are not zero
           {"-_8=", false},       // the url alphabet in the standard one
           {"+/8", true},         // the standard alphabet in the url one
           {"Zm9vY", true},       // a length no bytes have
           {"Zm9vYg==", true},    // padding in the url form
       })
    EXPECT_FALSE(FromBase64(c.text, c.url).has_value()) << c.text;
}

TEST(HttpCodec, Sha256AndHmacKnownAnswers) {
  EXPECT_EQ(server::Sha256Hex(Bytes("abc").data(), 3),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231, test case 2.
  const std::string mac = server::HmacSha256("Jefe", "what do ya want for nothing?");
  // The MAC comes as raw bytes in a string. Unsigned copies keep b >> 4 within 0 to 15; a negative
  // char would index before the digits.
  const std::vector<uint8_t> raw(mac.begin(), mac.end());
  std::string hex;
  for (uint8_t b : raw) {
    static const char* digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  EXPECT_EQ(hex, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(HttpCodec, SameBytesComparesLengthAndEveryByte) {
  EXPECT_TRUE(server::SameBytes("secret", "secret"));
  EXPECT_FALSE(server::SameBytes("secret", "secreT"));
  EXPECT_FALSE(server::SameBytes("Secret", "secret"));
  EXPECT_FALSE(server::SameBytes("secret", "secre"));
  EXPECT_TRUE(server::SameBytes("", ""));
}

constexpr const char* kBoard = "CgkIreefpop0EAIQAQ";

TEST(HttpPageToken, ReadsBackItsOffset) {
  // The last offset needs more than 32 bits, so a narrowing on the way would show.
  for (int64_t offset : {int64_t{0}, int64_t{25}, int64_t{999999}, int64_t{1} << 40}) {
    const std::string token = server::MakePageToken("key", kBoard, "week", offset);
    EXPECT_EQ(server::ReadPageToken("key", token, kBoard, "week"), offset) << token;
  }
}

TEST(HttpPageToken, IsBoundToItsBoardSpanAndKey) {
  const std::string token = server::MakePageToken("key", kBoard, "all", 50);
  // Each call changes one of board, span and key and keeps the other two right, so a refusal can
  // only come from that one.
  EXPECT_FALSE(server::ReadPageToken("key", token, "CgkIreefpop0EAIQBQ", "all").has_value());
  EXPECT_FALSE(server::ReadPageToken("key", token, kBoard, "week").has_value());
  EXPECT_FALSE(server::ReadPageToken("other key", token, kBoard, "all").has_value());
}

TEST(HttpPageToken, RefusesForgedAndBrokenTokens) {
  const std::string token = server::MakePageToken("key", kBoard, "all", 50);
  const size_t dot = token.find('.');
  // Another offset under the old MAC.
  const std::string payload = std::string(kBoard) + " all 5000";
  // The substring starts at the dot, so the forged token keeps the separator and the MAC issued
  // for offset 50.
  const std::string forged =
      Base64(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), true) + token.substr(dot);
  std::string flipped = token;
  // Picks a letter that surely differs from the present one, whatever the token ends in.
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  for (const std::string& bad : {forged, flipped, token.substr(0, dot), std::string(), std::string("."),
                                 std::string("not a token"), token + "x"})
    EXPECT_FALSE(server::ReadPageToken("key", bad, kBoard, "all").has_value()) << bad;
}

}  // namespace
