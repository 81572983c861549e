#include "server/store/week.h"

namespace server {

GameWeek GameWeekOf(std::chrono::sys_days day) {
  using namespace std::chrono;
  const year_month_day ymd{day};
  const sys_days jan1{ymd.year() / January / 1};
  const int dayOfYear = static_cast<int>((day - jan1).count());
  // With Sunday first and one day enough, the first week starts on the Sunday
  // on or before 1 January: no day falls before it.
  const int jan1Weekday = static_cast<int>(weekday{jan1}.c_encoding());
  return {static_cast<int>(ymd.year()), (dayOfYear + jan1Weekday) / 7};
}

GameWeek GameWeekNow() { return GameWeekOf(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())); }

}  // namespace server
