// Players: registration, tokens, names, link codes, sign-in and profiles.
#include <regex>

#include "tests/server/store_fixture.h"

namespace store_test {
namespace {

using server::Store;

// Tokens are tried on two stores, one that registered them and one that has never seen them, so
// the cached path and the database path must agree.
TEST_F(StoreTest, RegisteredTokenAuthenticatesAndOnlyItsOwnSecretDoes) {
  const Store::Installation a = store_->Register("Ann");
  const Store::Installation b = store_->Register("Bob");
  EXPECT_TRUE(std::regex_match(a.token, std::regex("rp1\\.[0-9a-f]{32}\\.[A-Za-z0-9_-]{43}")));
  // A token is "rp1." (4 characters), the id (32), a dot and the secret (43). So the id starts at
  // 4 and the secret at 4 + 32 + 1 = 37, the offset used by the substr calls in these tests.
  EXPECT_EQ(a.token.substr(4, 32), a.installationId);
  EXPECT_NE(a.playerId, b.playerId);
  EXPECT_EQ(store_->Authenticate(a.token), a.playerId);
  EXPECT_EQ(store_->Authenticate(b.token), b.playerId);

  // Only the hash of the secret is kept.
  const std::string secret = a.token.substr(37);
  // Looks for the secret's text both inside the stored column and as the whole of it, so a prefix
  // or suffix around a plain secret would be found too.
  EXPECT_EQ(Sql("SELECT count(*) FROM installations WHERE position(convert_to('" + secret +
                "', 'UTF8') IN secret_sha256) > 0 OR secret_sha256 = convert_to('" + secret + "', 'UTF8')"),
            "0");
  // A SHA-256 digest is 32 bytes, while the secret's text is 43.
  EXPECT_EQ(Sql("SELECT octet_length(secret_sha256) FROM installations WHERE id = '" + a.installationId + "'"), "32");

  std::string wrong = a.token;
  // Swaps the last character for another of the same alphabet, so the token keeps its shape and
  // can fail only on the comparison of the secret.
  wrong.back() = wrong.back() == 'A' ? 'B' : 'A';
  // Both halves are real but come from different installations. It must fail, or any valid secret
  // would open any known id.
  const std::string othersSecret = "rp1." + a.installationId + "." + b.token.substr(37);
  const std::string unknownId = "rp1." + std::string(32, '0') + "." + secret;
  // A second store (another server process) has nothing cached: it asks the database.
  Store cold(*pool_);
  // The order inside the loop matters: the wrong tokens come first, while the cold store has
  // nothing cached, then the right one, and then a wrong one again when the id is known.
  for (Store* s : {store_.get(), &cold}) {
    EXPECT_EQ(s->Authenticate(wrong), std::nullopt);
    EXPECT_EQ(s->Authenticate(othersSecret), std::nullopt);
    EXPECT_EQ(s->Authenticate(unknownId), std::nullopt);
    EXPECT_EQ(s->Authenticate(a.token), a.playerId);
    EXPECT_EQ(s->Authenticate(wrong), std::nullopt) << "once cached, a wrong secret still fails";
  }
}

TEST_F(StoreTest, MalformedTokensAreSimplyUnknown) {
  const Store::Installation a = store_->Register("Ann");
  const std::string id = a.installationId, secret = a.token.substr(37);
  // Most cases break one thing in a real token: the tag, a dot, the length of the secret, a
  // character outside its alphabet, or a trailing newline. The rest are too short or carry SQL
  // text where the id belongs.
  const std::string cases[] = {"",
                               "rp1.",
                               "rp2." + id + "." + secret,
                               "rp1." + id + secret,
                               "rp1." + id + "." + secret + "x",
                               "rp1." + id + "." + secret.substr(1),
                               "rp1." + id.substr(0, 31) + "X." + secret,
                               "RP1." + id + "." + secret,
                               "rp1." + id + "." + secret.substr(0, 42) + "=",
                               "rp1.' OR 1=1 --" + std::string(60, 'a'),
                               a.token + "\n"};
  for (const auto& t : cases) EXPECT_EQ(store_->Authenticate(t), std::nullopt) << t;

  // Neither a malformed token nor a known installation costs a trip to the
  // database: both are answered while it is down.
  auto& pg = test_support::SharedPgCluster();
  // Stopping the cluster turns any hidden query into a DbUnavailable, so the answers below prove
  // that no query was made.
  pg.Stop();
  for (const auto& t : cases) EXPECT_EQ(store_->Authenticate(t), std::nullopt) << t;
  EXPECT_EQ(store_->Authenticate(a.token), a.playerId);
  // The id is cached from Register, so a wrong secret of the right length can be refused without
  // the database.
  EXPECT_EQ(store_->Authenticate("rp1." + id + "." + std::string(43, 'x')), std::nullopt);
  // Well formed but not cached: only the database could tell whether this id exists. The store
  // must throw here, because answering "unknown" would turn an outage into a rejected player.
  EXPECT_THROW(store_->Authenticate("rp1." + std::string(32, 'a') + "." + secret), server::DbUnavailable);
  // The cluster is shared by the tests of this binary, so it is started again before the next one
  // needs it.
  pg.Start();
}

TEST_F(StoreTest, NamesAreKeptAsGivenWithinTheirShape) {
  const std::string tilde32(32, '~');
  // The limit of 32 counts code points, not bytes. This name takes 96 bytes and is accepted, while
  // the same name with one "x" added has 33 code points and is refused below.
  const std::string hangul32 = [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += "\xEA\xB2\x8C";  // 32 code points, 96 bytes
    return s;
  }();
  for (const std::string& ok :
       {std::string("A"), tilde32, hangul32, std::string("  spaced  "), std::string("O'Neil")}) {
    const auto inst = store_->Register(ok);
    EXPECT_EQ(inst.name, ok);
    EXPECT_EQ(store_->Profiles({inst.playerId}).at(0).name, ok);
  }
  // Besides the empty and the too long names, these hold control characters (tab, newline, DEL and
  // U+0085 as two bytes), bytes that are not UTF-8, and a three-byte character cut after its
  // second byte.
  for (const std::string& bad :
       {std::string(), std::string(33, 'x'), hangul32 + "x", std::string("tab\there"), std::string("nl\n"),
        std::string("\x7F"), std::string("\xC2\x85"), std::string("\xFF\xFE"), std::string("\xEA\xB2")})
    EXPECT_THROW(store_->Register(bad), std::invalid_argument) << bad;

  const auto inst = store_->Register("Ann");
  EXPECT_TRUE(store_->Rename(inst.playerId, "Annie"));
  EXPECT_EQ(store_->Profiles({inst.playerId}).at(0).name, "Annie");
  // An unknown player gives false, while a name of the wrong shape throws, so a caller can tell
  // the two apart.
  EXPECT_FALSE(store_->Rename(std::string(32, 'f'), "Nobody"));
  EXPECT_THROW(store_->Rename(inst.playerId, std::string(33, 'x')), std::invalid_argument);
}

TEST_F(StoreTest, LinkCodeMakesASecondInstallationOnceWithinTenMinutes) {
  const auto first = store_->Register("Ann");
  const Store::LinkCode code = store_->MakeLinkCode(first.playerId);
  // The alphabet leaves out I, O, 0 and 1, which are easily mixed up when a code is read from one
  // screen and typed on another.
  EXPECT_TRUE(std::regex_match(code.code, std::regex("[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{4}-"
                                                     "[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{4}")))
      << code.code;
  EXPECT_EQ(code.expiresInS, 600);
  // Ten minutes by the database's clock, and the code itself is not stored.
  const int left = std::stoi(Sql("SELECT extract(epoch FROM expires_at - now())::int FROM link_codes"));
  // The lower bound leaves five seconds for a slow run between making the code and reading its
  // row.
  EXPECT_GE(left, 595);
  EXPECT_LE(left, 600);
  const std::string plain = code.code.substr(0, 4) + code.code.substr(5);
  // The hash is taken over the eight characters without the dash. Redeeming has to bring the typed
  // text to this same form before hashing, or it would never find the row.
  EXPECT_EQ(Sql("SELECT count(*) FROM link_codes WHERE code_sha256 = sha256(convert_to('" + plain + "', 'UTF8'))"),
            "1");

  // Dash and case do not matter.
  std::string typed = plain;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto second = store_->RedeemLinkCode(typed);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->playerId, first.playerId);
  EXPECT_EQ(second->name, "Ann");
  // Linking adds an installation to the same player and replaces none, so both tokens must go on
  // working.
  EXPECT_NE(second->installationId, first.installationId);
  EXPECT_EQ(store_->Authenticate(second->token), first.playerId);
  EXPECT_EQ(store_->Authenticate(first.token), first.playerId);

  EXPECT_EQ(store_->RedeemLinkCode(code.code), std::nullopt) << "a code is used once";
  // One character short. Like the two cases after it, this gives no result and does not throw,
  // just as a used code does.
  EXPECT_EQ(store_->RedeemLinkCode("ABCD-EFG"), std::nullopt);
  EXPECT_EQ(store_->RedeemLinkCode("ABCD-EFG1"), std::nullopt);  // 1 is not a letter of codes
  EXPECT_EQ(store_->RedeemLinkCode(""), std::nullopt);
}

TEST_F(StoreTest, ExpiredLinkCodeIsRefused) {
  const auto first = store_->Register("Ann");
  // Two live codes for one player: making the second must not cancel the first, and expiry must be
  // judged for each code by itself.
  const auto fresh = store_->MakeLinkCode(first.playerId);
  const auto stale = store_->MakeLinkCode(first.playerId);
  // Rows are found by the hash of the undashed code, so the dash at position 4 is cut out before
  // the UPDATE picks its row.
  const std::string stalePlain = stale.code.substr(0, 4) + stale.code.substr(5);
  // Ten minutes and a second later, by the database's clock.
  Sql("UPDATE link_codes SET expires_at = now() - interval '1 second' WHERE code_sha256 = sha256(convert_to('" +
      stalePlain + "', 'UTF8'))");
  EXPECT_EQ(store_->RedeemLinkCode(stale.code), std::nullopt);
  EXPECT_TRUE(store_->RedeemLinkCode(fresh.code));
}

TEST_F(StoreTest, SignInCountsWholeDaysSinceTheLastOne) {
  const auto a = store_->Register("Ann");
  Store::SignIn s = store_->SignInNow(a.playerId);
  EXPECT_EQ(s.playerId, a.playerId);
  EXPECT_EQ(s.name, "Ann");
  EXPECT_EQ(s.daysSinceLastPlayed, std::nullopt) << "first time";
  EXPECT_EQ(store_->DaysSinceLastPlayed(a.playerId), std::nullopt);

  // The extra five hours show that days are cut down to whole ones: 3 days 5 hours counts as 3.
  Sql("UPDATE players SET last_played_at = now() - interval '3 days 5 hours'");
  EXPECT_EQ(store_->SignInNow(a.playerId).daysSinceLastPlayed, 3);
  // This returns what the last sign-in found. Worked out again from last_played_at it would be 0,
  // since that sign-in has just moved the time to now.
  EXPECT_EQ(store_->DaysSinceLastPlayed(a.playerId), 3) << "as of the last sign-in";
  EXPECT_EQ(store_->SignInNow(a.playerId).daysSinceLastPlayed, 0);
  // An unknown player is reported by an empty playerId, not by an exception.
  EXPECT_TRUE(store_->SignInNow(std::string(32, 'e')).playerId.empty());
}

TEST_F(StoreTest, ProfilesComeInTheOrderAskedWithoutUnknownIds) {
  const auto a = store_->Register("Ann"), b = store_->Register("Bob"), c = store_->Register("Cy");
  // The fourth entry is two real ids joined by a comma. It must count as one unknown id, for if
  // the list were split at commas, Bob and Ann would come back once more and the size would be 5.
  const auto got = store_->Profiles({c.playerId, "nobody", a.playerId, b.playerId + "," + a.playerId, b.playerId});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, "Cy");
  EXPECT_EQ(got[1].name, "Ann");
  EXPECT_EQ(got[2].name, "Bob");
  EXPECT_TRUE(store_->Profiles({}).empty());
}

}  // namespace
}  // namespace store_test
