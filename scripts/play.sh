#!/usr/bin/env bash
# Builds Reef Pop and starts the game. Extra arguments go to the game
# (for example: scripts/play.sh --lang en).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
exec ./build/reefpop "$@"
