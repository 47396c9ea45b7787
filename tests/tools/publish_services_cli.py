#!/usr/bin/python3
"""vorn-dev publish wpcom|blogger|medium and medium-account against loopback stand-ins of the three
services, with accounts added by `accounts add` and by the Medium dialog, secrets in a keyring of
the test's own (run under tools/with-keyring.sh). Usage: publish_services_cli.py VORN_DEV WORK_DIR"""

import base64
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
DOC_ID = "17000000000001"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def png(path, colour):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"\x00" + bytes(colour)
    with open(path, "wb") as handle:
        handle.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Service:
    def __init__(self, script, *args):
        self.log = os.path.join(work, script + ".log")
        self.scenario = os.path.join(work, script + ".scenario.json")
        self.set_scenario({})
        self.process = subprocess.Popen([sys.executable, os.path.join(standins, script), "--log", self.log,
                                         "--scenario", self.scenario, *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        self.base = "http://127.0.0.1:%d" % int(self.process.stdout.readline().split()[1])

    def set_scenario(self, scenario):
        with open(self.scenario, "w", encoding="utf-8") as handle:
            json.dump(scenario, handle)

    def requests(self, pattern=".*"):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as handle:
            found = [json.loads(line) for line in handle]
        return [r for r in found if re.fullmatch(pattern, r["path"])]

    def clear(self):
        if os.path.exists(self.log):
            os.remove(self.log)

    def stop(self):
        self.process.stdin.close()
        self.process.wait(10)


def vorn(*args, stdin=None, expect_rc=None):
    result = subprocess.run([vorn_dev, *args], input=stdin, capture_output=True, text=True, timeout=120)
    if expect_rc is not None and result.returncode != expect_rc:
        fail("vorn-dev %s: exit %d, %s %s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    try:
        return json.loads(result.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        fail("vorn-dev %s printed %r (%s)" % (" ".join(args), result.stdout, result.stderr))


def main():
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    os.environ.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                      XDG_CACHE_HOME=home + "/.cache", QT_QPA_PLATFORM="offscreen")
    lib = os.path.join(work, "lib")
    media = os.path.join(lib, "docs", "media", DOC_ID)
    os.makedirs(media)
    open(os.path.join(lib, "mainlib.db"), "wb").close()
    png(os.path.join(media, "a.png"), (255, 0, 0))
    png(os.path.join(media, "b.png"), (0, 0, 255))
    doc = os.path.join(lib, "docs", DOC_ID + ".md")
    with open(doc, "w", encoding="utf-8") as handle:
        handle.write("# Hello Blog\n\nIntro.\n\n![a](media/%s/a.png) ![b](media/%s/b.png)\n" % (DOC_ID, DOC_ID))
    plain = os.path.join(lib, "docs", "17000000000002.md")
    with open(plain, "w", encoding="utf-8") as handle:
        handle.write("# No images\n\nText.\n")

    wpcom, google, medium = Service("wpcom.py"), Service("google.py"), Service("medium.py")
    try:
        config = os.path.join(work, "services.json")
        with open(config, "w", encoding="utf-8") as handle:
            json.dump({"wpcom.apiHost": wpcom.base, "google.apiHost": google.base, "googlePhotos.host": google.base,
                       "google.clientId": "google-client", "google.clientSecret": "google-secret",
                       "medium.apiHost": medium.base}, handle)
        common = ["--data-dir", os.path.join(work, "data"), "--library", lib, "--service-config", config]
        vorn("accounts", "add", "publishing", "serviceType=11", "name=Site", "url=https://site.example/",
             "blogId=7001", "--secret-stdin", *common, stdin="wpcom-token", expect_rc=0)
        vorn("accounts", "add", "publishing", "serviceType=17", "name=Blog", "url=https://blog.example/",
             "blogId=42", "--secret-stdin", *common, stdin="google-refresh", expect_rc=0)
        vorn("accounts", "add", "publishing", "serviceType=11", "name=Stale", "url=https://stale.example/",
             "blogId=7001", "--secret-stdin", *common, stdin="stale-token", expect_rc=0)

        # WordPress.com: both images in one upload, the post with their addresses, the record.
        out = vorn("publish", "wpcom", doc, "--account", "0", "--tick", "Qt", "--set", "status=draft",
                   "--set", "tags=x,y", "--set", "title=Remote Title", *common, expect_rc=0)
        if out["tag"] != 12 or out["alerts"]:
            fail("wpcom publish: %r" % out)
        names = [c["name"] for c in out["categories"]]
        if "Loop B" not in names or "Described" not in names:
            fail("the category tree with a loop: %r" % out["categories"])
        uploads = wpcom.requests(r".*/media/new")
        if len(uploads) != 1 or [p["name"] for p in uploads[0].get("fileList", [])] != ["media[]", "media[]"]:
            fail("one upload with two media[] parts: %r" % uploads)
        for part in uploads[0]["fileList"]:
            with open(os.path.join(media, part["filename"]), "rb") as handle:
                if part["type"] != "image/png" or part["sha256"] != hashlib.sha256(handle.read()).hexdigest():
                    fail("the part of %s: %r" % (part["filename"], part))
        addresses = ["%s/files/501/a.png" % wpcom.base, "%s/files/502/b.png" % wpcom.base]
        post = wpcom.requests(r".*/posts/new")[0]["form"]
        if not all('src="%s"' % a in post["content"] for a in addresses) or post["categories"] != "3":
            fail("post content or categories: %r" % post)
        record = out["record"]
        if record["publishedUUID"] != 101 or sorted(record["medias"].values()) != addresses:
            fail("wpcom record: %r" % record)

        # Again: the fetched post shows, nothing is uploaded, the same post is updated.
        wpcom.clear()
        out = vorn("publish", "wpcom", doc, "--account", "0", *common, expect_rc=0)
        fields = out["fields"]
        if fields["title"] != "Remote Title" or fields["tags"] != "x,y" or fields["status"] != "draft" \
                or fields["update"][:2] != [True, True]:
            fail("fetched fields: %r" % fields)
        if not any(c["name"] == "Tech" and c["children"][0]["checked"] for c in out["categories"]):
            fail("the post's category is ticked: %r" % out["categories"])
        if wpcom.requests(r".*/media/new") or [r["method"] for r in wpcom.requests(r".*/posts/101")] != ["GET", "POST"]:
            fail("update requests: %r" % wpcom.requests())

        # A refused token: its status and the service's message, nothing recorded.
        out = vorn("publish", "wpcom", plain, "--account", "2", *common, expect_rc=1)
        texts = [" ".join(a) for a in out["alerts"]]
        if not texts or "401" not in texts[0] or "An active access token" not in texts[0] \
                or any("stale-token" in t for t in texts) or out["record"] is not None:
            fail("refused token: %r" % out)

        # Cancel during a slow post: tag 11 and no record.
        wpcom.set_scenario({"routes": [{"method": "POST", "path": r".*/posts/new", "delay": 2}]})
        out = vorn("publish", "wpcom", plain, "--account", "0", "--cancel-after-ms", "500", *common, expect_rc=1)
        if out["tag"] != 11 or out["record"] is not None or out["opened"]:
            fail("cancel: %r" % out)
        wpcom.set_scenario({})

        # Blogger: refresh, photo uploads, a draft, then the update as published.
        out = vorn("publish", "blogger", doc, "--account", "1", "--set", "status=draft", "--set", "tags=one,two",
                   *common, expect_rc=0)
        token = google.requests(r"/oauth2/v3/token")
        if token[0]["formList"] != [["refresh_token", "google-refresh"], ["client_id", "google-client"],
                                    ["client_secret", "google-secret"], ["grant_type", "refresh_token"]]:
            fail("token form: %r" % token)
        photos = google.requests(r"/data/feed/api/user/default/albumid/default")
        for photo in photos:
            headers = photo["headers"]
            with open(os.path.join(media, headers.get("slug", "?")), "rb") as handle:
                expected = handle.read()
            if headers["authorization"] != "Bearer google-access" or headers["content-type"] != "image/png" \
                    or base64.b64decode(photo["bodyBase64"]) != expected:
                fail("photo upload: %r" % photo)
        if sorted(p["headers"]["slug"] for p in photos) != ["a.png", "b.png"]:
            fail("two photos: %r" % photos)
        posts = google.requests(r"/blogger/v3/blogs/42/posts/?")
        if len(posts) != 1 or posts[0]["rawQuery"] != "fetchImages=true&isDraft=true":
            fail("draft post: %r" % posts)
        if out["record"]["others"]["status"] != "draft" or out["record"]["others"]["tags"] != "one,two":
            fail("blogger record: %r" % out["record"])
        google.clear()
        out = vorn("publish", "blogger", doc, "--account", "1", "--set", "status=publish", *common, expect_rc=0)
        puts = google.requests(r"/blogger/v3/blogs/42/posts/9001")
        if out["fields"]["status"] != "draft" or len(puts) != 1 or puts[0]["method"] != "PUT" \
                or puts[0]["rawQuery"] != "fetchImages=true&publish=true&revert=false" or google.requests(r"/data/.*"):
            fail("blogger update: %r %r" % (out, google.requests()))

        # The Medium dialog: a revoked token, a server failure, then the account.
        out = vorn("medium-account", "--token-stdin", *common, stdin="revoked", expect_rc=1)
        if out["alerts"] != [["Error:", "The integration Token is invalid or has been revoked."]] or out["added"]:
            fail("revoked token: %r" % out)
        medium.set_scenario({"routes": [{"path": "/v1/me", "status": 500, "json": {"errors": [{"message": "Oops"}]}}]})
        out = vorn("medium-account", "--token-stdin", *common, stdin="medium-token", expect_rc=1)
        if out["alerts"] != [["Error:", "Request failed with status 500: Oops."]]:
            fail("server failure: %r" % out)
        medium.set_scenario({})
        out = vorn("medium-account", "--token-stdin", *common, stdin="medium-token", expect_rc=0)
        added = out["added"]
        if out["tag"] != 12 or added["name"] != "Jamie Doe (@jamie)" or added["serviceType"] != 18 \
                or added["secret"] != "present" or added["index"] != 3:
            fail("medium account: %r" % out)

        # Medium: one "image" part per image, a post of seven keys, the post opened, no record.
        subprocess.run([vorn_dev, "prefs", "set", "isOpenBlogWhenPublished", "true"], check=True, capture_output=True)
        out = vorn("publish", "medium", doc, "--account", "3", "--set", "status=unlisted", *common, expect_rc=0)
        images = medium.requests(r"/v1/images")
        if len(images) != 2 or any(list(i["files"]) != ["image"] or "fileList" in i for i in images):
            fail("medium uploads: %r" % images)
        post = medium.requests(r"/v1/users/.*/posts")[0]["json"]
        if sorted(post) != sorted(["title", "contentFormat", "content", "canonicalUrl", "tags", "publishStatus",
                                   "license"]) or post["publishStatus"] != "unlisted":
            fail("medium post: %r" % post)
        if out["opened"] != ["%s/p/p1" % medium.base] or out["record"] is not None:
            fail("medium result: %r" % out)
        for path in os.listdir(os.path.join(lib, "metadata")):
            with open(os.path.join(lib, "metadata", path), "rb") as handle:
                text = handle.read()
            if any(secret in text for secret in (b"wpcom-token", b"google-refresh", b"google-access", b"medium-token")):
                fail("a secret in a record")
    finally:
        for service in (wpcom, google, medium):
            service.stop()
    print("publish services: ok")


if __name__ == "__main__":
    main()
