#!/usr/bin/env bash
# Runs a command on an Xvfb server of its own. The server picks a free display number itself
# (-displayfd), so runs side by side never race for one, as xvfb-run -a's lock-file probe does.
#   scripts/own-xvfb.sh command [args...]
set -euo pipefail
dir=$(mktemp -d /tmp/tsf-xvfb.XXXXXX)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
# The number arrives once the server accepts connections.
for _ in $(seq 300); do
  [[ -s $dir/display ]] && break
  kill -0 "$server" 2>/dev/null || { cat "$dir/log" >&2; echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -s $dir/display ]] || { echo "Xvfb gave no display number within 30 s" >&2; exit 1; }
status=0
DISPLAY=":$(head -n1 "$dir/display")" "$@" || status=$?
exit "$status"
