#!/usr/bin/env bash
# Do other builds play the same games? Records the autoplay player's games
# (maps 0-99, two seeds each, unless REPLAYS already holds *.input files),
# plays each through the first build given, whose contact distances are the
# reference, then through every build given, and prints one row a build:
# end states equal to the recorded ones, and the shots whose contact
# distance moved (in how many runs, and by how much at most). A benchmark,
# not a test: the rows go on the issue.
#
#   bash bench/replay_agree.sh REPLAYS NAME=GAME [NAME=GAME ...]
#   e.g. bash bench/replay_agree.sh /tmp/replays gcc=build/reefpop clang-libc++=build-libcxx/reefpop
# The recording uses BOT (default build/reefpop-bot); JOBS (default 3) runs at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
replays=$1
shift
BOT=${BOT:-$root/build/reefpop-bot}
JOBS=${JOBS:-3}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

mkdir -p "$replays"
if ! compgen -G "$replays/*.input" >/dev/null; then
  "$BOT" --maps 0-99 --seeds 2 --replay-dir "$replays" | tail -1
fi
work=$(mktemp -d /tmp/reefpop-replay-agree-XXXXXX)
trap 'rm -rf "$work"' EXIT

play_all() {  # NAME GAME: every replay through GAME into $work/NAME/
  mkdir -p "$work/$1"
  for input in "$replays"/*.input; do
    echo "$input"
  done | xargs -P "$JOBS" -I{} sh -c 'bash "$0" "$1" "$2" "$3/$(basename "$2" .input)" || true' \
    "$root/tests/replays/replay.sh" "$2" {} "$work/$1"
}

first=""
echo "| Build replaying them | End states equal | Shots whose contact point moved |"
echo "|---|---|---|"
for pair in "$@"; do
  name=${pair%=*} game=${pair##*=}  # a name may hold "=", a path does not
  play_all "$name" "$game"
  [ -n "$first" ] || first=$name
  equal=0 runs=0 shots=0 moved=0 movedRuns=0
  for input in "$replays"/*.input; do
    base=$(basename "$input" .input)
    runs=$((runs + 1))
    if cmp -s "$replays/$base.json" "$work/$name/$base.json"; then equal=$((equal + 1)); fi
  done
  # Shot by shot against the reference build: a shot missing on one side counts as moved.
  read -r shots moved movedRuns worst < <(
    for input in "$replays"/*.input; do
      base=$(basename "$input" .input)
      paste -d' ' "$work/$first/$base.contacts" "$work/$name/$base.contacts" | sed "s/^/$base /"
    done | awk '{ n++; d = ($3 == "" || $2 == "") ? 1e9 : ($3 - $2); if (d < 0) d = -d;
                  if ($2 != $3) { m++; if (!($1 in seen)) { seen[$1] = 1; r++ } if (d > w) w = d } }
                END { printf "%d %d %d %g\n", n, m, r, w + 0 }')
  if [ "$moved" -eq 0 ]; then moves="0 of $shots"; else moves="$moved of $shots in $movedRuns runs, up to $worst"; fi
  echo "| $name | $equal / $runs | $moves |"
done
