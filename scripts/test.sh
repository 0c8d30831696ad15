#!/usr/bin/env bash
# Sets everything up, builds the program and runs every test: the interface's own tests, then the
# C++ suites in the normal build and again under AddressSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
tsf_setup
start=$SECONDS

if [[ -f $TSF_ROOT/ui/package.json ]]; then
  (cd "$TSF_ROOT/ui" && npx vitest run)
fi

jobs=$(nproc)
for preset in default asan; do
  echo "== build: $preset"
  tsf_build "$preset"
  if [[ $preset == default ]]; then
    echo "== layout check"
    cmake --build --preset default --target format-check
  fi
  echo "== test: $preset"
  TSF_FORCE_XVFB=1 tsf_with_display ctest --preset "$preset" -j "$jobs"
done
echo "all tests passed in $((SECONDS - start)) s"
