#!/usr/bin/env bash
# Builds Reef Pop and runs the whole test suite headless (no display, no
# sound card needed), then a whole-process smoke run of each scene.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREEFPOP_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
# The recorded replays through clang + libc++ and GCC -march=native.
bash scripts/second-toolchains.sh "$(nproc)"
