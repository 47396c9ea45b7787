#!/usr/bin/env bash
# Start-up: time from exec to a visible library window restored with a 100 KB document in its tab,
# and the PSS of all the program's processes (the web engine's included) 4 s later. Median of 5
# runs. Start-up can't be measured inside the process, so this drives bin/vorn on a private X
# server (Xvfb) and finds its window with xdotool. Not run by CI.
#
# Usage: bench/startup.sh [BUILD_DIR]    (default: build)
# Targets: visible within 0.5 s; all processes within 250 MB PSS; when ghostwriter is installed it
# is started the same way with the same document, and Vorn takes at most half its time.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
vorn="$build/bin/vorn"
dev="$build/bin/vorn-dev"
runs=5
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "startup.sh: $tool is missing (tools/setup.sh --tests installs it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-startup-XXXXXX")
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A home of its own: settings, data root, log and the socket never touch the user's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
# The web engine's sandbox refuses to run as root.
[[ $(id -u) == 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1

# The server picks a free display and tells it through -displayfd: a display number chosen here
# could belong to another X server on a shared machine, one that may go away mid-run.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { echo "startup.sh: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
# The programs measured draw on that server, whatever platform the caller's environment names (a
# test shell's QT_QPA_PLATFORM=offscreen would leave them without a window to find).
export QT_QPA_PLATFORM=xcb

# A library with one 100 KB document, installed as the main library.
lib="$work/lib"
QT_QPA_PLATFORM=offscreen "$dev" lib create "$lib" >/dev/null
id=$(QT_QPA_PLATFORM=offscreen "$dev" lib add-article "$lib" | tail -n1)
python3 - "$lib/docs/$id.md" <<'PY'
import sys
para = "Some *emphasis*, a [link](https://example.com) and `code` in a sentence of a long document. "
out = ["# A long document\n\n"]
n = 0
while sum(map(len, out)) < 100 * 1024:
    n += 1
    out.append(f"## Section {n}\n\n" + para * 8 + "\n\n- item one\n- item two\n\n")
open(sys.argv[1], "w").write("".join(out))
PY
support=$(QT_QPA_PLATFORM=offscreen "$dev" paths | sed -n 's/^applicationSupportURL=//p')
mkdir -p "$support"
printf '%s' "$lib" > "$support/libraryLocationURL.data"
QT_QPA_PLATFORM=offscreen "$dev" prefs set isAppInstalled 1 >/dev/null

now_ms() { date +%s%3N; }

# Waits for a visible window of `pid` that is not the first-run window; prints its id.
wait_window() {
  local pid=$1 deadline=$(( $(now_ms) + 20000 )) win
  while (( $(now_ms) < deadline )); do
    for win in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [[ $(xdotool getwindowname "$win" 2>/dev/null) != "Welcome to Vorn" ]] && { echo "$win"; return 0; }
    done
    sleep 0.01
  done
  return 1
}

# The names of all windows of `pid`, shown or not, in brackets.
window_names() {
  local win
  for win in $(xdotool search --pid "$1" 2>/dev/null); do
    printf '[%s] ' "$(xdotool getwindowname "$win" 2>/dev/null)"
  done
}

# PSS in KB of `pid` and all its descendants.
pss_tree() {
  local total=0 p kb
  local pids=("$1") queue=("$1")
  while ((${#queue[@]})); do
    p=${queue[0]}; queue=("${queue[@]:1}")
    for c in $(pgrep -P "$p" || true); do pids+=("$c"); queue+=("$c"); done
  done
  for p in "${pids[@]}"; do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

stop() {
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# The first launch opens the library window on the newest document; quitting saves the window
# state that the measured launches restore.
"$vorn" >"$work/first.log" 2>&1 &
pid=$!
wait_window "$pid" >/dev/null || {
  echo "startup.sh: no library window appeared in 20 s; the program $(kill -0 "$pid" 2>/dev/null \
    && echo "was still running" || echo "had ended"), its windows were: $(window_names "$pid")" >&2
  echo "It wrote:" >&2
  cat "$work/first.log" >&2
  stop "$pid"
  exit 1
}
sleep 2
stop "$pid"

median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

# Starts `$@` `runs` times; prints the median time to its first visible window and the median PSS
# of its processes 4 s later ("<ms> <KB>"), and the single runs on standard error.
measure() {
  local times=() pss=() run start pid
  for run in $(seq "$runs"); do
    start=$(now_ms)
    "$@" >"$work/run.log" 2>&1 &
    pid=$!
    wait_window "$pid" >/dev/null || {
      echo "startup.sh: run $run of $1 showed no window; its windows: $(window_names "$pid"); it wrote:" >&2
      cat "$work/run.log" >&2
      stop "$pid"
      return 1
    }
    times+=($(( $(now_ms) - start )))
    sleep 4
    pss+=($(pss_tree "$pid"))
    stop "$pid"
  done
  echo "  runs: ${times[*]} ms; PSS $(for k in "${pss[@]}"; do printf '%s ' $((k / 1024)); done)MB" >&2
  echo "$(median "${times[@]}") $(median "${pss[@]}")"
}

read -r t m < <(measure "$vorn") || true
[[ -n ${t:-} ]] || exit 1
echo "exec to visible library window: median ${t} ms (target 500 ms)"
echo "PSS of all processes after 4 s: median $((m / 1024)) MB (target 250 MB)"

# The reference, side by side with the same document, when it is installed (not a dependency).
if command -v ghostwriter >/dev/null; then
  read -r gt gm < <(measure ghostwriter "$lib/docs/$id.md") || true
  [[ -n ${gt:-} ]] || exit 1
  echo "ghostwriter with the same document: median ${gt} ms, PSS $((gm / 1024)) MB;" \
       "Vorn/ghostwriter = $(awk -v a="$t" -v b="$gt" 'BEGIN { printf "%.2f", a / b }') (target 0.5)"
fi
