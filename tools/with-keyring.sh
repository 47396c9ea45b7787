#!/usr/bin/env bash
# Runs a command with a Secret Service of its own: a private session bus (dbus-run-session) and a
# gnome-keyring daemon whose keyrings live in a temporary folder, created and unlocked with a
# throwaway password (an empty one would ask a prompter, which fails without a display). The
# user's own session bus and keyrings are never touched. Exits with the command's status.
set -u
if [[ "${VORN_WITH_KEYRING_BUS:-}" != "$$" ]]; then
  # Start over on a private bus; the marker names this script's process so a nested call makes a
  # bus of its own again.
  exec dbus-run-session -- bash -c 'VORN_WITH_KEYRING_BUS=$$ exec bash "$0" "$@"' "${BASH_SOURCE[0]}" "$@"
fi
unset VORN_WITH_KEYRING_BUS

dir=$(mktemp -d "${TMPDIR:-/tmp}/vorn-keyring-XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
unset GNOME_KEYRING_CONTROL # an outer daemon's: ours must start afresh on this bus
if command -v gnome-keyring-daemon >/dev/null; then
  password="throwaway-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
  out=$(printf '%s' "$password" | env HOME="$dir" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
          XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir" \
          gnome-keyring-daemon --unlock --components=secrets 2>/dev/null) || true
  eval "$out"
  export GNOME_KEYRING_CONTROL 2>/dev/null || true
else
  echo "with-keyring: gnome-keyring-daemon is not installed; running without a keyring" >&2
fi
"$@"
