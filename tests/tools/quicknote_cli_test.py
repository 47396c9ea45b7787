#!/usr/bin/python3
"""vorn-dev quicknote and quicksearch, off-screen: filing the quick note into a fresh library twice
(created, then appended, one row), a picture whose name the article's media already use, an article
in UTF-16, a due note taking a fresh id, and the search scope of each kind of key window.
Usage: quicknote_cli_test.py VORN_DEV WORK_DIR"""

import os
import re
import shutil
import sqlite3
import subprocess
import sys

vorn_dev, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
           XDG_DATA_HOME=os.path.join(work, ".local/share"), XDG_CACHE_HOME=os.path.join(work, ".cache"),
           QT_QPA_PLATFORM="offscreen")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(*args, code=0):
    result = subprocess.run([vorn_dev, *args], capture_output=True, text=True, timeout=120, env=env)
    if result.returncode != code:
        fail("vorn-dev %s: exit %d\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result.stdout.splitlines()


def file_note(lib, text, now="2026-05-04T09:30:00"):
    lines = run("quicknote", "file", "--lib", lib, *(["--text", text] if text is not None else []), "--now", now)
    if len(lines) != 3 or not lines[0].startswith("filed ") or not lines[1].startswith("media ") \
            or not lines[2].startswith("note "):
        fail("file printed %r" % lines)
    _, filed, how = lines[0].split(" ")
    return filed, how, int(lines[1].split(" ")[1]), lines[2].split(" ")[1]


# The heading: the date, then the time in the locale's own form ("9:30:00 AM", "09:30:00").
SECTION = r"# \d{4}-\d\d-\d\d \d{1,2}:\d\d:\d\d[^\n]* \n\n%s\n\n"


def main():
    lib = os.path.join(work, "lib")
    run("lib", "create", lib)
    opened = run("quicknote", "open", "--now", "2026-05-04T09:00:00")
    m = re.fullmatch(r"note (\d+) (/.+/quickNote/docs/(\d+)\.md)", opened[0]) if len(opened) == 1 else None
    if not m or m.group(1) != m.group(3) or not os.path.isfile(m.group(2)):
        fail("open printed %r" % opened)
    note_id, note_path = m.group(1), m.group(2)

    # Two filings: the article is made, then appended to; one row.
    if file_note(lib, "hello") != (note_id, "created", 0, note_id):
        fail("first filing")
    if file_note(lib, "hello") != (note_id, "appended", 0, note_id):
        fail("second filing")
    article = os.path.join(lib, "docs", note_id + ".md")
    text = open(article, encoding="utf-8", newline="").read()
    if not re.fullmatch((SECTION % "hello") * 2, text):
        fail("article holds %r" % text)
    rows = sqlite3.connect(os.path.join(lib, "mainlib.db")).execute(
        "SELECT count(*) FROM article WHERE uuid = ?", (int(note_id),)).fetchone()[0]
    if rows != 1:
        fail("%d rows for the article" % rows)

    # A picture of the note whose name the article's media folder already holds: both are kept.
    note_media = os.path.join(os.path.dirname(note_path), "media", note_id)
    article_media = os.path.join(lib, "docs", "media", note_id)
    os.makedirs(note_media)
    os.makedirs(article_media)
    open(os.path.join(note_media, "a.png"), "wb").write(b"the note's picture")
    open(os.path.join(article_media, "a.png"), "wb").write(b"the article's picture")
    filed = file_note(lib, "![](media/%s/a.png)" % note_id)
    if filed[1:3] != ("appended", 1):
        fail("picture filing %r" % (filed,))
    if open(os.path.join(article_media, "a.png"), "rb").read() != b"the article's picture" \
            or open(os.path.join(article_media, "a-1.png"), "rb").read() != b"the note's picture":
        fail("media folder holds %r" % sorted(os.listdir(article_media)))
    if not open(article, encoding="utf-8").read().endswith("![](media/%s/a-1.png)\n\n" % note_id):
        fail("the section does not link the renamed picture")
    if os.path.exists(note_media):
        fail("the note's media folder is still there")

    # An article in UTF-16 stays UTF-16, the section readable in it.
    before = open(article, encoding="utf-8").read()
    open(article, "wb").write(before.encode("utf-16"))
    file_note(lib, "snow \u2603")
    raw = open(article, "rb").read()
    if raw[:2] not in (b"\xff\xfe", b"\xfe\xff"):
        fail("the article lost its byte-order mark")
    after = raw.decode("utf-16")
    if not after.startswith(before) or not re.fullmatch(SECTION % "snow \u2603", after[len(before):]):
        fail("UTF-16 article reads %r" % after[len(before):])

    # A week on, the note (with text) is due: the section still goes to its article, and the note
    # takes a new id; an empty due note takes one as it opens.
    open(note_path, "w", encoding="utf-8").write("late")
    filed, how, _, new_id = file_note(lib, None, now="2026-05-12T08:00:00")
    if (filed, how) != (note_id, "appended") or new_id == note_id:
        fail("due filing %r" % ((filed, how, new_id),))
    if file_note(lib, "next", now="2026-05-12T08:05:00")[:2] != (new_id, "created"):
        fail("the fresh note did not start a new article")
    filed, how, _, newer_id = file_note(lib, "later", now="2026-05-20T08:00:00")
    if how != "created" or filed == new_id or newer_id != filed:
        fail("an empty due note kept its id: %r" % ((filed, how, newer_id),))

    # Not filed: an error and exit 1.
    out = run("quicknote", "file", "--lib", os.path.join(work, "none"), "--text", "x", code=1)
    if len(out) != 1 or not out[0].startswith("error "):
        fail("invalid library printed %r" % out)

    # The quick search's scope by the key window.
    folder = os.path.join(work, "notes")
    cases = [
        (["--key", "library", "--lib", lib], "scope library file://" + lib),
        (["--key", "external", "--folder", folder], "scope external file://" + folder),
        (["--key", "external"], "scope external"),
        (["--key", "none", "--lib", lib], "scope library file://" + lib),
    ]
    for args, expected in cases:
        got = run("quicksearch", "scope", *args)
        if got != [expected]:
            fail("quicksearch scope %s printed %r" % (" ".join(args), got))
    print("quicknote cli: ok")


main()
