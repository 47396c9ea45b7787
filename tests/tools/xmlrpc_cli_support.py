"""What the XML-RPC command-line tests share: vorn-dev runs in a home of their own, a library with
one document and its images, and reading the keyring."""

import json
import os
import shutil
import subprocess
import sys
import zlib
import struct

DOC_ID = 17000000000001


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class Session:
    def __init__(self, vorn_dev, work):
        self.vorn_dev = vorn_dev
        self.work = work
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        home = os.path.join(work, "home")
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                        XDG_CACHE_HOME=home + "/.cache", QT_QPA_PLATFORM="offscreen")
        self.data = os.path.join(work, "data")

    def run(self, *args, stdin=None, expect_rc=None, timeout=150):
        """vorn-dev with the session's account list; the printed JSON object."""
        command = [self.vorn_dev, *args, "--data-dir", self.data]
        result = subprocess.run(command, input=stdin, capture_output=True, text=True, timeout=timeout, env=self.env)
        if expect_rc is not None and result.returncode != expect_rc:
            fail("%s: exit %d (expected %d)\n%s\n%s" % (" ".join(args), result.returncode, expect_rc,
                                                         result.stdout, result.stderr))
        lines = [line for line in result.stdout.splitlines() if line.startswith("{")]
        if not lines:
            fail("%s printed no JSON: %s %s" % (" ".join(args), result.stdout, result.stderr))
        return json.loads(lines[-1])

    def accounts(self):
        result = subprocess.run([self.vorn_dev, "accounts", "list", "--data-dir", self.data], capture_output=True,
                                text=True, timeout=60, env=self.env)
        return [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]


def png(rgb, size=8):
    """A small PNG of one colour."""
    row = b"\x00" + bytes(rgb) * size
    raw = zlib.compress(row * size)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def make_library(root, text_after_title, images):
    """A library with document DOC_ID: a title line, then the text; `images` are file names made in
    its media folder. Returns (library folder, document path, media source prefix)."""
    lib = os.path.join(root, "lib")
    media = "media/%d/" % DOC_ID
    os.makedirs(os.path.join(lib, "docs", media))
    open(os.path.join(lib, "mainlib.db"), "wb").close()
    for number, name in enumerate(images):
        with open(os.path.join(lib, "docs", media, name), "wb") as handle:
            handle.write(png((40 * number, 120, 200 - 40 * number)))
    path = os.path.join(lib, "docs", "%d.md" % DOC_ID)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text_after_title.replace("MEDIA/", media))
    return lib, path, media


def keyring_secret(account):
    result = subprocess.run(["secret-tool", "lookup", "server", "VornPublishingService", "user", account],
                            capture_output=True, text=True, timeout=30)
    return result.stdout if result.returncode == 0 else None
