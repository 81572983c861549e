// Boards: the best kept, ranks with ties, pages from an offset and centred on
// the player, weekly beside all-time, and the game's week rule.
#include <algorithm>
#include <map>
#include <random>

#include "server/store/week.h"
#include "tests/server/store_fixture.h"

namespace store_test {
namespace {

using server::Store;
// Exercises the score boards through the store: keeping the best score, ranking, paging from an
// offset or around a player, and separating weeks. Tests submit scores, read pages back and
// compare names and ranks in order. A rank is one more than the number of strictly higher scores,
// while a row's place also orders equal scores, so both are checked. Some tests go to the tables
// with SQL, to compare the counts with the rows or to shift scores into an earlier week.
const std::string kLevel = "CgkIreefpop0EAIQAQ";
const std::string kRescue = "CgkIreefpop0EAIQBQ";

std::vector<int64_t> Ranks(const Store::Page& p) {
  std::vector<int64_t> r;
  for (const auto& row : p.rows) r.push_back(row.rank);
  return r;
}
std::vector<std::string> Names(const Store::Page& p) {
  std::vector<std::string> r;
  for (const auto& row : p.rows) r.push_back(row.name);
  return r;
}

class BoardTest : public StoreTest {
 protected:
  // Registers and submits in one step, so the order of calls is the order in which scores are
  // reached. Tests that expect an order among equal scores depend on it.
  std::string Player(const std::string& name, int64_t score, const std::string& board = kLevel) {
    const auto inst = store_->Register(name);
    store_->SubmitScore(board, inst.playerId, score, "");
    return inst.playerId;
  }
};

TEST_F(BoardTest, BestIsKeptAndEqualScoresShareTheFirstRank) {
  const std::string ann = Player("Ann", 40);
  const std::string bob = Player("Bob", 30);  // reaches 30 before Cy
  const std::string cy = Player("Cy", 12);
  // Cy rises from 12 to 30 after Bob is already there, so Cy shares Bob's rank but is listed below
  // him.
  EXPECT_EQ(store_->SubmitScore(kLevel, cy, 30, "").best, 30);
  const std::string dee = Player("Dee", 10);
  const Store::Best kept = store_->SubmitScore(kLevel, ann, 5, "");
  EXPECT_EQ(kept.best, 40) << "a lower score does not replace the best";
  EXPECT_EQ(kept.weekBest, 40);

  const Store::Page all = store_->TopPage(kLevel, Store::Span::All, 0, 10, dee);
  EXPECT_EQ(Names(all), (std::vector<std::string>{"Ann", "Bob", "Cy", "Dee"}));
  // Ann alone is above the two 30s, so both rank 2. Dee has three players above and ranks 4; rank
  // 3 is skipped.
  EXPECT_EQ(Ranks(all), (std::vector<int64_t>{1, 2, 2, 4}));
  EXPECT_EQ(all.total, 4);
  // -1 says that no rows follow this page.
  EXPECT_EQ(all.nextOffset, -1);
  ASSERT_TRUE(all.player);
  EXPECT_EQ(all.player->rank, 4);
  EXPECT_EQ(all.player->score, 10);
  EXPECT_EQ(all.rows[2].playerId, cy);
  EXPECT_EQ(all.rows[1].playerId, bob);

  // Pages from an offset, the tie split across them.
  const Store::Page first = store_->TopPage(kLevel, Store::Span::All, 0, 2, ann);
  EXPECT_EQ(Names(first), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(first.nextOffset, 2);
  const Store::Page second = store_->TopPage(kLevel, Store::Span::All, first.nextOffset, 2, ann);
  EXPECT_EQ(Names(second), (std::vector<std::string>{"Cy", "Dee"}));
  // Cy opens the page at offset 2 yet ranks 2, not 3: a rank cannot be worked out from the offset
  // when a tie crosses the page edge.
  EXPECT_EQ(Ranks(second), (std::vector<int64_t>{2, 4}));
  EXPECT_EQ(second.nextOffset, -1);
  // An offset equal to the total gives an empty page, not an error.
  EXPECT_TRUE(store_->TopPage(kLevel, Store::Span::All, 4, 2, ann).rows.empty());

  // The other board is its own.
  EXPECT_EQ(store_->TopPage(kRescue, Store::Span::All, 0, 10, ann).total, 0);
  EXPECT_THROW(store_->SubmitScore("CgkIreefpop0EAIQZZ", ann, 1, ""), std::invalid_argument);
  EXPECT_THROW(store_->TopPage("nope", Store::Span::All, 0, 10, ann), std::invalid_argument);
}

TEST_F(BoardTest, PlayerPageIsCentredOnThePlayer) {
  std::vector<std::string> ids;
  // Scores run 100, 90, down to 20 without ties, so player i has rank i + 1.
  for (int i = 0; i < 9; ++i) ids.push_back(Player("P" + std::to_string(i), 100 - i * 10));  // P0 best
  const std::string none = store_->Register("Nobody").playerId;

  // P5 is at index 5 and a page of 3 keeps one row above, so it covers indexes 4 to 6 and the next
  // offset is 7.
  const Store::Page mid = store_->PlayerPage(kLevel, Store::Span::All, 3, ids[5]);
  EXPECT_EQ(Names(mid), (std::vector<std::string>{"P4", "P5", "P6"}));
  EXPECT_EQ(Ranks(mid), (std::vector<int64_t>{5, 6, 7}));
  ASSERT_TRUE(mid.player);
  EXPECT_EQ(mid.player->rank, 6);
  EXPECT_EQ(mid.nextOffset, 7);
  EXPECT_EQ(mid.total, 9);

  const Store::Page top = store_->PlayerPage(kLevel, Store::Span::All, 5, ids[1]);
  EXPECT_EQ(Names(top).front(), "P0") << "no room above: starts at the top";
  // A page of 4 keeps two rows above, so it starts at index 6 and holds only three rows. It is not
  // moved up to fill the fourth.
  const Store::Page last = store_->PlayerPage(kLevel, Store::Span::All, 4, ids[8]);
  EXPECT_EQ(Names(last), (std::vector<std::string>{"P6", "P7", "P8"}));
  EXPECT_EQ(last.nextOffset, -1);

  // A player without a score on the board gets the top page and no player entry.
  const Store::Page absent = store_->PlayerPage(kLevel, Store::Span::All, 3, none);
  EXPECT_FALSE(absent.player);
  EXPECT_EQ(Names(absent), (std::vector<std::string>{"P0", "P1", "P2"}));
}

TEST_F(BoardTest, PlayerPageInsideALongTieStartsAtThePlayersPlace) {
  std::vector<std::string> ids;
  ids.push_back(Player("Top", 50));
  for (int i = 0; i < 8; ++i) ids.push_back(Player("T" + std::to_string(i), 7));
  ids.push_back(Player("Low", 1));
  // T5 has index 6, so the page starts at index 5 with T4. Centring on the shared rank 2 instead
  // would start at Top and miss T5 altogether.
  const Store::Page p = store_->PlayerPage(kLevel, Store::Span::All, 3, ids[6]);  // T5, place 7
  EXPECT_EQ(Names(p), (std::vector<std::string>{"T4", "T5", "T6"}));
  EXPECT_EQ(Ranks(p), (std::vector<int64_t>{2, 2, 2}));
  const Store::Page end = store_->TopPage(kLevel, Store::Span::All, 8, 3, ids[0]);
  EXPECT_EQ(Names(end), (std::vector<std::string>{"T7", "Low"}));
  // Low has nine players above, Top and the eight tied ones, hence rank 10.
  EXPECT_EQ(Ranks(end), (std::vector<int64_t>{2, 10}));
}

// The counts behind the ranks against a plain count, after many raises.
TEST_F(BoardTest, RanksMatchACountOfEveryoneAboveAfterManyRaises) {
  // The fixed seed gives the same raises on every run, so a failure can be repeated.
  std::mt19937 rng(25);
  std::vector<std::string> ids;
  // The plain model of the board. A player who is never picked below has no entry, so its size,
  // not 40, is the expected total.
  std::map<std::string, int64_t> best;
  for (int i = 0; i < 40; ++i) ids.push_back(store_->Register("R" + std::to_string(i)).playerId);
  for (int n = 0; n < 300; ++n) {
    const std::string& id = ids[rng() % ids.size()];
    // Scores on every level of the counts' buckets: ties among small ones,
    // some in the thousands, a few past 2^18 and one far beyond.
    const int kind = static_cast<int>(rng() % 10);
    const int64_t score = kind < 5   ? rng() % 12
                          : kind < 8 ? rng() % 5000
                          : kind < 9 ? static_cast<int64_t>(rng() % (1 << 20))
                                     : (int64_t{1} << 40) + rng() % 3;
    store_->SubmitScore(kRescue, id, score, "");
    // Scores here are never negative, so 0 is a harmless start for a first submission. A first
    // score of 0 still creates an entry and counts as a player.
    best[id] = std::max(best.count(id) ? best[id] : 0, score);
  }
  // The limit of 100 exceeds the 40 players, so this page is the whole board and serves as the
  // reference for the slices below.
  const Store::Page page = store_->TopPage(kRescue, Store::Span::All, 0, 100, ids[0]);
  ASSERT_EQ(page.rows.size(), best.size());
  EXPECT_EQ(page.total, static_cast<int64_t>(best.size()));
  for (size_t i = 0; i < page.rows.size(); ++i) {
    const auto& row = page.rows[i];
    int64_t above = 0;
    // Strictly greater, so ties do not push each other down: scores 9, 7, 7 rank 1, 2, 2.
    for (const auto& [id, s] : best) above += s > row.score;
    EXPECT_EQ(row.score, best[row.playerId]);
    EXPECT_EQ(row.rank, above + 1) << row.name;
    if (i > 0) {
      EXPECT_GE(page.rows[i - 1].score, row.score);
    }
  }
  // Each level must count every scored player exactly once, so each sum equals the number of
  // players on the board. Period 0 holds the all-time counts.
  for (int level = 0; level < 4; ++level)
    EXPECT_EQ(Sql("SELECT sum(players) FROM score_counts WHERE board = '" + kRescue +
                  "' AND period = 0 AND level = " + std::to_string(level)),
              std::to_string(best.size()));
  // Every page from an offset is the same slice of the whole.
  for (int64_t offset = 0; offset < page.total; offset += 7) {
    const Store::Page slice = store_->TopPage(kRescue, Store::Span::All, offset, 7, ids[0]);
    // An empty slice would let the loop below pass without comparing anything.
    ASSERT_FALSE(slice.rows.empty()) << offset;
    for (size_t i = 0; i < slice.rows.size(); ++i) {
      EXPECT_EQ(slice.rows[i].playerId, page.rows[offset + i].playerId) << offset + i;
      EXPECT_EQ(slice.rows[i].rank, page.rows[offset + i].rank) << offset + i;
    }
  }
  // Every player's centred page is the slice of the whole around their place.
  for (size_t at = 0; at < page.rows.size(); ++at) {
    const Store::Page centred = store_->PlayerPage(kRescue, Store::Span::All, 5, page.rows[at].playerId);
    // A page of 5 keeps two rows above. The index is unsigned, so at - 2 would wrap for the first
    // two places; they start at 0 instead.
    const size_t from = at < 2 ? 0 : at - 2;
    // Near the end the page is cut short: with 40 rows, place index 39 gives 37 to 40, three rows.
    const size_t to = std::min(page.rows.size(), from + 5);
    ASSERT_EQ(centred.rows.size(), to - from) << at;
    for (size_t i = 0; i < centred.rows.size(); ++i) {
      EXPECT_EQ(centred.rows[i].playerId, page.rows[from + i].playerId) << at << " " << i;
      EXPECT_EQ(centred.rows[i].rank, page.rows[from + i].rank) << at << " " << i;
    }
    EXPECT_EQ(centred.nextOffset, to < page.rows.size() ? static_cast<int64_t>(to) : -1) << at;
    ASSERT_TRUE(centred.player);
    EXPECT_EQ(centred.player->rank, page.rows[at].rank);
  }
  // The counts rebuilt from the rows are the counts kept.
  const std::string kept =
      Sql("SELECT string_agg(level || ':' || bucket || ':' || shard || ':' || players, ',' "
          "ORDER BY level, bucket, shard) FROM score_counts WHERE players > 0");
  // The snapshot had to be taken before this call. Buckets with no players are left out of both,
  // so an emptied bucket that is still stored does not count as a difference.
  Sql("SELECT reefpop_rebuild_counts('" + kRescue + "', 0)");
  EXPECT_EQ(Sql("SELECT string_agg(level || ':' || bucket || ':' || shard || ':' || players, ',' "
                "ORDER BY level, bucket, shard) FROM score_counts WHERE players > 0"),
            kept);
  // Checked apart because the players > 0 filter above would hide a negative count.
  EXPECT_EQ(Sql("SELECT count(*) FROM score_counts WHERE players < 0"), "0");
}

TEST_F(BoardTest, WeeklyBoardHoldsOnlyThisWeeksBest) {
  const std::string ann = Player("Ann", 50);
  const std::string bob = Player("Bob", 30);
  // Move this week's rows to last week, as if a week had passed.
  const std::string week = std::to_string(server::GameWeekNow().Period());
  // Rows and counts must move together, or the week's ranks and totals would no longer match its
  // scores. The all-time rows keep period 0 and are untouched.
  Sql("UPDATE scores SET period = period - 1 WHERE period = " + week);
  Sql("UPDATE score_counts SET period = period - 1 WHERE period = " + week);

  EXPECT_EQ(store_->TopPage(kLevel, Store::Span::Week, 0, 10, ann).total, 0);
  // 20 is below Ann's all-time 50 but is her first score of the new week, so it becomes the week's
  // best while the all-time best stays.
  const Store::Best b = store_->SubmitScore(kLevel, ann, 20, "");
  EXPECT_EQ(b.best, 50);
  EXPECT_EQ(b.weekBest, 20);
  const Store::Page weekly = store_->TopPage(kLevel, Store::Span::Week, 0, 10, bob);
  EXPECT_EQ(Names(weekly), (std::vector<std::string>{"Ann"}));
  EXPECT_EQ(weekly.rows[0].score, 20);
  EXPECT_FALSE(weekly.player) << "Bob has no score this week";
  const Store::Page all = store_->TopPage(kLevel, Store::Span::All, 0, 10, bob);
  EXPECT_EQ(Names(all), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(all.rows[0].score, 50);
}

// Weeks start on Sunday, and week 0 is the one holding 1 January, even when that day is itself a
// Sunday. The cases fit (days since 1 January + weekday of 1 January, Sunday as 0) / 7, rounded
// down: 3 January 2027 gives (2 + 5) / 7 = 1, and 31 December 2000 gives (365 + 6) / 7 = 53.
TEST(GameWeek, FollowsTheGamesRuleAndTellsYearsApart) {
  using namespace std::chrono;
  struct Case {
    sys_days day;
    int year, week;
  } cases[] = {
      {sys_days{2027y / January / 1}, 2027, 0},     // a Friday: week 0 is 27 Dec - 2 Jan
      {sys_days{2027y / January / 2}, 2027, 0},     // Saturday
      {sys_days{2027y / January / 3}, 2027, 1},     // the first Sunday starts week 1
      {sys_days{2027y / December / 31}, 2027, 52},  // Friday
      {sys_days{2028y / January / 1}, 2028, 0},     // Saturday, the next year's week 0
      {sys_days{2028y / January / 2}, 2028, 1},
      {sys_days{2023y / January / 1}, 2023, 0},  // a Sunday
      {sys_days{2023y / January / 8}, 2023, 1},
      {sys_days{2023y / December / 31}, 2023, 52},
      {sys_days{2024y / December / 31}, 2024, 52},  // a leap year's Tuesday
      {sys_days{2024y / January / 7}, 2024, 1},
      {sys_days{2000y / December / 31}, 2000, 53},  // a leap year from a Saturday: 54 weeks
  };
  for (const auto& c : cases) {
    const server::GameWeek w = server::GameWeekOf(c.day);
    EXPECT_EQ(w.year, c.year) << c.day.time_since_epoch().count();
    EXPECT_EQ(w.week, c.week) << c.day.time_since_epoch().count();
  }
  // Both days are in week 0, so the period must carry the year too; otherwise one year's scores
  // would appear on another year's weekly board.
  EXPECT_NE(server::GameWeekOf(sys_days{2027y / January / 1}).Period(),
            server::GameWeekOf(sys_days{2028y / January / 1}).Period());
  EXPECT_NE(server::GameWeekOf(sys_days{2027y / January / 1}).Period(), 0) << "0 is the all-time span";
  EXPECT_EQ(Store::CurrentWeek(), server::GameWeekNow().week);
}

}  // namespace
}  // namespace store_test
