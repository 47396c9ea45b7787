#!/usr/bin/env bash
# vorn-dev accounts against a keyring of its own (run under tools/with-keyring.sh): secrets go to
# the keyring under the accounts' names and never into the private list files; without a Secret
# Service nothing is added. Usage: accounts_cli.sh VORN_DEV WORK_DIR
set -u
vorn_dev=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
data="$work/data"
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(printf 'wp-password\n' | "$vorn_dev" accounts add publishing --data-dir "$data" serviceType=10 name=Blog \
        url=http://blog.example xmlrpc=http://blog.example/xmlrpc.php serviceKey=me blogId=7 --secret-stdin) \
  || fail "adding a WordPress account"
account=$(printf '%s' "$out" | sed -n 's/.*"keychainAccount":"\([0-9A-F-]*\)".*/\1/p')
[[ $account =~ ^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$ ]] || fail "keychain account: $out"
[[ $(secret-tool lookup server VornPublishingService user "$account") == wp-password ]] || fail "password not in the keyring"

out=$(printf 'qiniu-secret-key' | "$vorn_dev" accounts add image --data-dir "$data" serviceType=203 name=Bucket \
        serviceKey=access fileDataName=bucket extData.imgSuffix=-w --secret-stdin) || fail "adding a Qiniu account"
qiniu=$(printf '%s' "$out" | sed -n 's/.*"keychainAccount":"\(img-[0-9A-F-]*\)".*/\1/p')
[[ -n $qiniu ]] || fail "Qiniu keychain account: $out"
[[ $(secret-tool lookup server VornImagesUploadService user "$qiniu") == qiniu-secret-key ]] || fail "Qiniu secret not in the keyring"
"$vorn_dev" accounts add image --data-dir "$data" serviceType=202 name=Mine apiURL=http://up.example \
  fileDataName=file responseURLPath=data/url >/dev/null || fail "adding a custom account"

list=$("$vorn_dev" accounts list --data-dir "$data") || fail "listing"
[[ $(printf '%s\n' "$list" | wc -l) == 3 ]] || fail "three lines expected: $list"
printf '%s\n' "$list" | grep -q '"list":"publishing".*"secret":"present"' || fail "publishing secret state: $list"
printf '%s\n' "$list" | grep -q '"name":"Bucket".*"secret":"present"' || fail "Qiniu secret state: $list"
printf '%s\n' "$list" | grep -q '"name":"Mine".*"secret":"none"' || fail "custom secret state: $list"
printf '%s\n' "$list" | grep -q 'qiniu-secret-key\|wp-password' && fail "a secret in the listing"

for file in "$data/publishingService.data" "$data/imagesUploadService.data"; do
  [[ $(head -c 5 "$file" | od -An -tx1 | tr -d ' \n') == 564e4b4101 ]] || fail "$file does not start with VNKA 01"
  [[ $(stat -c %a "$file") == 600 ]] || fail "$file is not private"
  grep -q -a 'qiniu-secret-key\|wp-password' "$file" && fail "a secret in $file"
done

# Without a Secret Service nothing is added.
out=$(printf 'token' | DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus "$vorn_dev" accounts add publishing \
        --data-dir "$data" serviceType=18 name=Medium --secret-stdin 2>&1) && fail "added without a keyring: $out"
out=$(printf 'key' | DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus "$vorn_dev" accounts add image \
        --data-dir "$data" serviceType=204 name=Up --secret-stdin 2>&1) && fail "added without a keyring: $out"
[[ $("$vorn_dev" accounts list --data-dir "$data" | wc -l) == 3 ]] || fail "an account was added without a keyring"

# Removing takes the secret with it.
"$vorn_dev" accounts remove image 0 --data-dir "$data" >/dev/null || fail "removing the Qiniu account"
secret-tool lookup server VornImagesUploadService user "$qiniu" >/dev/null && fail "the Qiniu secret stayed"
"$vorn_dev" accounts remove publishing 0 --data-dir "$data" >/dev/null || fail "removing the blog"
secret-tool lookup server VornPublishingService user "$account" >/dev/null && fail "the password stayed"
[[ $("$vorn_dev" accounts list --data-dir "$data" | wc -l) == 1 ]] || fail "one account should be left"
"$vorn_dev" accounts remove image 5 --data-dir "$data" 2>/dev/null && fail "removing a missing account"
echo "accounts: ok"
