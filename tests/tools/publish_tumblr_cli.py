#!/usr/bin/python3
"""vorn-dev publish tumblr against loopback stand-ins of Tumblr (signatures checked with oauthlib)
and of a custom image host, the accounts added by `accounts add`, secrets in a keyring of the
test's own (run under tools/with-keyring.sh). Usage: publish_tumblr_cli.py VORN_DEV WORK_DIR"""

import json
import os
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


def png(path):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as handle:
        handle.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


class Service:
    def __init__(self, script, *args):
        self.log = os.path.join(work, script + ".log")
        self.process = subprocess.Popen([sys.executable, os.path.join(standins, script), "--log", self.log, *args],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        self.base = "http://127.0.0.1:%d" % int(self.process.stdout.readline().split()[1])

    def requests(self, path=None):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as handle:
            return [r for r in (json.loads(line) for line in handle) if path is None or r["path"] == path]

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
    png(os.path.join(media, "a.png"))
    doc = os.path.join(lib, "docs", DOC_ID + ".md")
    with open(doc, "w", encoding="utf-8") as handle:
        handle.write("# Hello Tumblr\n\nBefore.\n\n<!-- more -->\n\n![a](media/%s/a.png)\n" % DOC_ID)

    tumblr = Service("tumblr.py", "--access-token", "at:ats")
    hosts = Service("image_hosts.py")
    try:
        config = os.path.join(work, "services.json")
        with open(config, "w", encoding="utf-8") as handle:
            json.dump({"tumblr.apiBase": tumblr.base, "tumblr.consumerKey": "tumblr-key",
                       "tumblr.consumerSecret": "tumblr-secret"}, handle)
        common = ["--data-dir", os.path.join(work, "data"), "--library", lib, "--service-config", config]
        vorn("accounts", "add", "publishing", "serviceType=20", "name=myblog", "url=https://myblog.tumblr.com/",
             "serviceValue=SV", "--secret-stdin", *common, stdin="at-SV-ats", expect_rc=0)
        vorn("accounts", "add", "publishing", "serviceType=20", "name=broken", "serviceValue=BV", "--secret-stdin",
             *common, stdin="no pair here", expect_rc=0)
        vorn("accounts", "add", "image", "serviceType=202", "name=Mine", "apiURL=%s/custom/upload" % hosts.base,
             "fileDataName=file", "responseURLPath=data/url", *common, expect_rc=0)

        # The image through the host, then a text post of nine parameters; the id kept as text.
        out = vorn("publish", "tumblr", doc, "--account", "0", "--image-account", "0", "--set", "status=queue",
                   *common, expect_rc=0)
        if out["tag"] != 12 or out["alerts"]:
            fail("tumblr publish: %r" % out)
        if len(hosts.requests("/custom/upload")) != 1:
            fail("one image upload: %r" % hosts.requests())
        posts = tumblr.requests("/v2/blog/myblog.tumblr.com/post")
        if len(posts) != 1 or [name for name, _ in posts[0]["formList"]] != [
                "type", "title", "body", "format", "slug", "tags", "date", "state", "native_inline_images"]:
            fail("the post: %r" % posts)
        form = posts[0]["form"]
        if form["state"] != "queue" or "https://img.example/custom/a.png" not in form["body"] \
                or "<!--more-->" not in form["body"]:
            fail("the post's fields: %r" % form)
        record = out["record"]
        if record["publishedUUID"] != "723456789012345678" or len(record["others"]["imgUploadService"]) != 32:
            fail("the record: %r" % record)

        # Again: the post is read back and edited, nothing uploaded.
        tumblr.clear()
        hosts.clear()
        out = vorn("publish", "tumblr", doc, "--account", "0", "--image-account", "0", *common, expect_rc=0)
        edits = tumblr.requests("/v2/blog/myblog.tumblr.com/post/edit")
        if out["fields"]["status"] != "queue" or len(edits) != 1 or edits[0]["form"]["id"] != "723456789012345678" \
                or hosts.requests():
            fail("the update: %r %r" % (out, tumblr.requests()))

        # No image account: the question, answered with Cancel, sends nothing.
        tumblr.clear()
        out = vorn("publish", "tumblr", doc, "--account", "0", "--image-account", "none", "--no-update",
                   "--answer", "cancel", *common, expect_rc=1)
        if out["tag"] is not None or len(out["alerts"]) != 1 or tumblr.requests("/v2/blog/myblog.tumblr.com/post"):
            fail("cancelled question: %r" % out)

        # A damaged sign-in: an error, nothing sent.
        tumblr.clear()
        out = vorn("publish", "tumblr", doc, "--account", "1", *common, expect_rc=1)
        if out["alerts"][0][0] != "Error:" or tumblr.requests():
            fail("damaged sign-in: %r %r" % (out, tumblr.requests()))
    finally:
        for service in (tumblr, hosts):
            service.stop()
    print("publish tumblr: ok")


if __name__ == "__main__":
    main()
