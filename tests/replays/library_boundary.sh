#!/usr/bin/env bash
# The libc++ build links Debian's Box2D, pugixml and ICU, which are built
# against libstdc++. That holds only while no standard-library object
# crosses between them: fails when GAME calls a function of theirs that
# takes a std:: type, or one of those known to return one (a return type is
# not in the symbol's name, so the linker cannot tell).
#
#   bash tests/replays/library_boundary.sh GAME
set -euo pipefail
calls=$(nm -D --undefined-only "$1" | awk '{print $NF}' | grep '^_Z' | c++filt | grep -E '^(b2|pugi::|icu_[0-9]+::)' || true)
if [ -z "$calls" ]; then
  echo "no calls into Box2D, pugixml or ICU found in $1"
  exit 1
fi
bad=$(printf '%s\n' "$calls" | grep -E 'std::|pugi::as_utf8|pugi::as_wide|::path\(|toUTF8String|xml_node::print|xml_document::save|xml_document::load\(' || true)
if [ -n "$bad" ]; then
  echo "standard-library types cross into a library built against another standard library:"
  printf '%s\n' "$bad"
  exit 1
fi
echo "$(printf '%s\n' "$calls" | wc -l) calls into Box2D, pugixml and ICU, none with a std:: type"
