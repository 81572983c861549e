#!/usr/bin/env bash
# Long-run soak: reefpop-bot plays LEVELS consecutive levels in one headless
# run of the game, the way a player goes from level to level: the title's
# start button, the level, a tap on its result back to the title (the
# progress stored in one profile, so the maps come in the game's own order).
# Every 1000 levels it prints the resident memory and the runtime's objects,
# behaviours, waiting calls, routines and tweens, taken on the title; at the
# end the crashes (an exit other than 0, a signal, or a run that stopped
# before its last level), the memory growth from the first line to the last,
# the peak RSS and the wall time. A benchmark, not a test: the figures go on
# the issue.
#
#   bash bench/bot_soak.sh [LEVELS] [BUILD_DIR]     (defaults: 10000, build)
set -euo pipefail
cd "$(dirname "$0")/.."
LEVELS=${1:-10000}
BUILD=${2:-build}
EVERY=${EVERY:-1000}
JOBS=${JOBS:-4}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j"$JOBS" --target reefpop-bot >/dev/null

out=$(mktemp /tmp/reefpop-bot-soak-XXXXXX.log)
trap 'rm -f "$out" "$out.err"' EXIT
SECONDS=0
set +e
"$BUILD/reefpop-bot" --soak "$LEVELS" --soak-every "$EVERY" 2>"$out.err" | tee "$out"
rc=${PIPESTATUS[0]}
set -e
wall=$SECONDS
peak=$(sed -n 's/.*peak_rss_mb=\([0-9.]*\).*/\1/p' "$out")
played=$(awk -F'levels=' '/^soak levels=/{split($2, a, " "); n = a[1]} END {print n + 0}' "$out")
crashes=0
if [ "$rc" -ne 0 ] || [ "$played" -ne "$LEVELS" ]; then
  crashes=1
  echo "CRASH or stop: exit $rc after $played of $LEVELS levels"
  tail -20 "$out.err"
fi
awk -v every="$EVERY" '
  /^soak levels=/ {
    for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
    if (!seen++) { first = v["rss_mb"]; firstAt = v["levels"] }
    last = v["rss_mb"]; lastAt = v["levels"]
    for (k in v) if (k != "levels" && k != "clears" && k != "titles" && k != "rss_mb" && k != "game_h" && k != "wall_s") {
      if (!(k in lo) || v[k] < lo[k]) lo[k] = v[k]
      if (!(k in hi) || v[k] > hi[k]) hi[k] = v[k]
    }
  }
  END {
    if (!seen) exit
    printf "RSS: %.1f MB at level %d, %.1f MB at level %d: growth %+.1f MB\n", first, firstAt, last, lastAt, last - first
    printf "on the title, over the lines:"
    for (k in lo) printf " %s %d-%d", k, lo[k], hi[k]
    printf "\n"
  }' "$out"
echo "bot soak: $played levels, crashes $crashes, peak RSS ${peak:-?} MB, wall $wall s"
[ "$crashes" -eq 0 ]
