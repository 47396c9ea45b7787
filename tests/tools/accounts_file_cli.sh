#!/usr/bin/env bash
# The account export file between two installations, each with a Secret Service of its own
# (tools/with-keyring.sh): accounts and secrets made in the first, the Publishing pane's rows,
# reordering and removal there, the file exported; then imported into an empty installation with a
# fresh keyring. Usage: accounts_file_cli.sh VORN_DEV WORK_DIR [export|import]
set -u
vorn_dev=$1
work=$2
phase=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
key=.VornTestKeyAbcdefghij
file="$work/all.vornPublishData"

installation() { # the settings and data folder of installation $1
  export HOME="$work/$1" XDG_CONFIG_HOME="$work/$1/.config" XDG_DATA_HOME="$work/$1/.local/share" \
         XDG_CACHE_HOME="$work/$1/.cache" QT_QPA_PLATFORM=offscreen
  data="$work/$1/data"
  "$vorn_dev" prefs set publishingServicesExportKey "$key" >/dev/null || fail "setting the export key"
}

case $phase in
export)
  installation first
  printf 'wp-password' | "$vorn_dev" accounts add publishing --data-dir "$data" serviceType=10 name=Blog \
    url=http://blog.example xmlrpc=http://blog.example/xmlrpc.php serviceKey=me --secret-stdin >/dev/null || fail "blog"
  "$vorn_dev" accounts add publishing --data-dir "$data" serviceType=19 name=Wiz serviceKey=me@mail.wiz.cn \
    >/dev/null || fail "WizNote"
  printf 'tok-TV-sec' | "$vorn_dev" accounts add publishing --data-dir "$data" serviceType=20 name=myblog \
    serviceValue=TV --secret-stdin >/dev/null || fail "Tumblr"
  printf 'en-token' | "$vorn_dev" accounts add publishing --data-dir "$data" serviceType=15 name=Evernote \
    serviceKey=www.evernote.com --secret-stdin >/dev/null || fail "Evernote"
  printf 'imgur-refresh' | "$vorn_dev" accounts add image --data-dir "$data" serviceType=201 name=Imgur \
    serviceKey=someone serviceValue=IMGUR-SV --secret-stdin >/dev/null || fail "Imgur"
  printf 'qiniu-secret-key' | "$vorn_dev" accounts add image --data-dir "$data" serviceType=203 name=Bucket \
    serviceKey=access fileDataName=bucket --secret-stdin >/dev/null || fail "Qiniu"
  printf 'scratch-pw' | "$vorn_dev" accounts add publishing --data-dir "$data" serviceType=12 name=Scratch \
    --secret-stdin >/dev/null || fail "scratch"
  scratch=$("$vorn_dev" accounts list --data-dir "$data" | sed -n 's/.*"name":"Scratch".*"keychainAccount":"\([0-9A-F-]*\)".*/\1/p')
  [[ -n $scratch ]] || scratch=$("$vorn_dev" accounts list --data-dir "$data" | grep '"name":"Scratch"' \
                                   | sed -n 's/.*"keychainAccount":"\([^"]*\)".*/\1/p')
  [[ $(secret-tool lookup server VornPublishingService user "$scratch") == scratch-pw ]] || fail "scratch secret"

  # The pane: Edit only where a dialog edits; the first of three dragged below the third;
  # removal takes the secret.
  out=$("$vorn_dev" publishing-pane --data-dir "$data" edit:publishing:1) || fail "pane: $out"
  python3 - "$out" <<'PY' || fail "pane rows: $out"
import json, sys
out = json.loads(sys.argv[1])
assert [r["edit"] for r in out["publishing"]] == [True, True, False, False, True], out
assert [r["edit"] for r in out["image"]] == [False, True], out
assert out["opened"] == "wizNoteWC", out
PY
  out=$("$vorn_dev" publishing-pane --data-dir "$data" drag:0:3 remove:publishing:4 --png "$work/pane.png") \
    || fail "pane steps: $out"
  secret-tool lookup server VornPublishingService user "$scratch" >/dev/null && fail "the removed account's secret stayed"
  [[ -s "$work/pane.png" ]] || fail "no picture of the pane"
  out=$("$vorn_dev" publishing-pane --data-dir "$data") || fail "pane after a restart"
  python3 - "$out" <<'PY' || fail "order after a restart: $out"
import json, sys
out = json.loads(sys.argv[1])
assert [r["name"] for r in out["publishing"]] == ["Wiz", "myblog", "Blog", "Evernote"], out
PY

  out=$("$vorn_dev" accounts export "$file" --data-dir "$data") || fail "export: $out"
  [[ $out == *'"exported":6'* ]] || fail "exported: $out"
  [[ $(stat -c %a "$file") == 600 ]] || fail "the file is not private"
  hexkey=$(printf '%s' "$key" | head -c 16 | od -An -tx1 | tr -d ' \n')
  head=$(openssl enc -d -aes-128-ecb -K "$hexkey" -in "$file" | head -c 5 | od -An -tx1 | tr -d ' \n')
  [[ $head == 564e4b4101 ]] || fail "the file does not decrypt to VNKA 01: $head"
  grep -q -a 'wp-password\|imgur-refresh\|tok-TV-sec' "$file" && fail "a secret in the clear in the file"
  echo "export: ok"
  ;;
import)
  installation second
  # A wrong key imports nothing and says so.
  "$vorn_dev" prefs set publishingServicesExportKey .WrongKeyAbcdefghijk >/dev/null
  out=$("$vorn_dev" accounts import "$file" --data-dir "$data")
  [[ $out == *'"added":0'* && $out == *'Error:'* ]] || fail "wrong key: $out"
  "$vorn_dev" prefs set publishingServicesExportKey "$key" >/dev/null
  out=$("$vorn_dev" accounts import "$file" --data-dir "$data") || fail "import: $out"
  [[ $out == *'"added":5'* ]] || fail "added: $out"
  list=$("$vorn_dev" accounts list --data-dir "$data")
  names=$(printf '%s\n' "$list" | sed -n 's/.*"name":"\([^"]*\)".*/\1/p' | tr '\n' ' ')
  [[ $names == "Wiz myblog Blog Imgur Bucket " ]] || fail "names in order: $names"
  [[ $(secret-tool lookup server VornPublishingService user TV) == tok-TV-sec ]] || fail "Tumblr secret"
  [[ $(secret-tool lookup server VornImagesUploadService user IMGUR-SV) == imgur-refresh ]] || fail "Imgur secret"
  printf '%s\n' "$list" | grep -q '"name":"Blog".*"secret":"present"' || fail "blog secret: $list"
  printf '%s\n' "$list" | grep -q '"name":"Bucket".*"secret":"present"' || fail "Qiniu secret: $list"
  for f in "$data"/*.data; do
    grep -q -a 'wp-password\|imgur-refresh\|tok-TV-sec\|qiniu-secret-key' "$f" && fail "a secret in $f"
  done
  out=$("$vorn_dev" accounts import "$file" --data-dir "$data") || fail "second import: $out"
  [[ $out == *'"added":0'* ]] || fail "a second import added: $out"
  echo "import: ok"
  ;;
*)
  rm -rf "$work" && mkdir -p "$work"
  bash "$here/../../tools/with-keyring.sh" bash "${BASH_SOURCE[0]}" "$vorn_dev" "$work" export || exit 1
  bash "$here/../../tools/with-keyring.sh" bash "${BASH_SOURCE[0]}" "$vorn_dev" "$work" import || exit 1
  echo "accounts file: ok"
  ;;
esac
