#!/usr/bin/env bash
# Plays one recorded replay through a build of the game and writes what a
# replay is judged by: the end state (--dump-state) and the contact distance
# of each shot, one a line, as the log prints them ("Distance : ...").
#
#   bash tests/replays/replay.sh GAME INPUT OUT_PREFIX
# writes OUT_PREFIX.json and OUT_PREFIX.contacts; exits as the game did.
set -uo pipefail
game=$1 input=$2 out=$3
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
profile=$(mktemp -d /tmp/reefpop-replay-XXXXXX)
trap 'rm -rf "$profile"' EXIT
"$game" --headless --scene Game --profile "$profile" --input "$input" --dump-state "$out.json" \
  --log "$out.log" >/dev/null 2>&1
rc=$?
sed -n 's/^Distance : //p' "$out.log" >"$out.contacts"
rm -f "$out.log"
exit $rc
