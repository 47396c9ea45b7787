"""Markdown exported by vorn-dev export docx|rtf, read back by python-docx and LibreOffice.

usage: rich_text_office_test.py VORN_DEV WORK_DIR
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

import docx
from docx.oxml.ns import qn

VORN_DEV, WORK = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def png():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"\x00\x80\x00" * 8 for _ in range(6))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 6, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


shutil.rmtree(WORK, ignore_errors=True)
home = os.path.join(WORK, "home")
os.makedirs(home)
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
           XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen")
folder = os.path.join(WORK, "folder")
write(folder + "/media/a.png", png())
WORDS = ("Plan Goals Details plain bold italic code link one two first second again third "
         "cell1 cell2 cell3 cell4 quoted Grüße 日本語 😀").split()
write(folder + "/doc.md", "# Plan\n\n## Goals\n\n### Details\n\nplain **bold** *italic* `code` "
      "[link](https://example.com)\n\n- one\n- two\n\n1. first\n2. second\n\nbetween\n\n1. again\n2. third\n\n"
      "| cell1 | cell2 |\n|---|---|\n| cell3 | cell4 |\n\n> quoted\n\n![a](/media/a.png)\n\nGrüße 日本語 😀\n")
# The text as written, paragraph by paragraph: no space added before or after a run, code lines
# as they are (indents kept, no empty line after the last), struck text and ticked tasks kept.
EXACT = ["Plan", "Plain bold, then it.", "struck after", "\u2611 done task", "\u2610 open task", "plain item",
         "def f():", "    return 1", "x = [1,  2]", "last"]
write(folder + "/exact.md", "# Plan\n\nPlain **bold**, then *it*.\n\n~~struck~~ after\n\n- [x] done task\n"
      "- [ ] open task\n- plain item\n\n```python\ndef f():\n    return 1\nx = [1,  2]\n```\n\nlast\n")
# Pictures the file can't hold (a web badge inside a link, a missing file, one outside the folder)
# leave their alternative text, and the link keeps it as its text.
write(WORK + "/outside.png", png())
write(folder + "/pictures.md", "Status [![Build status](https://ci.example.org/badge.svg)](https://ci.example.org/build)"
      " and ![Flow diagram](media/missing.png) or ![Elsewhere](../outside.png) then ![a](/media/a.png) end.\n\n"
      "Twice: ![Badge](https://ci.example.org/badge.svg)![Badge](https://ci.example.org/badge.svg) and "
      "![a](/media/a.png)![a](/media/a.png)\n")
PICTURES_TEXT = ["Status Build status and Flow diagram or Elsewhere then  end.", "Twice: BadgeBadge and "]
out = os.path.join(WORK, "out")
os.makedirs(out)
for kind in ("docx", "rtf"):
    done = subprocess.run([VORN_DEV, "export", kind, folder + "/pictures.md", "--folder", folder, "--folder-type", "11",
                           "-o", f"{out}/pictures-{kind}.{kind}"], capture_output=True, env=env, timeout=120)
    check(done.returncode == 0, f"export pictures {kind}: {done.stderr.decode()}")
    check(json.loads(done.stdout).get("images") == 3, f"{kind} embeds only the pictures it holds")
    done = subprocess.run([VORN_DEV, "export", kind, folder + "/doc.md", "--folder", folder, "--folder-type", "11",
                           "-o", f"{out}/doc-{kind}.{kind}"], capture_output=True, env=env, timeout=120)
    check(done.returncode == 0, f"export {kind}: {done.stderr.decode()}")
    check(json.loads(done.stdout).get("images") == 1, f"{kind} embeds the picture")
    done = subprocess.run([VORN_DEV, "export", kind, folder + "/exact.md", "--folder", folder,
                           "-o", f"{out}/exact-{kind}.{kind}"], capture_output=True, env=env, timeout=120)
    check(done.returncode == 0, f"export exact {kind}: {done.stderr.decode()}")

path = f"{out}/doc-docx.docx"
document = docx.Document(path)
styles = [p.style.name for p in document.paragraphs]
for heading in ("Heading 1", "Heading 2", "Heading 3"):
    check(heading in styles, heading)
check("bold" in [r.text for p in document.paragraphs for r in p.runs if r.bold], "the bold run")
check(len(document.inline_shapes) == 1, "one picture")
check(len(document.tables) == 1 and [c.text for c in document.tables[0].rows[1].cells] == ["cell3", "cell4"],
      "the table")

with zipfile.ZipFile(path) as package:
    names = package.namelist()
    check(names[0] == "[Content_Types].xml", "content types first")
    check(all(not info.extra for info in package.infolist()), "no Zip64 extras")
    types = package.read("[Content_Types].xml").decode()
    defaults = set(re.findall(r'Extension="([^"]+)"', types))
    overrides = set(re.findall(r'PartName="/([^"]+)"', types))
    for name in names:
        if name != "[Content_Types].xml" and not name.endswith("/"):
            check(name in overrides or name.rsplit(".", 1)[-1] in defaults, f"{name} is typed")
    body = package.read("word/document.xml").decode()
    rels = package.read("word/_rels/document.xml.rels").decode()
    ids = set(re.findall(r'Id="([^"]+)"', rels))
    for rid in set(re.findall(r'r:(?:id|embed)="([^"]+)"', body)):
        check(rid in ids, f"{rid} resolves")
    # Each numbered list has a numbering of its own, starting at 1.
    numbering = package.read("word/numbering.xml").decode()
    num_of = {}
    for paragraph in re.findall(r"<w:p[ >].*?</w:p>", body, re.S):
        text = "".join(re.findall(r"<w:t[^>]*>([^<]*)</w:t>", paragraph))
        found = re.search(r'<w:numId w:val="(\d+)"', paragraph)
        if found:
            num_of[text.strip()] = found.group(1)
    check(num_of.get("first") == num_of.get("second") and num_of.get("first") != num_of.get("again"),
          f"two numbered lists: {num_of}")
    for text in ("first", "again"):
        abstract = re.search(r'<w:num w:numId="%s"[^>]*>\s*<w:abstractNumId w:val="(\d+)"' % num_of.get(text), numbering)
        definition = abstract and re.search(r'<w:abstractNum [^>]*w:abstractNumId="%s".*?</w:abstractNum>'
                                            % abstract.group(1), numbering, re.S)
        check(definition and '<w:start w:val="1"/>' in definition.group(0), f"list of {text} starts at 1")


def soffice(filter_name, files):
    done = subprocess.run(["soffice", "-env:UserInstallation=file://" + WORK + "/profile", "--headless",
                           "--convert-to", filter_name, "--outdir", WORK + "/converted", *files],
                          capture_output=True, env=env, timeout=240)
    check(done.returncode == 0, f"soffice {filter_name}: {done.stderr.decode()}")


def struck(document):
    return [r.text for p in document.paragraphs for r in p.runs if r.font.strike]


def texts(document):
    """Every paragraph's text, links' text included."""
    return ["".join(t.text or "" for t in p.iter(qn("w:t"))) for p in document.element.body.iter(qn("w:p"))]


def links(document):
    """Every link as (target, text)."""
    found = []
    for link in document.element.body.iter(qn("w:hyperlink")):
        rid = link.get(qn("r:id"))
        target = document.part.rels[rid].target_ref if rid else "#" + (link.get(qn("w:anchor")) or "")
        found.append((target, "".join(t.text or "" for t in link.iter(qn("w:t")))))
    return found


def check_pictures(document, what):
    check(texts(document) == PICTURES_TEXT, f"{what} text: {texts(document)}")
    check(links(document) == [("https://ci.example.org/build", "Build status")], f"{what} links: {links(document)}")
    check(len(document.inline_shapes) == 3, f"{what} holds the pictures it can")


check_pictures(docx.Document(f"{out}/pictures-docx.docx"), "docx pictures")


exact_docx = docx.Document(f"{out}/exact-docx.docx")
check([p.text for p in exact_docx.paragraphs] == EXACT, f"docx text: {[p.text for p in exact_docx.paragraphs]}")
check(struck(exact_docx) == ["struck"], f"docx strikes: {struck(exact_docx)}")

# One LibreOffice run reads the files as text; a second turns the RTF files into DOCX.
soffice("txt:Text (encoded):UTF8", [path, f"{out}/doc-rtf.rtf", f"{out}/exact-docx.docx", f"{out}/exact-rtf.rtf",
                                    f"{out}/pictures-docx.docx", f"{out}/pictures-rtf.rtf"])
for name in ("pictures-docx", "pictures-rtf"):
    with open(f"{WORK}/converted/{name}.txt", encoding="utf-8-sig") as f:
        lines = f.read().splitlines()
    check([line.rstrip() for line in lines if line] == [text.rstrip() for text in PICTURES_TEXT],
          f"{name} read by LibreOffice: {lines}")
for name in ("exact-docx", "exact-rtf"):
    with open(f"{WORK}/converted/{name}.txt", encoding="utf-8-sig") as f:
        lines = f.read().splitlines()
    # LibreOffice writes a list item's bullet before its text.
    shown = [line.lstrip().removeprefix("\u2022").strip() if "task" in line or "item" in line else line
             for line in lines]
    check(shown == EXACT, f"{name} read by LibreOffice: {lines}")
for name in ("doc-docx", "doc-rtf"):
    with open(f"{WORK}/converted/{name}.txt", encoding="utf-8-sig") as f:
        text = f.read()
    at = 0
    for word in WORDS:
        found = text.find(word, at)
        check(found >= 0, f"{name}: {word} in order")
        at = found + len(word) if found >= 0 else at
soffice("docx", [f"{out}/doc-rtf.rtf", f"{out}/exact-rtf.rtf", f"{out}/pictures-rtf.rtf"])
check_pictures(docx.Document(f"{WORK}/converted/pictures-rtf.docx"), "rtf pictures")
exact_rtf = docx.Document(f"{WORK}/converted/exact-rtf.docx")
check([p.text for p in exact_rtf.paragraphs] == EXACT, f"rtf text: {[p.text for p in exact_rtf.paragraphs]}")
check(struck(exact_rtf) == ["struck"], f"rtf strikes: {struck(exact_rtf)}")
from_rtf = docx.Document(f"{WORK}/converted/doc-rtf.docx")
check("bold" in [r.text for p in from_rtf.paragraphs for r in p.runs if r.bold], "rtf keeps the bold run")
check(len(from_rtf.inline_shapes) == 1, "rtf keeps the picture")
check(len(from_rtf.tables) == 1, "rtf keeps the table")

print("rich text office:", "FAIL" if failures else "ok")
sys.exit(1 if failures else 0)
