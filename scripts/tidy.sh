#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the program's sources and prints its warnings;
# it never fails on them. Needs a configured test build (scripts/test.sh, or
# `cmake --preset asan` and a build of its generated tables).
#   scripts/tidy.sh [path ...]     (default: core app shell main)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
if ! command -v clang-tidy-16 >/dev/null 2>&1; then
  # clang-tidy 14 cannot read g++ 12's C++23 library headers; 16 can.
  sudo=""
  (( EUID == 0 )) || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang-tidy-16 >/dev/null
fi
[[ -f build/asan/compile_commands.json ]] || { echo "configure the test build first: cmake --preset asan" >&2; exit 1; }
db=$(mktemp -d /tmp/tsf-tidy.XXXXXX)
trap 'rm -rf "$db"' EXIT
python3 scripts/tidy_db.py build/asan "$db"
(( $# > 0 )) || set -- core app shell main
# Only our own sources; clang reads g++'s <expected> as empty without the concepts level it checks.
mapfile -t files < <(find "$@" -name '*.cpp' | sort)
run-clang-tidy-16 -quiet -p "$db" -j "$(nproc)" -extra-arg=-D__cpp_concepts=202002L \
  -extra-arg=-Wno-macro-redefined -extra-arg=-Wno-unknown-warning-option "${files[@]/#/$root/}" 2>/dev/null |
  grep -E 'warning: ' | sort -u | tee "$db/warnings.txt" || true
echo "== $(grep -c 'bugprone-argument-comment' "$db/warnings.txt" || true) bare literal arguments," \
  "$(grep -c 'readability-identifier-naming' "$db/warnings.txt" || true) names off the naming rules"
