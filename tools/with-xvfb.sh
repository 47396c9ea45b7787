#!/usr/bin/env bash
# Runs a command on an X server of its own: a private Xvfb on a free display (the server picks it
# and tells it through -displayfd), with openbox as window manager when --wm comes first (awaited
# until it names the hints it supports, started once more when it does not come up; its log is
# shown when it ends early). DISPLAY and QT_QPA_PLATFORM=xcb are set for the command; the server
# (and the window manager) end with it. Exits with the command's status.
# Usage: with-xvfb.sh [--wm] [--size WxH] COMMAND [ARG...]
set -u
wm=0
size=1400x900
while [[ $# -gt 0 ]]; do
  case $1 in
    --wm) wm=1; shift ;;
    --size) size=$2; shift 2 ;;
    *) break ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: with-xvfb.sh [--wm] [--size WxH] COMMAND [ARG...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is not installed" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/vorn-xvfb-XXXXXX") || exit 1
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
for _ in $(seq 600); do [[ -s $dir/display ]] && break; sleep 0.05; done
[[ -s $dir/display ]] || { echo "with-xvfb: Xvfb did not start: $(cat "$dir/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
wm_pid=
if ((wm)); then
  command -v openbox >/dev/null || { echo "with-xvfb: openbox is not installed" >&2; exit 1; }
  # The window manager is up once it says which hints it supports (activating a window among them);
  # one that ends or does not come up within a minute is started once more.
  for attempt in 1 2; do
    openbox --sm-disable >"$dir/wm.log" 2>&1 &
    wm_pid=$!
    pids+=($wm_pid)
    up=0
    for _ in $(seq 1200); do
      xprop -root _NET_SUPPORTED 2>/dev/null | grep -q '_NET_ACTIVE_WINDOW' && { up=1; break; }
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.05
    done
    ((up)) && break
    echo "with-xvfb: openbox did not come up (attempt $attempt): $(cat "$dir/wm.log")" >&2
    kill "$wm_pid" 2>/dev/null
  done
  ((up)) || exit 1
fi
"$@"
status=$?
if [[ -n $wm_pid ]] && ! kill -0 "$wm_pid" 2>/dev/null; then
  echo "with-xvfb: the window manager ended before the command did: $(cat "$dir/wm.log")" >&2
fi
exit $status
