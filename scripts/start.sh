#!/usr/bin/env bash
# Sets everything up, builds the program and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
tsf_setup
# Only the program and what it is made of: the tests, fuzz replays and benchmarks are the test
# command's to build.
tsf_build default tovik-sf
program="$TSF_ROOT/build/default/main/tovik-sf"
if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  echo "No display found: starting Tovik SF under a virtual X server (Xvfb)." >&2
fi
tsf_with_display "$program" "$@"
