#!/usr/bin/env bash
# vorn-dev upload against loopback stand-ins of the image hosts, with a keyring of its own (run
# under tools/with-keyring.sh): every service's address comes back with its checks passed; Imgur's
# rotated refresh token lands in the keyring; failures carry the host's reason; the local-images
# sheet lists only the document's own images, records per account, rewrites only image targets
# and never changes the document; the account sheets check, add and edit accounts.
# Usage: upload_cli.sh VORN_DEV STANDINS_DIR WORK_DIR
set -u
vorn_dev=$1
standins=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*" >&2; exit 1; }
json() { python3 -c "import json,sys; d=json.loads(sys.stdin.read()); print(eval(sys.argv[1]))" "$1"; }

# Stand-ins: each reads its standard input (a pipe held open here) and stops when it closes.
start() {
  local name=$1 script=$2
  shift 2
  mkfifo "$work/$name.in"
  python3 "$standins/$script" "$@" --log "$work/$name.log" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
  eval "exec {pipe_$name}>\"$work/$name.in\""
  for _ in $(seq 150); do grep -q '^PORT ' "$work/$name.out" && break; sleep 0.1; done
  grep -q '^PORT ' "$work/$name.out" || fail "stand-in $script did not start: $(cat "$work/$name.err")"
  eval "port_$name=$(sed -n 's/^PORT //p' "$work/$name.out")"
}
start hosts image_hosts.py --custom-header X-Key:abc --custom-field album=7 --qiniu-access-key AK \
  --qiniu-secret-key SK --qiniu-bucket bk --upyun-bucket ub --upyun-operator op --upyun-password pw --refuse refused.png
start imgur imgur.py --client-id icid --client-secret isec --refresh-token r0 --refresh-token w0 --uses-per-token 1
start google google.py --client-id gcid --client-secret gsec --refresh-token g0
cat >"$work/services.json" <<JSON
{"imgur.apiHost": "http://127.0.0.1:$port_imgur", "imgur.clientId": "icid", "imgur.clientSecret": "isec",
 "google.apiHost": "http://127.0.0.1:$port_google", "google.clientId": "gcid", "google.clientSecret": "gsec",
 "googlePhotos.host": "http://127.0.0.1:$port_google", "upyun.formHost": "http://127.0.0.1:$port_hosts/upyun",
 "upyun.bucketDomain": "upyun.example"}
JSON
opts=(--data-dir "$work/data" --service-config "$work/services.json")
hosts="http://127.0.0.1:$port_hosts"

add() { "$vorn_dev" accounts add image "${opts[@]}" "$@" >/dev/null || fail "adding an account: $*"; }
add serviceType=202 name=Mine apiURL="$hosts/custom/upload" fileDataName=file responseURLPath=result/data/url \
  'headerData=[["X-Key","abc"]]' 'formData=[["","x"],["album","1"],["album","7"]]'                   # 0
printf SK | add serviceType=203 name=Qn apiURL="$hosts/qiniu" serviceKey=AK fileDataName=bk \
  responsePrefix=https://cdn.example/ extData.imgSuffix=-w --secret-stdin                              # 1
printf pw | add serviceType=204 name=Up serviceKey=op fileDataName=ub extData.imgSuffix=!s --secret-stdin # 2
printf r0 | add serviceType=201 name=someone apiURL=https://imgur.com/user/someone serviceKey=someone --secret-stdin # 3
printf g0 | add serviceType=200 name=Me apiURL=https://photos.example/me serviceKey=me --secret-stdin    # 4
add serviceType=202 name=NoURL apiURL="$hosts/custom/no-url" fileDataName=file responseURLPath=data/url \
  responsePrefix=https://img.example/ 'headerData=[["X-Key","abc"]]' 'formData=[["album","7"]]'       # 5
add serviceType=199 name=Odd                                                                          # 6
printf w0 | add serviceType=201 name=window apiURL=https://imgur.com/user/window serviceKey=window --secret-stdin # 7

python3 - "$work" <<'PY'
import struct, sys, zlib
def png(color):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00" + bytes(color))) + chunk(b"IEND", b""))
for name, color in (("a.png", (255, 0, 0)), ("refused.png", (0, 255, 0))):
    open(sys.argv[1] + "/" + name, "wb").write(png(color))
PY

# ---- upload image: one address per service, every host's checks passed ----
out=$("$vorn_dev" upload image "${opts[@]}" --account 0 "$work/a.png") || fail "custom: $out"
[[ $(json 'd["results"][0]["url"]' <<<"$out") == https://img.example/custom/a.png ]] || fail "custom url: $out"
out=$("$vorn_dev" upload image "${opts[@]}" --account 1 "$work/a.png") || fail "Qiniu: $out"
[[ $(json 'd["results"][0]["url"]' <<<"$out") =~ ^https://cdn\.example/[0-9]{4}-[0-9]{2}-[0-9]{2}-a\.png-w$ ]] || fail "Qiniu url: $out"
out=$("$vorn_dev" upload image "${opts[@]}" --account 2 "$work/a.png") || fail "UpYun: $out"
[[ $(json 'd["results"][0]["url"]' <<<"$out") =~ ^https://ub\.upyun\.example/[0-9]{4}/[0-9]{2}/[0-9]{2}/a\.png!s$ ]] || fail "UpYun url: $out"
out=$("$vorn_dev" upload image "${opts[@]}" --account 4 "$work/a.png") || fail "Google Photos: $out"
[[ $(json 'd["results"][0]["url"]' <<<"$out") =~ ^https://lh3\.googleusercontent\.example/photo[0-9]+/a\.png$ ]] || fail "Google url: $out"
imgur=$("$vorn_dev" accounts list "${opts[@]}" | grep '"name":"someone"' | sed -n 's/.*"keychainAccount":"\([^"]*\)".*/\1/p')
out=$("$vorn_dev" upload image "${opts[@]}" --account 3 "$work/a.png") || fail "Imgur: $out"
[[ $(json 'd["results"][0]["url"]' <<<"$out") =~ ^https://i\.imgur\.example/img[0-9]+\.png$ ]] || fail "Imgur url: $out"
stored=$(secret-tool lookup server VornImagesUploadService user "$imgur")
[[ $stored =~ ^imgur-refresh-[0-9]+$ ]] || fail "the rotated refresh token is not in the keyring: $stored"
out=$("$vorn_dev" upload image "${opts[@]}" --account 3 "$work/a.png") || fail "Imgur with the rotated token: $out"

# ---- failures say why ----
out=$("$vorn_dev" upload image "${opts[@]}" --account 5 "$work/a.png") && fail "a reply without the address passed: $out"
[[ $(json 'd["results"][0]["url"]' <<<"$out") == None ]] || fail "the prefix alone came back: $out"
[[ $(json 'd["results"][0]["error"]' <<<"$out") == *data/url* ]] || fail "the error does not name the path: $out"
out=$("$vorn_dev" upload image "${opts[@]}" --account 2 "$work/refused.png") && fail "UpYun passed a refused file"
[[ $(json 'd["results"][0]["error"]' <<<"$out") == "refused.png is not allowed here" ]] || fail "UpYun message: $out"
requests=$(wc -l <"$work/hosts.log")
out=$("$vorn_dev" upload image "${opts[@]}" --account 6 "$work/a.png") && fail "code 199 passed: $out"
[[ $(json 'd["results"][0]["error"]' <<<"$out") == *199* ]] || fail "code 199 error: $out"
[[ $(wc -l <"$work/hosts.log") == "$requests" ]] || fail "code 199 sent a request"

# ---- the local-images sheet on a library document ----
lib="$work/lib"
id=17000000000001
mkdir -p "$lib/docs/media/$id"
: >"$lib/mainlib.db"
cp "$work/a.png" "$lib/docs/media/$id/a b.png"
cp "$work/a.png" "$lib/docs/media/$id/b.png"
cp "$work/a.png" "$work/up.png"
printf '# Trip\n\n![one](media/%s/a%%20b.png)\n\n![two](<media/%s/b.png> "title")\n\n![far](https://example.com/x.png) ![up](../../up.png)\n\nThe file media/%s/b.png is kept in prose.\n' \
  "$id" "$id" "$id" >"$lib/docs/$id.md"
doc="$lib/docs/$id.md"
cp "$doc" "$work/doc.before"
record="$lib/metadata/ImgUpload-$(printf 'main-%s' "$id" | md5sum | cut -c1-32 | tr a-f A-F).data"
qiniu_hash=$(printf '203-Qn' | md5sum | cut -c1-32 | tr a-f A-F)

out=$("$vorn_dev" upload window "$doc" "${opts[@]}" --library "$lib" select:1 upload copy-markdown) || fail "window upload: $out"
[[ $(json 'len(d["rows"])' <<<"$out") == 2 ]] || fail "two rows expected: $out"
[[ $(json 'd["rows"][0]["localURL"]' <<<"$out") == "media/$id/a%20b.png" ]] || fail "first row: $out"
[[ $(json 'd["record"]["path"]' <<<"$out") == "$record" ]] || fail "record path: $out"
[[ $(json 'd["record"]["content"]["selectedItem"]' <<<"$out") == "$qiniu_hash" ]] || fail "selectedItem: $out"
[[ $(json "len(d['record']['content']['$qiniu_hash'])" <<<"$out") == 2 ]] || fail "two entries: $out"
clip=$(json 'd["clipboard"]' <<<"$out")
[[ $clip == *"![one](https://cdn.example/"*"-a%20b.png-w)"* ]] || fail "first target not rewritten: $clip"
[[ $clip == *"![two](<https://cdn.example/"*"-b.png-w> \"title\")"* ]] || fail "second target not rewritten: $clip"
[[ $clip == *"The file media/$id/b.png is kept in prose."* ]] || fail "the prose changed: $clip"
[[ $clip == *"![up](../../up.png)"* ]] || fail "the outside image changed: $clip"
[[ $(json 'd["documentChanged"]' <<<"$out") == False ]] || fail "the document changed"
cmp -s "$doc" "$work/doc.before" || fail "the document file changed"

out=$("$vorn_dev" upload window "$doc" "${opts[@]}" --library "$lib") || fail "reopening"
[[ $(json 'd["selected"]' <<<"$out") == 1 ]] || fail "the record's account is not preselected: $out"
[[ $(json 'd["rows"][1]["remoteURL"]' <<<"$out") == https://cdn.example/*-b.png-w ]] || fail "remote url not shown: $out"
out=$("$vorn_dev" upload window "$doc" "${opts[@]}" --library "$lib" select:0) || fail "another account"
[[ $(json '[r["remoteURL"] for r in d["rows"]]' <<<"$out") == "['', '']" ]] || fail "another account shows addresses: $out"
out=$("$vorn_dev" upload window "$doc" "${opts[@]}" --library "$lib" select:0 select:1 copy:1 open:0) || fail "back"
[[ $(json 'd["clipboard"]' <<<"$out") == https://cdn.example/*-b.png-w ]] || fail "row copy: $out"
[[ $(json 'd["opened"][0]' <<<"$out") == https://cdn.example/*-a%20b.png-w ]] || fail "row open: $out"

# One image refused: one alert with its reason, the other recorded, the copy keeps the local source.
cp "$work/refused.png" "$lib/docs/media/$id/refused.png"
printf '![ok](media/%s/b.png)\n![no](media/%s/refused.png)\n' "$id" "$id" >"$work/two.md"
cp "$work/two.md" "$lib/docs/17000000000002.md"
out=$("$vorn_dev" upload window "$lib/docs/17000000000002.md" "${opts[@]}" --library "$lib" select:0 upload copy-markdown new-document) \
  || fail "refused upload: $out"
[[ $(json 'len(d["alerts"])' <<<"$out") == 1 ]] || fail "one alert expected: $out"
[[ $(json 'd["alerts"][0]["info"]' <<<"$out") == *"refused.png is not allowed here"* ]] || fail "alert: $out"
[[ $(json "d['record']['content'][d['record']['content']['selectedItem']]" <<<"$out") == *"b.png"* ]] || fail "not recorded: $out"
[[ $(json 'd["clipboard"]' <<<"$out") == *"![no](media/$id/refused.png)"* ]] || fail "the refused source changed: $out"
[[ $(json 'd["newDocument"]' <<<"$out") == *"![ok](https://img.example/custom/b.png)"* ]] || fail "new document: $out"
[[ $(json 'd["documentChanged"]' <<<"$out") == False ]] || fail "documentChanged: $out"
cmp -s "$lib/docs/17000000000002.md" "$work/two.md" || fail "the document file changed"

# Imgur: the batch's token is turned down after one upload; it is renewed once and the upload sent again.
out=$("$vorn_dev" upload window "$doc" "${opts[@]}" --library "$lib" select:7 upload) || fail "Imgur window: $out"
[[ $(json 'len(d["alerts"])' <<<"$out") == 0 ]] || fail "renewal failed: $out"
[[ $(json '[r["remoteURL"][:23] for r in d["rows"]]' <<<"$out") == "['https://i.imgur.example', 'https://i.imgur.example']" ]] \
  || fail "Imgur rows: $out"
[[ $(grep -c '"path": "/oauth2/token"' "$work/imgur.log") -ge 2 ]] || fail "no renewal"

# ---- the account sheets ----
out=$("$vorn_dev" upload sheet qiniu "${opts[@]}" set:tbName=Bucket2 "set:tbBucketName=   " set:tbAccessKey=AK \
        set:tbSecretKey=SK ok) || fail "Qiniu sheet: $out"
[[ $(json 'd["alerts"][0]["info"]' <<<"$out") == "Please fill Bucket Name!" ]] || fail "bucket alert: $out"
[[ $(json 'd["focus"]' <<<"$out") == tbBucketName ]] || fail "focus: $out"
[[ $(json 'd["posted"]' <<<"$out") == "[]" ]] || fail "posted: $out"
out=$("$vorn_dev" upload sheet qiniu "${opts[@]}" set:tbName=Bucket2 "set:tbApiURL=华北 - https://upload-z1.qiniup.com" \
        set:tbBucketName=bk set:tbAccessKey=AK "set:tbSecretKey= SK " set:tbResponsePrefix=https://cdn2.example check:on ok) \
  || fail "Qiniu sheet ok: $out"
[[ $(json 'd["posted"][0]["tag"]' <<<"$out") == 12 ]] || fail "tag 12: $out"
[[ $(json 'd["posted"][0]["serviceItem"]["apiURL"]' <<<"$out") == https://upload-z1.qiniup.com ]] || fail "address: $out"
list=$("$vorn_dev" accounts list "${opts[@]}")
printf '%s\n' "$list" | grep -q '"name":"Bucket2".*"responsePrefix":"https://cdn2.example/".*"secret":"present"' || fail "list: $list"
grep -a -q 'SK' "$work/data/imagesUploadService.data" && fail "a secret key in the list file"
index=$(printf '%s\n' "$list" | grep '"name":"Bucket2"' | sed -n 's/.*"index":\([0-9]*\).*/\1/p')
# Edit: change, test with the changed values, cancel: the stored account stays as it was.
before=$("$vorn_dev" accounts list "${opts[@]}" | grep '"name":"Bucket2"')
out=$("$vorn_dev" upload sheet qiniu "${opts[@]}" --edit "$index" set:tbName=Renamed "set:tbApiURL=$hosts/qiniu" \
        "validate:$work/a.png" cancel) || fail "edit and cancel: $out"
[[ $(json 'd["alerts"][0]["message"]' <<<"$out") == "Success!" ]] || fail "test upload: $out"
[[ $(json 'd["posted"][0]["tag"]' <<<"$out") == 11 ]] || fail "cancel tag: $out"
after=$("$vorn_dev" accounts list "${opts[@]}" | grep '"name":"Bucket2"')
[[ $after == "$before" ]] || fail "cancel changed the account: $before / $after"

# Custom sheet: deleting the second of three header rows keeps the others; a test upload shows the address.
out=$("$vorn_dev" upload sheet custom "${opts[@]}" set:tbName=Own "set:tbApiURL=$hosts/custom/upload" \
        set:tbPostFileName=file set:tbResponseURLPath=data/url add-header add-header add-header \
        row:header:0:X-Key=abc row:header:1:X-Drop=1 row:header:2:X-Keep=2 delete:header:1 add-body \
        row:body:0:album=7 "validate:$work/a.png" ok) || fail "custom sheet: $out"
[[ $(json 'd["alerts"][0]["info"]' <<<"$out") == "Uploaded Image URL is: https://img.example/custom/a.png" ]] || fail "validate: $out"
[[ $(json 'd["posted"][0]["serviceItem"]["headerData"]' <<<"$out") == "[['X-Key', 'abc'], ['X-Keep', '2']]" ]] || fail "rows: $out"
echo "upload: ok"
