#!/usr/bin/env python3
"""A long PDF export in the real program: cancelled half-way, made whole, cancelled and quit.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm). A document of
about a megabyte (some 400 pages) is opened; its PDF export is started from the share menu and
cancelled with Escape while the engine loads or prints it; started again it finishes (the sheet's
PDF appears in the Caches folder) and is closed; started a third time it is cancelled and the
program is quit at once. Checked: the sheet goes on each cancel, the program never crashed, and
it ends with status 0 after the last cancel (a page still printing is waited for, not torn down).

Usage: with-xvfb.sh --wm long_pdf_export_cancels_and_quits.py VORN VORN_DEV WORK_DIR
"""
import glob
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vornx11 import *  # noqa: E402,F401,F403
import vornx11  # noqa: E402

VORN, VORN_DEV, WORK = sys.argv[1:4]
configure(VORN, VORN_DEV, WORK)
LONG = os.path.join(vornx11.paths.home, "long.md")
PDF_ITEM = 4  # of the share menu


def write_long_document():
    words = ("the editor renders markdown into a preview while you type notes with every heading list "
             "table and code block").split()
    parts = []
    for section in range(600):
        parts.append("## Section %d\n\n" % section)
        for paragraph in range(4):
            sentence = " ".join(words[(section + paragraph + i) % len(words)] for i in range(60))
            parts.append("%s, *paragraph* %d of **section** %d.\n\n" % (sentence.capitalize(), paragraph, section))
    with open(LONG, "w") as f:
        f.write("# A long document\n\n" + "".join(parts))


def pdf_made():
    """The sheet's working PDF in the Caches folder is there, whole."""
    for path in glob.glob(os.path.join(vornx11.paths.home, ".local/share/*/Data/Library/Caches/untitled.pdf")):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            continue
        if data.startswith(b"%PDF") and b"%%EOF" in data[-1024:]:
            return True
    return False


def start_export(app, share, base):
    choose_share_item(app, share, PDF_ITEM, base)
    return await_focused_window(base, "the PDF sheet", title="^Vorn$", timeout=20)


def cancel(app, base, sheet_what):
    key("Escape")
    await_windows(base, "%s did not close on Escape" % sheet_what, focus=find_window("long"))
    app.alive("after %s was cancelled" % sheet_what)


def main():
    isolate()
    write_long_document()
    make_library()
    app = Program("export", [LONG])
    try:
        window = find_window("long")
        x, y, w, h = settled_geometry(window)
        share = (x + w - 16, y + 64)
        settle_windows()
        base = shown()

        # Cancelled while the engine works on the page.
        start_export(app, share, base)
        time.sleep(6)
        cancel(app, base, "the first PDF sheet")
        phase("first export cancelled")

        # Started again, it finishes.
        start_export(app, share, base)
        wait_until(pdf_made, "the second export made no PDF", 300, 0.5)
        app.alive("once the PDF was made")
        cancel(app, base, "the finished PDF sheet")
        phase("second export finished")

        # Cancelled again, and the program quit at once.
        start_export(app, share, base)
        time.sleep(6)
        cancel(app, base, "the third PDF sheet")
        key("ctrl+q")
        app.await_exit("when quit right after a cancelled export", timeout=300)
        phase("quit")
    finally:
        app.kill()


run_session(main)
