#!/usr/bin/env bash
# Sets everything up and runs every test: one build with AddressSanitizer and
# UndefinedBehaviorSanitizer (the test build), the interface's own tests on the tables that build
# generated, then every ctest test (unit, integration, fuzz corpora, the pages in Chromium, the real
# window). The plain build is the start command's.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
echo "== install check"
tsf_setup
start=$SECONDS

echo "== configure"
tsf_configure asan
echo "== build"
tsf_compile asan
# After the build: the interface's tests read the tables the build generates.
echo "== interface tests"
(cd "$TSF_ROOT/ui" && npx vitest run)
echo "== layout check"
cmake --build --preset asan --target format-check
echo "== tests"
TSF_FORCE_XVFB=1 tsf_with_display ctest --preset asan -j "$(nproc)"
echo "all tests passed in $((SECONDS - start)) s"
