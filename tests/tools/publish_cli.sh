#!/usr/bin/env bash
# vorn-dev publish on a library document: the title without its marks, only the image of the
# document's own media folder listed, the update record named after the document and the account
# address, a 64-bit post id read back digit for digit. Usage: publish_cli.sh VORN_DEV WORK_DIR
set -u
vorn_dev=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*" >&2; exit 1; }

lib="$work/lib"
id=17000000000001
mkdir -p "$lib/docs/media/$id" "$work/outside"
: > "$lib/mainlib.db"
png='\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR'
printf "$png" > "$lib/docs/media/$id/a b.png"
printf "$png" > "$work/outside/x.png"
printf "$png" > "$work/y.png"
printf '## T\n\n![a](media/%s/a%%20b.png) ![b](../../y.png) ![c](%s/outside/x.png)\n\n[f](media/%s/a%%20b.png)\n' \
  "$id" "$work" "$id" > "$lib/docs/$id.md"
doc="$lib/docs/$id.md"

out=$("$vorn_dev" publish html "$doc" --library "$lib") || fail "publish html"
printf '%s' "$out" | grep -q '"title":"T"' || fail "title: $out"
printf '%s' "$out" | grep -q '"markdown":"\\n\\n!\[a\]' || fail "markdown: $out"

out=$("$vorn_dev" publish media "$doc" --library "$lib") || fail "publish media"
[[ $(printf '%s\n' "$out" | grep -c .) == 1 ]] || fail "one record expected: $out"
printf '%s' "$out" | grep -q '"filename":"media/'"$id"'/a b.png","filenameEncoded":"media/'"$id"'/a%20b.png"' \
  || fail "record: $out"
[[ $("$vorn_dev" publish media "$doc" --attachments --library "$lib" | grep -c '"linkText":"f"') == 1 ]] \
  || fail "the linked file"

md5=$(printf 'main-%s-https://blog.example' "$id" | md5sum | cut -c1-32 | tr a-f A-F)
out=$("$vorn_dev" publish record "$doc" --library "$lib" --url https://blog.example) || fail "record path"
printf '%s' "$out" | grep -q "\"path\":\"$lib/metadata/$md5.data\",\"record\":null" || fail "no record yet: $out"
out=$("$vorn_dev" publish record "$doc" --library "$lib" --url https://blog.example --save 9007199254740993 \
        --media 'media/a%20b.png=https://cdn.example/a.png') || fail "saving a record"
[[ -f "$lib/metadata/$md5.data" ]] || fail "no record file"
grep -q '"publishedUUID": 9007199254740993' "$lib/metadata/$md5.data" || fail "id not stored as a number"
printf '%s' "$out" | grep -q '"publishedUUID":9007199254740993' || fail "id not read back: $out"
out=$("$vorn_dev" publish record "$doc" --library "$lib" --url https://other.example) || fail "other account"
printf '%s' "$out" | grep -q '"record":null' || fail "another account found the record: $out"
"$vorn_dev" publish media /nonexistent.md 2>/dev/null && fail "a missing file"
echo "publish: ok"
