#!/usr/bin/env bash
# The recorded replays (tests/replays) through two more builds of the game:
# clang with libc++ (the browser build's standard library) and GCC with
# -march=native (FMA and the rest of this CPU). Each build holds the game
# alone; its tests must find every end state and contact distance as the
# main GCC build recorded them. scripts/test.sh runs this after the suite.
#
#   bash scripts/second-toolchains.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${1:-$(nproc)}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

build() {  # DIR NAME CMAKE_ARGS...
  local dir=$1 name=$2
  shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREEFPOP_REPLAYS_ONLY=ON \
    -DREEFPOP_REPLAY_TOOLCHAIN="$name" "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS" --target reefpop downward_malloc >/dev/null
  ctest --test-dir "$dir" --output-on-failure -j"$JOBS" --timeout 120
}

# Debian's Box2D, pugixml and ICU are built against libstdc++; the game's
# calls into them carry no standard-library type (the library_boundary test
# checks it), so they link as they are.
CC=clang CXX=clang++ build build-libcxx clang-libc++ \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++
build build-native gcc-native -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS=-march=native -DCMAKE_C_FLAGS=-march=native
