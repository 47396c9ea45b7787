#!/usr/bin/python3
"""vorn-dev hl-view --images and edit image:* in a library article with inline images on: sizes
from the line and the size suffix, which targets show nothing, the image menu, resizing, deleting
to the Trash, Backspace after an image, and undo/redo across images.
Usage: editor_inline_images.py VORN_DEV SCRATCH"""

import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

vorn_dev, scratch = sys.argv[1], sys.argv[2]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def png(path, width, height, pad_to=0):
    row = b"\0" + b"\x20\x80\xa0" * width
    raw = zlib.compress(row * height, 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", raw) + chunk(b"IEND", b""))
    if pad_to:
        data += b"\0" * (pad_to - len(data))
    with open(path, "wb") as f:
        f.write(data)


def dev(*args):
    result = subprocess.run([vorn_dev, *args], capture_output=True, text=True, timeout=120, env=env,
                            cwd=scratch)
    if result.returncode != 0:
        fail("vorn-dev %s: exit %d\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result.stdout


shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
os.chmod(scratch, 0o700)
env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=scratch + "/.config", XDG_DATA_HOME=scratch + "/.local/share",
           XDG_RUNTIME_DIR=scratch, QT_QPA_PLATFORM="offscreen")
lib = scratch + "/lib"
dev("lib", "create", lib)
article_id = dev("lib", "add-article", lib).strip()
docs = os.path.realpath(lib + "/docs")
os.makedirs(docs + "/media", exist_ok=True)
png(docs + "/media/diagram.png", 1280, 720, 215040)
png(docs + "/media/small.png", 200, 100)
png(scratch + "/outside.png", 40, 40)
with open(docs + "/media/text.png", "w") as f:
    f.write("not an image")
article = "%s/docs/%s.md" % (lib, article_id)


def write(text):
    with open(article, "w") as f:
        f.write(text)


def edit(*actions):
    return json.loads(dev("edit", "--lib", lib, "--highlight", article, *actions))


dev("prefs", "set", "isShowLocalPictrueInEditor", "true")

# Sizes: the line less both insets, the suffix, never wider than the line; nothing for the rest.
write("![diagram](media/diagram.png)\n![w-w300](media/diagram.png)\n![w-w900](media/diagram.png)\n"
      "![s](media/small.png)\n![c-c200](media/diagram.png)\n![r](https://example.com/a.png)\n"
      "![m](media/missing.png)\n![t](media/text.png)\n![o](../../outside.png)\n")
lines = [l.split(" ", 6) for l in dev("hl-view", "--lib", lib, "--images", article).splitlines()]
if len(lines) != 5:
    fail("five images expected, got %r" % lines)
line_width = float(lines[0][1])
widths = [float(l[2]) for l in lines]
expected = [line_width - 136, 300, min(900, line_width - 136), 200, 200]
if widths != expected:
    fail("widths %r, expected %r" % (widths, expected))
if [l[4] + " " + l[5] for l in lines] != ["0 3", "300 3", "900 3", "0 3", "200 1"]:
    fail("suffixes %r" % lines)
if lines[0][6] != docs + "/media/diagram.png":
    fail("path %r" % lines[0][6])

dev("prefs", "set", "isLocalPictrueAsTumbnail", "true")
thumbs = [l.split(" ")[4] for l in dev("hl-view", "--lib", lib, "--images", article).splitlines()]
if thumbs != ["360"] * 5:
    fail("thumbnail widths %r" % thumbs)
dev("prefs", "set", "isLocalPictrueAsTumbnail", "false")

# The menu, the resize commands.
write("intro\n![diagram](media/diagram.png)\n![diagram-m300](media/diagram.png)\nend\n")
out = edit("wait", "image:menu")
if out["menu"] != ["set Image to Actual Size", "set Image to Half of Size", "Open Image...",
                   "Show in File Manager...", "Copy Image", "Delete Image From Disk",
                   "Width: 1280 Height: 720  Size: 210 KB"]:
    fail("menu %r" % out["menu"])
out = edit("wait", "image:half", "wait", "image:half@76")
text = out["text"].replace("\ufffc", "")
if text != "intro\n![diagram-w640](media/diagram.png)\n![diagram-c640](media/diagram.png)\nend\n":
    fail("half size: %r" % out["text"])
out = edit("wait", "image:actual")
if "![diagram-w1280](media/diagram.png)" not in out["text"]:
    fail("actual size: %r" % out["text"])

# Backspace right after an image: Markdown and character in one step.
out = edit("wait", "select:36:0", "key:Backspace")
if out["text"] != "intro\n\n![diagram-m300](media/diagram.png)\ufffc\nend\n" or out["undo"] != 1:
    fail("backspace: %r" % out)

# Undo and redo across a typed image link; the first undo after opening changes nothing.
write("intro\n")
out = edit("wait", "undo", "select:6:0", "type:![s](media/small.png)", "wait", "undo")
if out["text"] != "intro\n":
    fail("undo of a typed image: %r" % out["text"])
out = edit("select:6:0", "type:![s](media/small.png)", "wait", "undo", "wait", "redo")
if out["text"] != "intro\n![s](media/small.png)\ufffc":
    fail("redo of a typed image: %r" % out["text"])
write("![s](media/small.png)\nx")
out = edit("wait", "select:24:0", "type:y", "wait", "undo", "wait", "redo")
if out["text"] != "![s](media/small.png)\ufffc\nxy":
    fail("redo after images were placed: %r" % out["text"])

# Delete: the file goes to the Trash; after an edit of the link only the character goes.
write("intro\n![diagram](media/diagram.png)\nend\n")
out = edit("wait", "image:delete")
if out["text"] != "intro\nend\n" or os.path.exists(docs + "/media/diagram.png"):
    fail("delete: %r" % out["text"])
if not os.listdir(scratch + "/.local/share/Trash/files"):
    fail("nothing in the Trash")
png(docs + "/media/diagram.png", 1280, 720)
out = edit("wait", "replace:8:7:chart", "image:delete")
if out["text"] != "intro\n![chart](media/diagram.png)\nend\n":
    fail("delete after an edit of the link: %r" % out["text"])

print("inline images: ok")
