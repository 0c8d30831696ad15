# Shared by the README's two commands: install what is missing, then configure and build a preset.
set -euo pipefail
TSF_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TSF_ROOT

tsf_setup() {
  bash "$TSF_ROOT/scripts/install-deps.sh"
  if [[ -f $TSF_ROOT/ui/package.json ]]; then
    # npm ci only when the lock file changed since the last install.
    local stamp="$TSF_ROOT/ui/node_modules/.tsf-lock"
    if [[ ! -f $stamp ]] || ! cmp -s "$TSF_ROOT/ui/package-lock.json" "$stamp"; then
      (cd "$TSF_ROOT/ui" && npm ci --no-audit --no-fund --loglevel=error)
      cp "$TSF_ROOT/ui/package-lock.json" "$stamp"
    fi
  fi
}

tsf_configure() {
  cmake --preset "$1" -S "$TSF_ROOT" >/dev/null
}

# A preset, then the targets to build (every target when none is named).
tsf_compile() {
  local preset=$1
  shift
  cmake --build --preset "$preset" -j "$(nproc)" ${1:+--target "$@"}
}

tsf_build() {
  tsf_configure "$1"
  tsf_compile "$@"
}

# Runs a command with a display: the real one when there is one, else a private Xvfb server on a
# session bus of its own.
tsf_with_display() {
  if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} && -z ${TSF_FORCE_XVFB:-} ]]; then
    "$@"
  else
    dbus-run-session -- bash "$TSF_ROOT/scripts/own-xvfb.sh" "$@"
  fi
}
