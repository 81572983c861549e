// The game's week of the year (base/utools: GetWeekOfYear with its default
// rule, weeks from Sunday, the first week the one holding 1 January, counted
// from 0), kept here as a small copy because base/'s library links SDL.
#pragma once

#include <chrono>

namespace server {

struct GameWeek {
  int year = 0;
  int week = 0;  // from 0
  // The key of the weekly board's span: week 0 of 2027 is not week 0 of 2028.
  int Period() const { return year * 100 + week + 1; }
};
GameWeek GameWeekOf(std::chrono::sys_days day);
GameWeek GameWeekNow();  // the server's UTC clock

}  // namespace server
