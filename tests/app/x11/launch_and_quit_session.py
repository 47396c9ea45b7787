#!/usr/bin/env python3
"""The program starts and quits cleanly with a library window and a file's window open.

Meant for a build with the address and undefined-behaviour checks (the sanitizer stage of the CI
script): every object torn down at quit is checked, so a filter or a pointer left to something
already gone ends the program with a report instead of passing unseen. Passes on any build.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm).
Usage: with-xvfb.sh --wm launch_and_quit_session.py VORN VORN_DEV WORK_DIR
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vornx11 import *  # noqa: E402,F401,F403
import vornx11  # noqa: E402

VORN, VORN_DEV, WORK = sys.argv[1:4]
configure(VORN, VORN_DEV, WORK)
# What a checked build says when it finds a fault.
REPORT = re.compile(r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer")


def main():
    isolate()
    make_library()
    notes = os.path.join(vornx11.paths.home, "notes")
    os.makedirs(notes)
    letter = os.path.join(notes, "letter.md")
    with open(letter, "w", encoding="utf-8") as f:
        f.write("# Letter\n\nDear friend,\n")

    app = Program("vorn")
    try:
        library = app.find_window("^Welcome", 120)
        await_focus(library, "the library window did not take the focus", timeout=60)
        phase("start")
        # The file handed over as the desktop does: a second start, which gives it to the first.
        handover = Program("vorn-handover", [letter])
        handover.await_exit("after handing the file over", timeout=120)
        window = app.find_window("^letter$", 120)
        await_focus(window, "the file's window did not take the focus", timeout=60)
        app.alive("with both windows open")
        phase("open a file")
        key("ctrl+q")
        app.await_exit("after Ctrl+Q", timeout=120)
        phase("quit")
    finally:
        app.kill()
    for name in ("vorn", "vorn-handover"):
        with open(os.path.join(WORK, name + ".log"), errors="replace") as f:
            text = f.read()
        if REPORT.search(text):
            raise Failure("the checks reported a fault in %s.log:\n%s" % (name, text[-4000:]))


run_session(main)
