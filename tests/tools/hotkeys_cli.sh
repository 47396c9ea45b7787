#!/usr/bin/env bash
# vorn-dev hotkeys off-screen: no backend and the reason; shortcuts stored as the preferences keep
# them, cleared with "none"; unknown shortcuts and unreadable keys are bad use.
# Usage: hotkeys_cli.sh VORN_DEV WORK_DIR
set -u
vorn_dev=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$vorn_dev" hotkeys status 2>/dev/null) || fail "status"
[[ $out == $'backend none\nreason This desktop lets no application use global shortcuts' ]] || fail "status: $out"

out=$("$vorn_dev" hotkeys set values.libraryQuickNote ctrl+alt+F5) || fail "set quick note"
[[ $out == "stored values.libraryQuickNote Ctrl+Alt+F5" ]] || fail "set quick note: $out"
out=$("$vorn_dev" hotkeys set libraryQuickSearch Meta+Shift+k) || fail "set quick search"
[[ $out == "stored values.libraryQuickSearch Meta+Shift+K" ]] || fail "set quick search: $out"
dump=$("$vorn_dev" prefs dump) || fail "prefs dump"
grep -qx 'libraryQuickNote={"characters":"","charactersIgnoringModifiers":"","keyCode":16777268,"modifierFlags":201326592}' \
  <<<"$dump" || fail "stored quick note: $(grep libraryQuick <<<"$dump")"
grep -qx 'libraryQuickSearch={"characters":"k","charactersIgnoringModifiers":"k","keyCode":75,"modifierFlags":301989888}' \
  <<<"$dump" || fail "stored quick search: $(grep libraryQuick <<<"$dump")"

out=$("$vorn_dev" hotkeys set libraryQuickNote none) || fail "clear"
[[ $out == "cleared values.libraryQuickNote" ]] || fail "clear: $out"
"$vorn_dev" prefs dump | grep -q '^libraryQuickNote=' && fail "a cleared shortcut stays stored"

for bad in "set values.libraryQuickPeek ctrl+k" "set libraryQuickNote ctrl+alt+nosuchkey" "set libraryQuickNote" \
           "listen --wait soon" "status now"; do
  # shellcheck disable=SC2086
  out=$("$vorn_dev" hotkeys $bad 2>"$work/err"); rc=$?
  [[ $rc == 2 && -z $out && $(wc -l <"$work/err") == 1 ]] || fail "hotkeys $bad: exit $rc, out '$out', err $(cat "$work/err")"
done
"$vorn_dev" prefs dump | grep -q '^libraryQuickSearch=' || fail "bad use changed the stored shortcuts"
echo ok
