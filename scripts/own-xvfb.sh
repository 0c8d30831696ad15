#!/usr/bin/env bash
# Runs a command on an Xvfb server of its own. The server picks a free display number itself
# (-displayfd), so runs side by side never race for one, as xvfb-run -a's lock-file probe does.
#   scripts/own-xvfb.sh command [args...]
set -euo pipefail
dir=$(mktemp -d /tmp/tsf-xvfb.XXXXXX)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
# The number arrives once the server accepts connections; a server that ends first closes the pipe.
# The limit only guards against a server that hangs: on a loaded machine it starts slowly.
number=
read -r -t 300 number <"$dir/display" || true
if [[ -z $number ]]; then
  cat "$dir/log" >&2
  echo "Xvfb gave no display number" >&2
  exit 1
fi
# Xvfb has no GPU: WebKit's accelerated path would paint and composite through Mesa's software GL
# (llvmpipe) on worker threads of its own, which can trap the page's web process. The plain path
# paints on the CPU without GL; a value set by the caller stands.
export WEBKIT_DISABLE_COMPOSITING_MODE="${WEBKIT_DISABLE_COMPOSITING_MODE:-1}"
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
