#!/usr/bin/env bash
# vorn-dev publish wiznote with a recording stand-in of xdg-email first on PATH: the Markdown mail
# with its image attached and its text on the clipboard, then rich mode's empty body and the
# clipboard.
# Usage: publish_wiznote_cli.sh VORN_DEV WORK_DIR
set -u
vorn_dev=$1
work=$2
rm -rf "$work" && mkdir -p "$work/bin" "$work/media"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*" >&2; exit 1; }
data="$work/data"
cat > "$work/bin/xdg-email" <<STUB
#!/bin/sh
for arg in "\$@"; do printf '%s\n' "\$arg"; done > "$work/mail.txt"
STUB
chmod +x "$work/bin/xdg-email"
export PATH="$work/bin:$PATH"
python3 -c "
import struct, zlib, sys
def chunk(k, d): return struct.pack('>I', len(d)) + k + d + struct.pack('>I', zlib.crc32(k + d))
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 2, 0, 0, 0))
    + chunk(b'IDAT', zlib.compress(b'\x00\xff\x00\x00')) + chunk(b'IEND', b''))" "$work/media/a.png"
printf 'Intro ![a](media/a.png) end\n' > "$work/T.md"

"$vorn_dev" accounts add publishing --data-dir "$data" serviceType=19 name=Wiz serviceKey=me@mail.wiz.cn exNum1=0 \
  >/dev/null || fail "adding the Markdown account"
"$vorn_dev" accounts add publishing --data-dir "$data" serviceType=19 name=Rich serviceKey=me@mail.wiz.cn exNum1=1 \
  >/dev/null || fail "adding the rich account"

out=$("$vorn_dev" publish wiznote "$work/T.md" --account 0 --data-dir "$data") || fail "mail: $out"
# The text goes to the clipboard, never on the mail program's argument list; the user is told.
[[ $out == *'The document is on the clipboard'* ]] || fail "alerts: $out"
[[ $out == *'"formats":["text/plain"]'* ]] || fail "clipboard: $out"
mail=$(cat "$work/mail.txt")
[[ $mail == $'--utf8\n--subject\nT.md\n--body\n\n--attach\n'* ]] || fail "subject and empty body: $mail"
[[ $mail != *Intro* ]] || fail "the text is an argument: $mail"
[[ $mail == *$'\n--attach\n'"$work/media/a.png"$'\nmailto:me@mail.wiz.cn' ]] || fail "attachment and address: $mail"

out=$("$vorn_dev" publish wiznote "$work/T.md" --account 1 --data-dir "$data") || fail "rich mail: $out"
[[ $out == *'"images":1'* && $out == *'text/html'* ]] || fail "clipboard: $out"
mail=$(cat "$work/mail.txt")
[[ $mail == $'--utf8\n--subject\nT.md\n--body\n\nmailto:me@mail.wiz.cn' ]] || fail "rich mail: $mail"

# Without a mail program: an error, nothing else.
rm "$work/bin/xdg-email"
out=$(PATH="$work/bin:/usr/bin/false-only" "$vorn_dev" publish wiznote "$work/T.md" --account 0 --data-dir "$data")
[[ $? == 1 && $out == *'Error:'* ]] || fail "no mail program: $out"
echo "publish wiznote: ok"
