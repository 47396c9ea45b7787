#!/usr/bin/env bash
# Installs what Vorn needs on Debian 12, then the pinned npm packages of the preview resources.
# Without arguments: what the program needs to build and run (tools/run.sh). With --tests also what
# only the tests and benchmarks need: GoogleTest and Google Benchmark, the X server and keyring the
# tests drive, the office programs and validators that read exports back, the engines the
# benchmarks compare against and the local WordPress the publishing tests talk to (tools/test.sh).
# Safe to run again: it does nothing when everything is present.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

with_tests=0
case "${1:-}" in
  --tests) with_tests=1 ;;
  "") ;;
  *) echo "usage: setup.sh [--tests]" >&2; exit 2 ;;
esac

# Building and running the program.
packages=(
  build-essential cmake ninja-build ccache lld pkg-config git python3 rsync
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libxkbcommon-dev
  qt6-svg-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev qt6-pdf-dev
  qt6-networkauth-dev qtkeychain-qt6-dev
  libicu-dev libssl-dev libsqlite3-dev libminizip-dev zlib1g-dev libxml2-dev libqpdf-dev
  libglib2.0-dev libxcb1-dev libxcb-keysyms1-dev peg shared-mime-info
  libenchant-2-dev hunspell-en-us
  qt6-speech-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng
  fonts-dejavu-core
  nodejs npm
)
# Only the tests and benchmarks.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb-xtest0-dev sqlite3 python3-oauthlib
  epubcheck qpdf poppler-utils libxml2-utils tidy
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools desktop-file-utils xdotool x11-utils openbox
  fonts-noto-cjk
  python3-docx libreoffice-writer-nogui
  wordpress mariadb-server php-cli php-mysql php-xml
)
((with_tests)) && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  # node may come from elsewhere than Debian; accept any working node/npm.
  if [[ $p == nodejs && -x "$(command -v node || true)" ]]; then continue; fi
  if [[ $p == npm && -x "$(command -v npm || true)" ]]; then continue; fi
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) == 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Preview resources: pinned npm packages, installed into resources/node_modules (never committed).
if [[ -f "$here/resources/package-lock.json" ]]; then
  stamp="$here/resources/node_modules/.vorn-lock-stamp"
  if [[ ! -f $stamp ]] || ! cmp -s "$here/resources/package-lock.json" "$stamp"; then
    (cd "$here/resources" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
    cp "$here/resources/package-lock.json" "$stamp"
  fi
fi
