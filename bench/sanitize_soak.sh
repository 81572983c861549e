#!/usr/bin/env bash
# Sanitizer soak: builds Reef Pop with -DREEFPOP_SANITIZE=ON (AddressSanitizer,
# LeakSanitizer, UBSan; only fontconfig's known leak is suppressed) and plays
# it headless for a while: many seeded levels with scripted shots, the window
# path on SDL's offscreen driver, screenshots and state dumps, hostile inputs
# (damaged preference stores, broken maps) and the tools over their data;
# reefpop-bot plays BOT_LEVELS consecutive levels in one run (title -> level
# -> title), a few maps with a recording and its replay, and writes a map
# report. Any sanitizer report or unexpected exit code fails the soak.
#
#   bash bench/sanitize_soak.sh [RUNS] [BUILD_DIR]     (defaults: 100, build-asan)
#   BOT_LEVELS=500 (the default) sets the bot's levels.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-100}
BOT_LEVELS=${BOT_LEVELS:-500}
BUILD=${2:-build-asan}
JOBS=${JOBS:-4}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREEFPOP_SANITIZE=ON -DREEFPOP_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target reefpop reefpop-save reefpop-mapcheck reefpop-bot >/dev/null

work=$(mktemp -d /tmp/reefpop-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT
exe="$BUILD/reefpop"
runs=0 failures=0
start=$(date +%s)

# expect CODE NAME COMMAND...: runs it, checks the code and that no sanitizer spoke.
expect() {
  local code=$1 name=$2
  shift 2
  runs=$((runs + 1))
  local log="$work/$name.err"
  set +e
  "$@" >"$work/$name.out" 2>"$log"
  local rc=$?
  set -e
  if [ "$rc" -ne "$code" ] || grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$log"; then
    failures=$((failures + 1))
    echo "FAIL $name: exit $rc (want $code)"
    grep -E -A12 "ERROR: (Address|Leak)Sanitizer|runtime error:" "$log" | head -40 || tail -5 "$log"
  fi
}

for i in $(seq 1 "$RUNS"); do
  prof="$work/profile-$((i % 5))"   # profiles carry progress from run to run
  expect 0 "play-$i" "$exe" --headless --scene Game --seed "$i" --seconds 130 --profile "$prof" \
    --input bench/game/thirty_shots.txt --dump-state "$work/state-$i.json"
done
expect 0 window "$exe" --scene Game --seed 1 --seconds 5 --profile "$work/window" --screenshot "$work/window.png"
expect 0 screenshot "$exe" --headless --seconds 3 --profile "$work/shot" --screenshot "$work/shot.png"

# Hostile inputs: each is refused or handled, never a crash.
mkdir -p "$work/damaged" "$work/maps/Data/Map"
head -c 5000 /dev/urandom >"$work/damaged/prefs.db"
expect 0 damaged-store "$exe" --headless --seconds 2 --profile "$work/damaged"
: >"$work/damaged/prefs.db"
expect 0 empty-store "$exe" --headless --seconds 2 --profile "$work/damaged"
cp -r resources/Sprites resources/Data "$work/maps/"
python3 - "$work/maps/Data/Map/map_0.xml" <<'PY'
import sys
open(sys.argv[1], "w").write("<m>" + "<r>" * 200000 + "10,5" + "</r>" * 200000 + "</m>")
PY
expect 0 nested-map "$exe" --headless --seconds 2 --profile "$work/nested" --data "$work/maps"
expect 7 bad-seconds "$exe" --headless --seconds nan
expect 6 input-folder "$exe" --headless --seconds 1 --input "$work" --profile "$work/p6"
expect 8 dump-missing-folder "$exe" --headless --seconds 1 --dump-state "$work/no/such/state.json" --profile "$work/p8"

# The bot: consecutive levels through the title, then a few maps with their
# replays written, one recorded again and played back, and the map report.
expect 0 bot-soak "$BUILD/reefpop-bot" --soak "$BOT_LEVELS" --soak-every 100
grep -E "^soak" "$work/bot-soak.out" | tail -3
expect 0 bot-maps "$BUILD/reefpop-bot" --maps 40-44 --seeds 2 --replay-dir "$work/replays" --report "$work/report"
expect 0 bot-record "$exe" --headless --scene Game --input "$work/replays/map42-seed2.input" --profile "$work/rec" \
  --record "$work/recorded.input"
expect 0 bot-replay "$exe" --headless --scene Game --input "$work/recorded.input" --profile "$work/rec2" \
  --dump-state "$work/recorded.json"
runs=$((runs + 1))
if ! cmp -s "$work/replays/map42-seed2.json" "$work/recorded.json"; then
  failures=$((failures + 1))
  echo "FAIL the recorded game played back to another end"
fi

# The tools over their data.
expect 0 mapcheck "$BUILD/tools/mapcheck/reefpop-mapcheck" --shipped resources/Data/Map --translations resources/Data/Translates.xml
expect 1 mapcheck-bad "$BUILD/tools/mapcheck/reefpop-mapcheck" tests/content/bad_maps
for blob in fuzz/corpus/nrbf/*; do
  name=$(basename "$blob")
  set +e
  "$BUILD/reefpop-save" dump "$blob" >"$work/$name.txt" 2>"$work/$name.dump.err"
  rc=$?
  set -e
  runs=$((runs + 1))
  if grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$work/$name.dump.err"; then
    failures=$((failures + 1))
    echo "FAIL dump $name"
    head -20 "$work/$name.dump.err"
  elif [ "$rc" -eq 0 ]; then
    expect 0 "write-$name" sh -c '"$0" write "$1" < "$2"' "$BUILD/reefpop-save" "$work/$name.bin" "$work/$name.txt"
  fi
done

echo "sanitize soak: $runs runs, $failures failures, $(($(date +%s) - start)) s"
[ "$failures" -eq 0 ]
