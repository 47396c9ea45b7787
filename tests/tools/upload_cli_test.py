#!/usr/bin/python3
"""vorn-dev upload against loopback stand-ins of the image hosts, with a keyring of its own (run
under tools/with-keyring.sh): every service's address comes back with its checks passed; Imgur's
rotated refresh token lands in the keyring; failures carry the host's reason; the local-images
sheet lists only the document's own images, records per account, rewrites only image targets and
never changes the document; the account sheets check, add and edit accounts.
Usage: upload_cli_test.py VORN_DEV WORK_DIR"""

import datetime
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))
standins = os.path.join(here, "..", "standins")
vorn_dev, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
home = os.path.join(work, "home")
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
           XDG_CACHE_HOME=home + "/.cache", QT_QPA_PLATFORM="offscreen", PYTHONDONTWRITEBYTECODE="1")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def md5(text):
    return hashlib.md5(text.encode()).hexdigest().upper()


def png(red, green, blue):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes([0, red, green, blue]))) + chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


class StandIn:
    def __init__(self, name, script, *args):
        self.log = os.path.join(work, name + ".log")
        self.process = subprocess.Popen([sys.executable, os.path.join(standins, script), *args, "--log", self.log],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
        line = self.process.stdout.readline()
        check(line.startswith("PORT "), "stand-in %s did not start" % script)
        self.base = "http://127.0.0.1:%d" % int(line.split()[1])

    def requests(self, path=None):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as handle:
            entries = [json.loads(line) for line in handle if line.strip()]
        return [entry for entry in entries if path is None or entry["path"] == path]

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


hosts = StandIn("hosts", "image_hosts.py", "--custom-header", "X-Key:abc", "--custom-field", "album=7",
                "--qiniu-access-key", "AK", "--qiniu-secret-key", "SK", "--qiniu-bucket", "bk", "--upyun-bucket", "ub",
                "--upyun-operator", "op", "--upyun-password", "pw", "--refuse", "refused.png")
imgur = StandIn("imgur", "imgur.py", "--client-id", "icid", "--client-secret", "isec", "--refresh-token", "r0",
                "--refresh-token", "w0", "--uses-per-token", "1")
google = StandIn("google", "google.py", "--client-id", "gcid", "--client-secret", "gsec", "--refresh-token", "g0")
services = os.path.join(work, "services.json")
write(services, json.dumps({
    "imgur.apiHost": imgur.base, "imgur.clientId": "icid", "imgur.clientSecret": "isec",
    "google.apiHost": google.base, "google.clientId": "gcid", "google.clientSecret": "gsec",
    "googlePhotos.host": google.base, "upyun.formHost": hosts.base + "/upyun", "upyun.bucketDomain": "upyun.example"}))
options = ["--data-dir", os.path.join(work, "data"), "--service-config", services]


def run(*args, rc=0, stdin=None):
    result = subprocess.run([vorn_dev, *args, *options], capture_output=True, text=True, input=stdin, env=env,
                            timeout=120)
    if rc is not None and result.returncode != rc:
        fail("vorn-dev %s: exit %d\n%s\n%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    lines = [line for line in result.stdout.splitlines() if line.startswith("{")]
    return json.loads(lines[-1]) if lines else None


def add(*fields, secret=None):
    run("accounts", "add", "image", *fields, *(["--secret-stdin"] if secret is not None else []), stdin=secret)


add("serviceType=202", "name=Mine", "apiURL=%s/custom/upload" % hosts.base, "fileDataName=file",
    "responseURLPath=result/data/url", 'headerData=[["X-Key","abc"]]', 'formData=[["","x"],["album","1"],["album","7"]]')  # 0
add("serviceType=203", "name=Qn", "apiURL=%s/qiniu" % hosts.base, "serviceKey=AK", "fileDataName=bk",
    "responsePrefix=https://cdn.example/", "extData.imgSuffix=-w", secret="SK")  # 1
add("serviceType=204", "name=Up", "serviceKey=op", "fileDataName=ub", "extData.imgSuffix=!s", secret="pw")  # 2
add("serviceType=201", "name=someone", "apiURL=https://imgur.com/user/someone", "serviceKey=someone", secret="r0")  # 3
add("serviceType=200", "name=Me", "apiURL=https://photos.example/me", "serviceKey=me", secret="g0")  # 4
add("serviceType=202", "name=NoURL", "apiURL=%s/custom/no-url" % hosts.base, "fileDataName=file",
    "responseURLPath=data/url", "responsePrefix=https://img.example/", 'headerData=[["X-Key","abc"]]',
    'formData=[["album","7"]]')  # 5
add("serviceType=199", "name=Odd")  # 6
add("serviceType=201", "name=window", "apiURL=https://imgur.com/user/window", "serviceKey=window", secret="w0")  # 7
image = os.path.join(work, "a.png")
refused = os.path.join(work, "refused.png")
write(image, png(255, 0, 0))
write(refused, png(0, 255, 0))

# ---- upload image: one address per service, every host's checks passed ----
today = datetime.date.today()
expected = {
    0: r"https://img\.example/custom/a\.png",
    1: r"https://cdn\.example/%s-a\.png-w" % today.strftime("%Y-%m-%d"),
    2: r"https://ub\.upyun\.example/%s/a\.png!s" % today.strftime("%Y/%m/%d"),
    3: r"https://i\.imgur\.example/img\d+\.png",
    4: r"http://127\.0\.0\.1:\d+/photos/\d+/a\.png",
}
for index, pattern in expected.items():
    result = run("upload", "image", "--account", str(index), image)["results"][0]
    check(result["error"] is None and re.fullmatch(pattern, result["url"] or ""), "account %d: %r" % (index, result))
imgur_account = [line for line in subprocess.run([vorn_dev, "accounts", "list", *options], capture_output=True,
                                                 text=True, env=env).stdout.splitlines() if '"name":"someone"' in line]
keychain_account = json.loads(imgur_account[0])["keychainAccount"]
stored = subprocess.run(["secret-tool", "lookup", "server", "VornImagesUploadService", "user", keychain_account],
                        capture_output=True, text=True, env=env).stdout
check(re.fullmatch(r"imgur-refresh-\d+", stored), "the rotated refresh token is not in the keyring: %r" % stored)
check(run("upload", "image", "--account", "3", image)["results"][0]["url"], "the rotated token was refused")

# ---- failures say why ----
result = run("upload", "image", "--account", "5", image, rc=1)["results"][0]
check(result["url"] is None and '"data/url"' in result["error"], "a reply without the address: %r" % result)
result = run("upload", "image", "--account", "2", refused, rc=1)["results"][0]
check(result["error"] == "refused.png is not allowed here", "UpYun's message: %r" % result)
before = len(hosts.requests())
result = run("upload", "image", "--account", "6", image, rc=1)["results"][0]
check("199" in result["error"] and len(hosts.requests()) == before, "code 199: %r" % result)

# ---- the local-images sheet on a library document ----
lib = os.path.join(work, "lib")
doc_id = 17000000000001
media = os.path.join(lib, "docs", "media", str(doc_id))
write(os.path.join(lib, "mainlib.db"), b"")
write(os.path.join(media, "a b.png"), read(image))
write(os.path.join(media, "b.png"), read(image))
write(os.path.join(work, "up.png"), read(image))
doc = os.path.join(lib, "docs", "%d.md" % doc_id)
text = ("# Trip\n\n![one](media/{0}/a%20b.png)\n\n![two](<media/{0}/b.png> \"title\")\n\n"
        "![far](https://example.com/x.png) ![up](../../up.png)\n\nThe file media/{0}/b.png is kept in prose.\n").format(doc_id)
write(doc, text)
record = os.path.join(lib, "metadata", "ImgUpload-%s.data" % md5("main-%d" % doc_id))
qiniu_hash = md5("203-Qn")


def window(document, *steps):
    return run("upload", "window", document, "--library", lib, *steps)


out = window(doc, "select:1", "upload", "copy-markdown")
check([row["localURL"] for row in out["rows"]] == ["media/%d/a%%20b.png" % doc_id, "media/%d/b.png" % doc_id],
      "two rows expected: %r" % out["rows"])
check(out["record"]["path"] == record, "record path: %r" % out["record"])
content = out["record"]["content"]
check(content["selectedItem"] == qiniu_hash and len(content[qiniu_hash]) == 2, "record: %r" % content)
clip = out["clipboard"]
check(re.search(r"!\[one\]\(https://cdn\.example/[\d-]+-a%20b\.png-w\)", clip), "first target: %s" % clip)
check(re.search(r"!\[two\]\(<https://cdn\.example/[\d-]+-b\.png-w> \"title\"\)", clip), "second target: %s" % clip)
check("The file media/%d/b.png is kept in prose." % doc_id in clip and "![up](../../up.png)" in clip,
      "the prose or the outside image changed: %s" % clip)
check(out["documentChanged"] is False and read(doc) == text.encode(), "the document changed")

out = window(doc)
check(out["selected"] == 1 and out["rows"][1]["remoteURL"].startswith("https://cdn.example/"), "reopened: %r" % out)
out = window(doc, "select:0")
check([row["remoteURL"] for row in out["rows"]] == ["", ""], "another account shows addresses: %r" % out["rows"])
out = window(doc, "select:0", "select:1", "copy:1", "open:0")
check(re.fullmatch(r"https://cdn\.example/[\d-]+-b\.png-w", out["clipboard"] or ""), "row copy: %r" % out["clipboard"])
check(re.fullmatch(r"https://cdn\.example/[\d-]+-a%20b\.png-w", out["opened"][0]), "row open: %r" % out["opened"])

# One image refused: one alert with its reason, the other recorded, the copy keeps the local source.
write(os.path.join(media, "refused.png"), read(refused))
second = os.path.join(lib, "docs", "17000000000002.md")
second_text = "![ok](media/{0}/b.png)\n![no](media/{0}/refused.png)\n".format(doc_id)
write(second, second_text)
out = window(second, "select:0", "upload", "copy-markdown", "new-document")
check(len(out["alerts"]) == 1 and "refused.png is not allowed here" in out["alerts"][0]["info"], "alerts: %r" % out["alerts"])
section = out["record"]["content"][out["record"]["content"]["selectedItem"]]
check([entry["localURL"] for entry in section] == ["media/%d/b.png" % doc_id], "recorded: %r" % section)
check("![no](media/%d/refused.png)" % doc_id in out["clipboard"], "the refused source changed: %r" % out["clipboard"])
check("![ok](https://img.example/custom/b.png)" in out["newDocument"], "new document: %r" % out["newDocument"])
check(out["documentChanged"] is False and read(second) == second_text.encode(), "the document changed")

# Imgur: the batch's token is turned down after one upload; it is renewed and that upload sent again.
tokens_before = len(imgur.requests("/oauth2/token"))
out = window(doc, "select:7", "upload")
check(out["alerts"] == [] and all(row["remoteURL"].startswith("https://i.imgur.example/") for row in out["rows"]),
      "Imgur batch: %r" % out)
check(len(imgur.requests("/oauth2/token")) == tokens_before + 2, "the token was not renewed once")

# A document of an external folder: its images lie beside it, its record in the folder's own metadata.
ext = os.path.join(work, "ext")
write(os.path.join(ext, "notes", "img", "p q.png"), read(image))
ext_doc = os.path.join(ext, "notes", "n.md")
ext_text = "![p](img/p%20q.png)\n"
write(ext_doc, ext_text)
out = run("upload", "window", ext_doc, "--external", ext, "--library", lib, "select:0", "upload", "copy-markdown")
check([row["displayImagePath"] for row in out["rows"]] == [os.path.join(ext, "notes", "img", "p q.png")],
      "external rows: %r" % out["rows"])
check(out["record"]["path"] == os.path.join(ext, ".VornMetaData", "ImgUpload-%s.data" % md5("/notes/n.md"))
      and os.path.isfile(out["record"]["path"]), "external record: %r" % out["record"])
check(out["clipboard"] == "![p](https://img.example/custom/p%20q.png)\n", "external copy: %r" % out["clipboard"])
check(read(ext_doc) == ext_text.encode(), "the external document changed")

# ---- the account sheets ----
out = run("upload", "sheet", "qiniu", "set:tbName=Bucket2", "set:tbBucketName=   ", "set:tbAccessKey=AK",
          "set:tbSecretKey=SK", "ok")
check(out["alerts"][0]["info"] == "Please fill Bucket Name!" and out["focus"] == "tbBucketName" and out["posted"] == [],
      "a blank bucket: %r" % out)
out = run("upload", "sheet", "qiniu", "set:tbName=Bucket2", "set:tbApiURL=华北 - https://upload-z1.qiniup.com",
          "set:tbBucketName=bk", "set:tbAccessKey=AK", "set:tbSecretKey= SK ", "set:tbResponsePrefix=https://cdn2.example",
          "check:on", "ok")
item = out["posted"][0]["serviceItem"] if out["posted"] else {}
check(out["posted"][0]["tag"] == 12 and item["apiURL"] == "https://upload-z1.qiniup.com" and item["hasSecret"]
      and item["extData"]["noDatePrefix"] is True, "a full form: %r" % out)
listing = subprocess.run([vorn_dev, "accounts", "list", *options], capture_output=True, text=True, env=env).stdout
line = [json.loads(l) for l in listing.splitlines() if '"name":"Bucket2"' in l]
check(line and line[0]["secret"] == "present" and line[0]["responsePrefix"] == "https://cdn2.example/", "listed: %s" % listing)
check(b"SK" not in read(os.path.join(work, "data", "imagesUploadService.data")), "a secret key in the list file")
# Edit, change, test with the changed values, cancel: the stored account stays as it was.
out = run("upload", "sheet", "qiniu", "--edit", str(line[0]["index"]), "set:tbName=Renamed",
          "set:tbApiURL=%s/qiniu" % hosts.base, "validate:" + image, "cancel")
check(out["alerts"][0]["message"] == "Success!" and out["posted"][0]["tag"] == 11, "edit and cancel: %r" % out)
listing = subprocess.run([vorn_dev, "accounts", "list", *options], capture_output=True, text=True, env=env).stdout
check([json.loads(l) for l in listing.splitlines() if '"name":"Bucket2"' in l] == line, "cancel changed the account")
# Custom sheet: deleting the second of three header rows keeps the others; a test upload shows the address.
out = run("upload", "sheet", "custom", "set:tbName=Own", "set:tbApiURL=%s/custom/upload" % hosts.base,
          "set:tbPostFileName=file", "set:tbResponseURLPath=data/url", "add-header", "add-header", "add-header",
          "row:header:0:X-Key=abc", "row:header:1:X-Drop=1", "row:header:2:X-Keep=2", "delete:header:1", "add-body",
          "row:body:0:album=7", "validate:" + image, "ok")
check(out["alerts"][0]["info"] == "Uploaded Image URL is: https://img.example/custom/a.png", "validate: %r" % out)
check(out["posted"][0]["serviceItem"]["headerData"] == [["X-Key", "abc"], ["X-Keep", "2"]], "rows: %r" % out)

for standin in (hosts, imgur, google):
    standin.stop()
print("upload: ok")
