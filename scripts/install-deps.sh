#!/usr/bin/env bash
# Installs every Debian package Reef Pop needs to build, run and test.
# Safe to run again; uses sudo when not root.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
  # build
  build-essential cmake pkg-config
  # engine: window, sprites (SVG via SDL_image), text, audio, physics, storage, XML
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libbox2d-dev libsqlite3-dev libpugixml-dev libfontconfig-dev
  # command line; the JSON of --dump-state and of the remote configuration
  libcli11-dev nlohmann-json3-dev
  # the remote configuration's fetch
  libcurl4-openssl-dev
  # utilities: AES, SHA-256, Base64; week-of-year rules
  libssl-dev openssl libicu-dev
  # fonts with Korean glyphs
  fonts-nanum fontconfig
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libx11-dev
  # the installed menu entry and metainfo are checked by their validators
  desktop-file-utils appstream
  # the save blob's real peer, and the fuzzer
  mono-mcs mono-runtime clang libclang-rt-14-dev
  # the games-services server: PostgreSQL 15 and its client library, HTTP
  # (Boost.Beast over Asio), and the load generator of its benchmarks
  postgresql libpq-dev libboost-dev wrk
  # the second toolchain the replays are checked on (clang with libc++)
  libc++-14-dev libc++abi-14-dev
)

stamp="/var/tmp/reefpop-deps.$(printf '%s\n' "${PACKAGES[@]}" | md5sum | cut -c1-12)"
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
touch "$stamp" 2>/dev/null || true
