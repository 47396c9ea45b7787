"""vorn-dev export rich-page|rtf|docx and ui actions, run as a script would, in an empty home.

usage: rich_text_cli_test.py VORN_DEV WORK_DIR
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

VORN_DEV, WORK = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def png(width=3, height=2):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def run(*args, rc=0):
    done = subprocess.run([VORN_DEV, *args], capture_output=True, env=env, timeout=300)
    check(done.returncode == rc, f"{args} exited {done.returncode}, not {rc}: {done.stderr.decode()[-800:]}")
    return done.stdout.decode("utf-8")


shutil.rmtree(WORK, ignore_errors=True)
home = os.path.join(WORK, "home")
os.makedirs(home)
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
           XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen",
           QTWEBENGINE_DISABLE_SANDBOX="1", QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")

# ---- export rich-page: absolute image paths become relative only in folders that keep them so ----
folder = os.path.join(WORK, "folder")
write(folder + "/media/a.png", png())
write(WORK + "/outside.png", png())
write(folder + "/notes/doc.md", "# Doc\n\n![a](/media/a.png) ![b](../../outside.png)\n")
library = os.path.join(WORK, "library")
write(library + "/docs/17000000000000.md", "# Lib\n\n![a](/media/a.png)\n")
for options, expected in ((["--folder", folder, "--folder-type", "11"], 'src="media/a.png"'),
                          (["--folder", folder, "--folder-type", "10"], 'src="/media/a.png"')):
    page = run("export", "rich-page", folder + "/notes/doc.md", *options)
    check(expected in page, f"rich-page {options}: {expected}")
    check(page.startswith("<!DOCTYPE html>") and "h1{font-size:1.6rem;}" in page, "rich-page has its style sheet")
page = run("export", "rich-page", library + "/docs/17000000000000.md", "--library", library)
check('src="/media/a.png"' in page, "rich-page of a library document keeps its sources")

# ---- export rtf|docx: images from inside the root only; failures reported ----
for kind in ("docx", "rtf"):
    out = os.path.join(WORK, "out." + kind)
    result = json.loads(run("export", kind, folder + "/notes/doc.md", "--folder", folder, "--folder-type", "11",
                            "-o", out))
    check(result.get("saved") == out and result.get("bytes") == os.path.getsize(out), f"{kind} saved: {result}")
    check(result.get("images") == 1, f"{kind} embeds the folder's image but not the outside one: {result}")
    bad = json.loads(run("export", kind, folder + "/notes/doc.md", "-o", WORK + "/missing/dir/out." + kind, rc=1))
    check(bad.get("saved") is None and bad.get("error"), f"{kind} to an unwritable place: {bad}")
with open(os.path.join(WORK, "out.rtf"), "rb") as f:
    rtf = f.read()
check(rtf.startswith(b"{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"), "rtf header")
run("export", "docx", folder + "/notes/doc.md", "--library", library, "-o", WORK + "/x.docx", rc=2)

# ---- ui actions ----


def actions(*args):
    lines = [json.loads(line) for line in run("ui", "actions", *args).splitlines() if line.strip()]
    return {line["action"] + ("#%d" % i): line for i, line in enumerate(lines)}, lines


plan = os.path.join(WORK, "plan.md")
write(plan, "# Plan/Q3\n\nSome *text* here.\n")
photo_a, photo_b = WORK + "/p/a.png", WORK + "/p/b.png"
write(photo_a, png())
write(photo_b, png())
clip = os.path.join(WORK, "clip")
printed_pdf = os.path.join(WORK, "printed.pdf")
_, lines = actions("--kind", "lib", "--doc", plan, "--tabs", "3", "--unshown", "1", "--select", "3:7",
                   "--answer", WORK + "/plan.docx", "--answer", "cancel", "--answer", photo_a + "::" + photo_b,
                   "--clipboard-dir", clip, "--print-to", printed_pdf,
                   "exportAsDocx", "exportAsRTF", "copyRichText", "InsertPhotos",
                   "sheet:pdf", "sheet:pdf", "close:pdf:11", "sheet:pdf", "close:pdf:12",
                   "publish:none", "publish:12", "showShareMenuAction", "printWebView", "quit")
by = {}
for line in lines:
    by.setdefault(line["action"], []).append(line)
docx = by["exportAsDocx"][0]
check(docx["panel"] == {"kind": "save", "name": "Plan-Q3.docx", "types": ["docx"]}, f"docx panel: {docx['panel']}")
check(docx["saved"] == WORK + "/plan.docx" and docx["alerts"] == [], f"docx saved: {docx}")
rtf_line = by["exportAsRTF"][0]
check(rtf_line["panel"]["types"] == ["rtf"] and rtf_line["saved"] is None, f"cancel saves nothing: {rtf_line}")
copied = by["copyRichText"][0]
check(all(t in copied["clipboard"] for t in ("text/rtf", "text/html", "text/plain")), f"clipboard: {copied}")
with open(clip + "/text-rtf", "rb") as f:
    check(f.read().startswith(b"{\\rtf1"), "clipboard rtf payload")
inserted = by["InsertPhotos"][0]
check(inserted["panel"]["kind"] == "open" and inserted["inserted"] == {"paths": [photo_a, photo_b], "index": 3},
      f"insert photos: {inserted}")
sheets = [line["sheets"].get("pdf") for line in by["sheet:pdf"]]
check(sheets[1]["made"] == 1 and sheets[1]["open"] and sheets[1]["doc"].endswith(".md"), f"pdf sheet: {sheets}")
closes = [line["sheets"]["pdf"] for line in by["close:pdf:11"] + by["close:pdf:12"]]
check([c["result"] for c in closes] == [0, 1] and not closes[0]["open"], f"sheet results: {closes}")
check(by["publish:none"][0]["published"] is None and by["publish:12"][0]["published"] == 12, "publish")
check(by["showShareMenuAction"][0]["menu"] == "toolbar", f"share menu: {by['showShareMenuAction'][0]['menu']}")
printed = by["printWebView"][0]
# The preview printed; the pane's layout (editor only) is back once the print has ended.
check(printed["mode"] == 0 and printed["printed"] == printed_pdf, f"print: {printed}")
if os.path.exists(printed_pdf):
    text = subprocess.run(["pdftotext", printed_pdf, "-"], capture_output=True).stdout.decode()
    check("Some text here." in text, f"printed text: {text[:200]}")
check(by["quit"][0]["viewStates"] == 2, f"view states: {by['quit'][0]}")

notes = os.path.join(WORK, "n/notes.md")
write(notes, "Just notes.\n")
_, lines = actions("--kind", "ext", "--doc", notes, "--answer", WORK + "/no/such/dir/notes.html",
                   "--answer", WORK + "/notes.html", "exportToHTML", "exportToHTML", "revealInNavigator")
check(lines[0]["panel"] == {"kind": "save", "name": "notes.html", "types": ["html"]}, f"html panel: {lines[0]}")
check(lines[0]["saved"] is None and lines[0]["alerts"] and lines[0]["alerts"][0][0] == "Error:",
      f"unwritable html: {lines[0]}")
check(lines[1]["saved"] == WORK + "/notes.html", f"html saved: {lines[1]}")
if os.path.exists(WORK + "/notes.html"):
    with open(WORK + "/notes.html", encoding="utf-8") as f:
        check("Just notes." in f.read(), "html page holds the text")
check(lines[2]["revealed"] == "notes.md", f"reveal: {lines[2]}")

blank = os.path.join(WORK, "blank.md")
write(blank, "   \nbody\n")
_, lines = actions("--kind", "lib", "--doc", blank, "--answer", "cancel", "exportToHTML")
check(lines[0]["panel"]["name"] == "index.html" and lines[0]["saved"] is None, f"blank title: {lines[0]}")

# The window can show the file itself, an article of a library or a file of an external folder: its
# exports take the article's or the folder's media.
def docx_media(path):
    if not os.path.exists(path):
        return []
    with zipfile.ZipFile(path) as z:
        return [name for name in z.namelist() if name.startswith("word/media/")]


real_lib = os.path.join(WORK, "real-lib")
run("lib", "create", real_lib)
article_id = run("lib", "add-article", real_lib).strip()
write(real_lib + "/docs/" + article_id + ".md", "# Lib\n\n![a](media/%s/a.png)\n" % article_id)
write(real_lib + "/docs/media/" + article_id + "/a.png", png())
_, lines = actions("--library", real_lib, "--doc", real_lib + "/docs/" + article_id + ".md",
                   "--answer", WORK + "/article.docx", "exportAsDocx")
check(len(lines) == 1 and lines[0]["saved"] == WORK + "/article.docx", f"article docx: {lines}")
check(len(docx_media(WORK + "/article.docx")) == 1, f"the article's image: {docx_media(WORK + '/article.docx')}")
# Copied as rich text, the picture is in the styled flavours; the plain text holds only the words.
article_clip = os.path.join(WORK, "article-clip")
actions("--library", real_lib, "--doc", real_lib + "/docs/" + article_id + ".md", "--clipboard-dir", article_clip,
        "copyRichText")
with open(article_clip + "/text-plain", encoding="utf-8") as f:
    plain = f.read()
check(plain.startswith("Lib") and "\ufffc" not in plain, f"plain text of a copy with a picture: {plain!r}")
with open(article_clip + "/text-rtf", "rb") as f:
    check(b"\\pngblip" in f.read(), "the copied rtf holds the picture")
# The program the HTML flavour is pasted into does not know the article's folder.
with open(article_clip + "/text-html", encoding="utf-8") as f:
    html = f.read()
full = "file://" + real_lib + "/docs/media/" + article_id + "/a.png"
check('src="%s"' % full in html, f"the copied html names the picture by its full address: {html[-300:]!r}")
_, lines = actions("--kind", "ext", "--folder", folder, "--folder-type", "11", "--doc", folder + "/notes/doc.md",
                   "--answer", WORK + "/folder.docx", "exportAsDocx")
check(len(lines) == 1 and lines[0]["saved"] == WORK + "/folder.docx", f"folder docx: {lines}")
check(len(docx_media(WORK + "/folder.docx")) == 1, f"the folder's image: {docx_media(WORK + '/folder.docx')}")
run("ui", "actions", "--library", real_lib, "--folder", folder, "--doc", folder + "/notes/doc.md", "exportAsDocx",
    rc=2)
run("ui", "actions", "--library", real_lib, "--doc", folder + "/notes/doc.md", "exportAsDocx", rc=2)

print("rich text cli:", "FAIL" if failures else "ok")
sys.exit(1 if failures else 0)
