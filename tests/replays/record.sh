#!/usr/bin/env bash
# Records the fixed set of replays again: the autoplay player's game on
# every fifth shipped map (seed 1), its end state, and the contact distance
# of each shot as GAME plays it. Only when the rules change on purpose; the
# set is what every other build must reproduce.
#
#   bash tests/replays/record.sh build/reefpop-bot build/reefpop
set -euo pipefail
bot=$1 game=$2
here=$(cd "$(dirname "$0")" && pwd)
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
rm -f "$here"/map*-seed*.input "$here"/map*-seed*.json "$here"/map*-seed*.contacts
for map in $(seq 0 5 95); do
  "$bot" --maps "$map" --seeds 1 --replay-dir "$here" | sed -n 1p
done
for input in "$here"/map*-seed1.input; do
  prefix=${input%.input}
  bash "$here/replay.sh" "$game" "$input" "$prefix.replayed"
  # The bot's own end state and the game's playing of its script must agree.
  cmp "$prefix.json" "$prefix.replayed.json"
  mv "$prefix.replayed.contacts" "$prefix.contacts"
  rm "$prefix.replayed.json"
done
