#!/usr/bin/env python3
"""Typing after a save that failed survives a crash.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm). A file in
UTF-16 is opened from the desktop; the program may then write no file larger than a few kilobytes
(a file-size limit stands in for a full stick): the file's text no longer fits, its draft in UTF-8
does. A line is typed, the autosave fails and says so; the alert is answered and typing goes on.
The program is killed (SIGKILL, as a crash or a power cut would end it): the file is as it was, a
draft holds everything typed, and the next start shows it, where typing goes on.

Usage: with-xvfb.sh --wm failed_save_session.py VORN VORN_DEV WORK_DIR
"""
import os
import resource
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vornx11 import *  # noqa: E402,F401,F403
import vornx11  # noqa: E402

VORN, VORN_DEV, WORK = sys.argv[1:4]
configure(VORN, VORN_DEV, WORK)
HOME = vornx11.paths.home
WIDE = os.path.join(HOME, "notes", "wide.md")
# The largest file the program may write once the file is open.
LIMIT = 4000
# Just under the limit in UTF-16 (two bytes a character); half of it in UTF-8.
ON_DISK = "# Wide\n" + "".join("Line %02d of the text that was there. %s\n" % (n, "." * 62) for n in range(20))
BEFORE = "Typed before the save failed."
AFTER = " Typed after the alert."
NEXT_START = " Typed at the next start."


def click_into(window):
    x, y, w, h = settled_geometry(window)
    click(x + w // 2, y + h // 2)


def expect_one_draft(text, what, timeout=20):
    """Waits until the drafts on disk are one draft that holds `text`."""
    try:
        wait_until(lambda: list(drafts().values()) == [text], what, timeout)
    except Failure:
        raise Failure("%s: drafts %r" % (what, drafts()))


def main():
    isolate()
    os.makedirs(os.path.dirname(WIDE))
    with open(WIDE, "w", encoding="utf-16") as f:
        f.write(ON_DISK)
    with open(WIDE, "rb") as f:
        on_disk = f.read()
    if not len(on_disk) < LIMIT < len(on_disk) + 2 * len("\n" + BEFORE):
        raise Failure("the file's %d bytes do not fit the limit of %d" % (len(on_disk), LIMIT))
    make_library()

    # ---- A save that fails, typing after it, and a crash ----
    app = Program("first", [WIDE])
    try:
        window = app.find_window("^wide$")
        settle_windows(quiet=1.0)
        window = find_window("^wide$")
        _, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
        resource.prlimit(app.process.pid, resource.RLIMIT_FSIZE, (LIMIT, hard))
        click_into(window)
        await_focus(window, "the click did not give the file's window the focus")
        key("ctrl+End", "Return")
        typing = shown()
        type_text(BEFORE)
        # The autosave a moment after typing stops can't write the file, and says so.
        alert = await_focused_window(typing, "the alert about the failed save", timeout=30)
        print("alert: %s" % describe(alert), flush=True)
        expect_one_draft(ON_DISK + "\n" + BEFORE, "the text was not drafted as its save failed")
        key("Return")
        await_closed(alert, "Return did not close the alert")
        await_focus(window, "the focus did not come back to the file after the alert")
        type_text(AFTER)
        expect_one_draft(ON_DISK + "\n" + BEFORE + AFTER, "the typing after the failed save was not drafted")
        app.alive("after typing after the failed save")
    finally:
        app.kill()
    if app.process.returncode != -signal.SIGKILL:
        raise Failure("the program was not killed (status %d)" % app.process.returncode)
    with open(WIDE, "rb") as f:
        if f.read() != on_disk:
            raise Failure("the failed save changed the file")
    (draft_name,) = drafts()
    phase("crash after a failed save")

    # ---- The next start shows the text, and typing goes on in it ----
    app = Program("second")
    try:
        kept = app.find_window("^Untitled")
        settle_windows(quiet=1.0)
        kept = find_window("^Untitled")
        click_into(kept)
        await_focus(kept, "the click did not give the kept text's window the focus")
        key("ctrl+End")
        type_text(NEXT_START)
        expect_one_draft(ON_DISK + "\n" + BEFORE + AFTER + NEXT_START,
                         "typing in the kept text did not go on in its draft")
        if list(drafts()) != [draft_name]:
            raise Failure("the kept text moved to another draft: %r" % drafts())
        app.alive("after typing in the kept text")
    finally:
        app.kill()
    phase("kept text reopened")


if __name__ == "__main__":
    run_session(main)
