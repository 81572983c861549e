#!/usr/bin/env bash
# Plays one recorded replay through GAME and compares what it gives with
# what was recorded beside it (NAME.json, the end state; NAME.contacts, the
# contact distance of each shot): byte for byte, shot by shot.
#
#   bash tests/replays/check.sh GAME tests/replays/map5-seed1.input
set -uo pipefail
game=$1 input=$2
dir=$(dirname "$input") name=$(basename "$input" .input)
out=$(mktemp -d /tmp/reefpop-replay-check-XXXXXX)
trap 'rm -rf "$out"' EXIT
bash "$(dirname "$0")/replay.sh" "$game" "$input" "$out/$name"
rc=$?
if [ $rc -ne 0 ]; then
  echo "$name: the game exited with $rc"
  exit 1
fi
status=0
if ! diff <(cat "$dir/$name.contacts") "$out/$name.contacts" >"$out/contacts.diff"; then
  echo "$name: contact distances differ (recorded < > replayed):"
  head -20 "$out/contacts.diff"
  status=1
fi
if ! cmp -s "$dir/$name.json" "$out/$name.json"; then
  echo "$name: the end state differs"
  diff <(tr ',' '\n' <"$dir/$name.json") <(tr ',' '\n' <"$out/$name.json") | head -20
  status=1
fi
[ $status -eq 0 ] && echo "$name: same end state, $(wc -l <"$out/$name.contacts") shots at the same contact distances"
exit $status
