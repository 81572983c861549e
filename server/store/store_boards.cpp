// The boards: best scores all-time and by week, ranks and pages.
//
// A rank is 1 + the players with a higher score. score_counts holds how many
// players have each score, so a rank sums the few distinct scores above
// instead of counting every player above (which grows with the board). A page
// starts at a position: the distinct score holding it is found from the same
// counts, and the rows come from the board's index, skipping only inside that
// one score.
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "server/store/catalogue.h"
#include "server/store/store_internal.h"
#include "server/store/week.h"

namespace server {

using detail::Exec;
using detail::Int;
using detail::Rows;
using detail::Text;

namespace {

constexpr detail::Statement kSubmit{"score_submit",
                                    "SELECT best, week_best FROM reefpop_submit_score($1, $2::int, $3, $4::bigint)"};
constexpr detail::Statement kOwn{"score_own",
                                 "SELECT s.score, s.reached_at, p.name FROM scores s JOIN players p ON p.id = s.player_id "
                                 "WHERE s.board = $1 AND s.period = $2::int AND s.player_id = $3"};
constexpr detail::Statement kAboveAndTotal{
    "score_above_total",
    "SELECT coalesce(sum(players) FILTER (WHERE score > $3::bigint), 0), coalesce(sum(players), 0) "
    "FROM score_counts WHERE board = $1 AND period = $2::int"};
// Equal scores: who reached it first comes first.
constexpr detail::Statement kEqualBefore{
    "score_equal_before",
    "SELECT count(*) FROM scores WHERE board = $1 AND period = $2::int AND score = $3::bigint "
    "AND (reached_at, player_id) < ($4::timestamptz, $5)"};
// The distinct score that holds position $3 (from 0), and how many are above it.
constexpr detail::Statement kGroupAt{
    "score_group_at",
    "SELECT score, above FROM (SELECT score, sum(n) OVER (ORDER BY score DESC) - n AS above, n FROM "
    "(SELECT score, sum(players) AS n FROM score_counts WHERE board = $1 AND period = $2::int "
    "GROUP BY score) g) w WHERE above + n > $3::bigint ORDER BY score DESC LIMIT 1"};
constexpr detail::Statement kGroupRows{
    "score_group_rows",
    "SELECT s.player_id, p.name, s.score FROM scores s JOIN players p ON p.id = s.player_id "
    "WHERE s.board = $1 AND s.period = $2::int AND s.score = $3::bigint "
    "ORDER BY s.reached_at, s.player_id OFFSET $4::bigint LIMIT $5::int"};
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
  int64_t position = 0;  // from 0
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
  auto before = Exec(lease, kEqualBefore,
                     {board, period, std::to_string(own.row.score), own.reachedAt, own.row.playerId});
  return own.row.rank - 1 + Int(before, 0, 0);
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
    for (int i = 0; i < Rows(r) && static_cast<int>(page.rows.size()) < count; ++i) {
      Store::Row row{Text(r, i, 0), Text(r, i, 1), Int(r, i, 2), 0};
      const int64_t position = start + static_cast<int64_t>(page.rows.size());
      if (row.score == groupScore)
        row.rank = above + 1;
      else if (!page.rows.empty() && page.rows.back().score == row.score)
        row.rank = page.rows.back().rank;
      else
        row.rank = position + 1;
      page.rows.push_back(std::move(row));
    }
  };
  add(Exec(lease, kGroupRows, {board, period, scoreText, std::to_string(start - above), std::to_string(count)}));
  if (static_cast<int>(page.rows.size()) < count)
    add(Exec(lease, kRowsBelow,
             {board, period, scoreText, std::to_string(count - static_cast<int>(page.rows.size()))}));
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
  std::string reply;
  {
    auto lease = pool_.Acquire();
    detail::Tx tx(lease);
    reply = detail::WithKey(lease, playerId, key, "score", [&] {
      auto r = Exec(lease, kSubmit, {board, week, playerId, std::to_string(score)});
      return nlohmann::json{{"best", Int(r, 0, 0)}, {"week_best", Int(r, 0, 1)}}.dump();
    });
    tx.Commit();
  }
  if (!key.empty()) detail::MaybeSweep(pool_, cache_->keyedCalls);
  const auto j = nlohmann::json::parse(reply);
  return {j.at("best").get<int64_t>(), j.at("week_best").get<int64_t>()};
}

Store::Page Store::TopPage(const std::string& board, Span span, int64_t offset, int count,
                           const std::string& asking) {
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
  int64_t start = 0;
  if (own) {
    page.player = own->row;
    start = std::max<int64_t>(0, PositionOf(lease, board, period, *own) - count / 2);
  }
  FillRows(lease, board, period, start, count, page);
  tx.Commit();
  return page;
}

}  // namespace server
