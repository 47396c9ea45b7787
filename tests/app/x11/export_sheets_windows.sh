#!/usr/bin/env bash
# The real program on a private X server (run through tools/with-xvfb.sh): the share menu and the
# image, PDF, EPUB and upload sheets it opens show their own window while open, and once each is
# cancelled only the main window is left on the screen (`xwininfo`): nothing the user did not open
# stays mapped. Clicks and keys go through XTest (xdotool), as a person's would.
# Usage: with-xvfb.sh --wm export_sheets_windows.sh VORN VORN_DEV WORK_DIR
set -u
vorn=$1
vorn_dev=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME/library"
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
fail() {
  echo "FAIL: $*" >&2
  echo "windows shown: $(describe)" >&2
  exit 1
}

# The top-level windows the server shows (viewable children of the root), one id a line.
root=$(xwininfo -root | awk '/Window id:/{print $4}')
shown() { xdotool search --maxdepth 1 --onlyvisible --name '' | grep -vx "$((root))"; }
count() { shown | grep -c .; }
# Waits until the number of windows shown is $1; false after about 30 s.
await_count() { for _ in $(seq 300); do [[ $(count) == "$1" ]] && return 0; sleep 0.1; done; return 1; }
# Waits until a window other than the main one holds the keyboard focus (the sheet, the only other
# window shown): keys sent then reach it. False after about 30 s.
helpers=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
await_focus_off_main() {
  python3 - "$helpers" "$main" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import vornx11
main = vornx11.top_of(int(sys.argv[2]))
try:
    vornx11.wait_until(lambda: vornx11.focused() not in (None, main), "", 30)
except vornx11.Failure:
    sys.exit(1)
PY
}
describe() {
  local id
  for id in $(shown); do
    xwininfo -id "$id" | awk -v id="$id" '/Width:/{w=$2} /Height:/{h=$2} /Absolute upper-left X:/{x=$NF}
      /Absolute upper-left Y:/{y=$NF} END{printf "%s %sx%s+%s+%s; ", id, w, h, x, y}'
  done
}

QT_QPA_PLATFORM=offscreen "$vorn_dev" app first-run "$HOME/library" >"$work/first-run" 2>&1 \
  || fail "no library: $(cat "$work/first-run")"

"$vorn" >"$work/vorn.log" 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null; wait 2>/dev/null' EXIT
main=$(timeout 60 xdotool search --sync --onlyvisible --name 'Welcome to Vorn!' | head -n1)
[[ -n $main ]] || fail "the main window did not show: $(cat "$work/vorn.log")"
# The window manager places the window: wait until it stays put. (xwininfo: xdotool counts the
# frame twice.)
place() {
  xwininfo -id "$main" | awk '/Absolute upper-left X:/{x=$NF} /Absolute upper-left Y:/{y=$NF}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
geometry=
for _ in $(seq 100); do
  now=$(place)
  [[ $now == "$geometry" ]] && break
  geometry=$now
  sleep 0.3
done
read -r X Y WIDTH HEIGHT <<<"$geometry"
# The window manager's own windows and the main window's frame: what stays shown throughout.
base=$(count)
# The share button: the last one of the formatting toolbar, at the top right of the editor.
share_x=$((X + WIDTH - 16))
share_y=$((Y + 64))

# Opens the share menu and chooses its item N (arrow presses skip the separators); back once the
# menu has gone.
choose_share_item() {
  local before menu
  before=$(shown)
  xdotool mousemove "$share_x" "$share_y" click 1
  await_count $((base + 1)) || fail "the share menu did not open"
  menu=$(shown | grep -vxF "$before")
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
  for _ in $(seq 300); do shown | grep -qx "$menu" || return 0; sleep 0.1; done
  fail "the share menu did not close"
}

for item in "3 image" "4 PDF" "5 EPUB" "10 upload"; do
  read -r index name <<<"$item"
  choose_share_item "$index"
  await_count $((base + 1)) || fail "the $name sheet did not show as the one window beside the main one"
  # The sheet renders and works meanwhile; any window it leaves shows up here.
  for _ in $(seq 30); do
    [[ $(count) -le $((base + 1)) ]] || fail "the $name sheet showed more than its own window"
    sleep 0.1
  done
  await_focus_off_main || fail "the $name sheet did not take the focus"
  xdotool key Escape
  await_count "$base" || fail "after the $name sheet was cancelled, more than the main window is shown"
done
kill -0 "$app" 2>/dev/null || fail "the program ended: $(tail -n 20 "$work/vorn.log")"
echo ok
