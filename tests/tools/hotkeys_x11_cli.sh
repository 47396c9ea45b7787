#!/usr/bin/env bash
# vorn-dev hotkeys on X11, against a private Xvfb: the backend is x11, a stored shortcut is
# registered and an XTest press (xdotool) fires it, and a second program cannot have a shortcut the
# first holds. Ctrl+Alt+K stands for the shortcuts: under Xvfb the server takes Ctrl+Alt+F-keys
# itself (virtual-terminal switching), so they never reach a grab.
# Usage: hotkeys_x11_cli.sh VORN_DEV WORK_DIR
set -u
vorn_dev=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
fail() { echo "FAIL: $*" >&2; exit 1; }

# Xvfb picks a free display itself and writes its number to the file.
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
listeners=()
cleanup() {
  for pid in "${listeners[@]}"; do kill "$pid" 2>/dev/null; done
  kill "$server" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

out=$("$vorn_dev" hotkeys status 2>/dev/null) || fail "status"
[[ $out == "backend x11" ]] || fail "status: $out"
"$vorn_dev" hotkeys set values.libraryQuickNote ctrl+alt+k >/dev/null || fail "set"

# Waits until the file has a line matching the pattern.
await() { for _ in $(seq 100); do grep -q "$2" "$1" && return 0; sleep 0.1; done; return 1; }

"$vorn_dev" hotkeys listen --wait 30 >"$work/first" 2>/dev/null &
listeners+=($!)
await "$work/first" '^registered' || fail "first listener: $(cat "$work/first")"
[[ $(cat "$work/first") == "registered values.libraryQuickNote Ctrl+Alt+K" ]] || fail "first listener: $(cat "$work/first")"
xdotool key ctrl+alt+k
await "$work/first" '^fired' || fail "no press arrived: $(cat "$work/first")"
[[ $(sed -n 2p "$work/first") == "fired values.libraryQuickNote" ]] || fail "press: $(cat "$work/first")"

out=$("$vorn_dev" hotkeys listen --wait 0 2>/dev/null) || fail "second listener"
[[ $out == "failed values.libraryQuickNote Ctrl+Alt+K is already in use by another application" ]] \
  || fail "second listener: $out"
echo ok
