// The boards: best scores all-time and by week, ranks and pages.
//
// A rank is 1 + the players with a higher score, summed from the counts the
// schema keeps beside the rows (score_counts: a tree of 64-way buckets), so it
// costs the same on a board of any size. A page starts at a position: the
// score holding it is found down the same tree, and the rows come from the
// board's index, skipping only inside that one score.
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "server/store/catalogue.h"
#include "server/store/store_internal.h"
#include "server/store/week.h"

namespace server {

namespace {

constexpr detail::Statement kSubmit{"score_submit",
                                    "SELECT best, week_best FROM reefpop_submit_score($1, $2::int, $3, $4::bigint)"};
constexpr detail::Statement kOwn{
    "score_own",
    "SELECT s.score, s.reached_at, p.name FROM scores s JOIN players p ON p.id = s.player_id "
    "WHERE s.board = $1 AND s.period = $2::int AND s.player_id = $3"};
constexpr detail::Statement kAboveAndTotal{"score_above_total",
                                           "SELECT reefpop_above($1, $2::int, $3::bigint), reefpop_total($1, $2::int)"};
// Equal scores: who reached it first comes first. The player's place among
// them is counted from the nearer end of the tie (guessed from when its first
// and last reached it; the tie's size comes from the counts), so a long tie
// costs at most half its length.
constexpr detail::Statement kEqualBefore{
    "score_equal_before",
    "WITH t AS (SELECT (SELECT reached_at FROM scores WHERE board = $1 AND period = $2::int AND score = $3::bigint "
    "ORDER BY reached_at, player_id LIMIT 1) AS first, (SELECT reached_at FROM scores WHERE board = $1 "
    "AND period = $2::int AND score = $3::bigint ORDER BY reached_at DESC, player_id DESC LIMIT 1) AS last) "
    "SELECT CASE WHEN $4::timestamptz - t.first <= t.last - $4::timestamptz "
    "THEN (SELECT count(*) FROM scores WHERE board = $1 AND period = $2::int AND score = $3::bigint "
    "AND (reached_at, player_id) < ($4::timestamptz, $5)) "
    "ELSE (SELECT coalesce(sum(players), 0) FROM score_counts WHERE board = $1 AND period = $2::int AND level = 0 "
    "AND bucket = $3::bigint) - 1 - (SELECT count(*) FROM scores WHERE board = $1 AND period = $2::int "
    "AND score = $3::bigint AND (reached_at, player_id) > ($4::timestamptz, $5)) END FROM t"};
// The score that holds position $3 (from 0), and how many are above it.
constexpr detail::Statement kGroupAt{"score_group_at",
                                     "SELECT score, above FROM reefpop_score_at($1, $2::int, $3::bigint) "
                                     "WHERE score IS NOT NULL"};
// The skip runs on the index alone; only the page's rows meet their names.
constexpr detail::Statement kGroupRows{
    "score_group_rows",
    "SELECT s.player_id, p.name, s.score FROM (SELECT player_id, score, reached_at FROM scores "
    "WHERE board = $1 AND period = $2::int AND score = $3::bigint "
    "ORDER BY reached_at, player_id OFFSET $4::bigint LIMIT $5::int) s JOIN players p ON p.id = s.player_id "
    "ORDER BY s.reached_at, s.player_id"};
// Around the player by the index's order, without a skip: the rows before
// them (nearest first) among their equals and above, and from them on.
constexpr detail::Statement kEqualBeforeRows{
    "score_equal_before_rows",
    "SELECT s.player_id, p.name, s.score FROM (SELECT player_id, score, reached_at FROM scores "
    "WHERE board = $1 AND period = $2::int AND score = $3::bigint AND (reached_at, player_id) < ($4::timestamptz, $5) "
    "ORDER BY reached_at DESC, player_id DESC LIMIT $6::int) s JOIN players p ON p.id = s.player_id "
    "ORDER BY s.reached_at DESC, s.player_id DESC"};
constexpr detail::Statement kRowsAbove{
    "score_rows_above",
    "SELECT s.player_id, p.name, s.score FROM (SELECT player_id, score, reached_at FROM scores "
    "WHERE board = $1 AND period = $2::int AND score > $3::bigint "
    "ORDER BY score, reached_at DESC, player_id DESC LIMIT $4::int) s JOIN players p ON p.id = s.player_id "
    "ORDER BY s.score, s.reached_at DESC, s.player_id DESC"};
constexpr detail::Statement kEqualFromRows{
    "score_equal_from_rows",
    "SELECT s.player_id, p.name, s.score FROM (SELECT player_id, score, reached_at FROM scores "
    "WHERE board = $1 AND period = $2::int AND score = $3::bigint AND (reached_at, player_id) >= ($4::timestamptz, $5) "
    "ORDER BY reached_at, player_id LIMIT $6::int) s JOIN players p ON p.id = s.player_id "
    "ORDER BY s.reached_at, s.player_id"};
constexpr detail::Statement kAbove{"score_above", "SELECT reefpop_above($1, $2::int, $3::bigint)"};
constexpr detail::Statement kRowsBelow{
    "score_rows_below",
    "SELECT s.player_id, p.name, s.score FROM scores s JOIN players p ON p.id = s.player_id "
    "WHERE s.board = $1 AND s.period = $2::int AND s.score < $3::bigint "
    "ORDER BY s.score DESC, s.reached_at, s.player_id LIMIT $4::int"};

constexpr const char* kReadPage = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

void CheckBoard(const std::string& board) {
  if (!FindBoard(board)) throw std::invalid_argument("unknown board " + board);
}

int PeriodOf(Store::Span span) { return span == Store::Span::All ? 0 : GameWeekNow().Period(); }

struct Own {
  Store::Row row;
  std::string reachedAt;
};

// The asking player's row and the board's total, in the page's transaction.
std::optional<Own> OwnRow(Pool::Lease& lease, const std::string& board, const std::string& period,
                          const std::string& playerId, int64_t& total) {
  auto own = Exec(lease, kOwn, {board, period, playerId});
  const int64_t score = Rows(own) ? Int(own, 0, 0) : std::numeric_limits<int64_t>::max();
  auto counts = Exec(lease, kAboveAndTotal, {board, period, std::to_string(score)});
  total = Int(counts, 0, 1);
  if (Rows(own) == 0) return std::nullopt;
  Own o;
  o.row = {playerId, Text(own, 0, 2), score, Int(counts, 0, 0) + 1};
  o.reachedAt = Text(own, 0, 1);
  return o;
}

int64_t PositionOf(Pool::Lease& lease, const std::string& board, const std::string& period, const Own& own) {
  auto before =
      Exec(lease, kEqualBefore, {board, period, std::to_string(own.row.score), own.reachedAt, own.row.playerId});
  return own.row.rank - 1 + Int(before, 0, 0);
}

Store::Row RowOf(const detail::Result& r, int i) { return {Text(r, i, 0), Text(r, i, 1), Int(r, i, 2), 0}; }

// Ranks of rows that stand at positions start, start + 1, ...: a row shares
// the rank of the row before it when their scores are equal, else it is the
// first of its score and its rank is its position + 1. The page's first row
// takes `firstRank`.
void RankInOrder(std::vector<Store::Row>& rows, int64_t start, int64_t firstRank) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i == 0)
      rows[i].rank = firstRank;
    else if (rows[i].score == rows[i - 1].score)
      rows[i].rank = rows[i - 1].rank;
    else
      rows[i].rank = start + static_cast<int64_t>(i) + 1;
  }
}

// The rows from position `start`; ranks from the counts: the first rows share
// the rank of their score, each later score starts at its position + 1.
void FillRows(Pool::Lease& lease, const std::string& board, const std::string& period, int64_t start, int count,
              Store::Page& page) {
  page.nextOffset = -1;
  if (start >= page.total || count <= 0) return;
  auto group = Exec(lease, kGroupAt, {board, period, std::to_string(start)});
  if (Rows(group) == 0) return;
  const int64_t groupScore = Int(group, 0, 0);
  const int64_t above = Int(group, 0, 1);
  const std::string scoreText = std::to_string(groupScore);
  auto add = [&](const detail::Result& r) {
    for (int i = 0; i < Rows(r) && static_cast<int>(page.rows.size()) < count; ++i) page.rows.push_back(RowOf(r, i));
  };
  add(Exec(lease, kGroupRows, {board, period, scoreText, std::to_string(start - above), std::to_string(count)}));
  if (static_cast<int>(page.rows.size()) < count)
    add(Exec(lease, kRowsBelow,
             {board, period, scoreText, std::to_string(count - static_cast<int>(page.rows.size()))}));
  // The first row is of the score that holds `start`.
  RankInOrder(page.rows, start, above + 1);
  const int64_t next = start + static_cast<int64_t>(page.rows.size());
  if (!page.rows.empty() && next < page.total) page.nextOffset = next;
}

}  // namespace

int Store::CurrentWeek() { return GameWeekNow().week; }

Store::Best Store::SubmitScore(const std::string& board, const std::string& playerId, int64_t score,
                               const std::string& key) {
  CheckBoard(board);
  if (score < 0) throw std::invalid_argument("a score is not negative");
  const std::string week = std::to_string(GameWeekNow().Period());
  const std::string reply =
      detail::KeyedChange(pool_, cache_->keyedCalls, playerId, key, "score", [&](Pool::Lease& lease) {
        auto r = Exec(lease, kSubmit, {board, week, playerId, std::to_string(score)});
        return nlohmann::json{{"best", Int(r, 0, 0)}, {"week_best", Int(r, 0, 1)}}.dump();
      });
  const auto j = nlohmann::json::parse(reply);
  return {j.at("best").get<int64_t>(), j.at("week_best").get<int64_t>()};
}

Store::Page Store::TopPage(const std::string& board, Span span, int64_t offset, int count, const std::string& asking) {
  CheckBoard(board);
  const std::string period = std::to_string(PeriodOf(span));
  Page page;
  auto lease = pool_.Acquire();
  detail::Tx tx(lease, kReadPage);
  if (auto own = OwnRow(lease, board, period, asking, page.total)) page.player = own->row;
  FillRows(lease, board, period, std::max<int64_t>(0, offset), std::clamp(count, 1, 100), page);
  tx.Commit();
  return page;
}

Store::Page Store::PlayerPage(const std::string& board, Span span, int count, const std::string& asking) {
  CheckBoard(board);
  count = std::clamp(count, 1, 100);
  const std::string period = std::to_string(PeriodOf(span));
  Page page;
  auto lease = pool_.Acquire();
  detail::Tx tx(lease, kReadPage);
  auto own = OwnRow(lease, board, period, asking, page.total);
  if (!own) {
    FillRows(lease, board, period, 0, count, page);
    tx.Commit();
    return page;
  }
  page.player = own->row;
  // The player's place is the one count that grows with the board: the equals
  // who reached the score first. The rows come by the index from the player out.
  const int64_t position = PositionOf(lease, board, period, *own);
  const int64_t start = std::max<int64_t>(0, position - count / 2);
  const int wantBefore = static_cast<int>(position - start);
  const std::string score = std::to_string(own->row.score);
  std::vector<Store::Row> before;  // nearest first
  auto takeBefore = [&](const detail::Result& r) {
    for (int i = 0; i < Rows(r); ++i) before.push_back(RowOf(r, i));
  };
  if (wantBefore > 0)
    takeBefore(
        Exec(lease, kEqualBeforeRows, {board, period, score, own->reachedAt, asking, std::to_string(wantBefore)}));
  if (static_cast<int>(before.size()) < wantBefore)
    takeBefore(Exec(lease, kRowsAbove, {board, period, score, std::to_string(wantBefore - before.size())}));
  page.rows.assign(before.rbegin(), before.rend());
  auto takeAfter = [&](const detail::Result& r) {
    for (int i = 0; i < Rows(r) && static_cast<int>(page.rows.size()) < count; ++i) page.rows.push_back(RowOf(r, i));
  };
  takeAfter(Exec(lease, kEqualFromRows,
                 {board, period, score, own->reachedAt, asking, std::to_string(count - page.rows.size())}));
  if (static_cast<int>(page.rows.size()) < count)
    takeAfter(Exec(lease, kRowsBelow, {board, period, score, std::to_string(count - page.rows.size())}));
  // Only a first row above the player's score needs its rank from the counts.
  int64_t firstRank = own->row.rank;
  if (!page.rows.empty() && page.rows.front().score != own->row.score)
    firstRank = Int(Exec(lease, kAbove, {board, period, std::to_string(page.rows.front().score)}), 0, 0) + 1;
  RankInOrder(page.rows, start, firstRank);
  const int64_t next = start + static_cast<int64_t>(page.rows.size());
  page.nextOffset = next < page.total ? next : -1;
  tx.Commit();
  return page;
}

}  // namespace server
