#!/usr/bin/env bash
# Sets everything up and runs every test: the interface's own tests, then one build with
# AddressSanitizer and UndefinedBehaviorSanitizer in which every C++ test runs (unit, integration,
# fuzz corpora, the real window). The plain build is the start command's.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
echo "== install check"
tsf_setup
start=$SECONDS

if [[ -f $TSF_ROOT/ui/package.json ]]; then
  echo "== interface tests"
  (cd "$TSF_ROOT/ui" && npx vitest run)
fi

echo "== configure"
tsf_configure asan
echo "== build"
tsf_compile asan
echo "== layout check"
cmake --build --preset asan --target format-check
echo "== tests"
TSF_FORCE_XVFB=1 tsf_with_display ctest --preset asan -j "$(nproc)"
echo "all tests passed in $((SECONDS - start)) s"
