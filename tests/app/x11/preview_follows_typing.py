#!/usr/bin/env python3
"""The live preview beside the editor in the real program, on an X server whose GL draws on the
processor (Xvfb's, as on a machine without a GPU).

A document opens in the editor alone; Ctrl+Alt+P shows the preview beside it, and what is typed
reaches the preview on the screen. Ctrl+Alt+P hides it again, more is typed, and shown once more
the preview holds that text too. Throughout, the document's window stays the one native window it
was made as: a window made again when the preview first shows has gone over to composing itself
through GL, which draws all of it again on every keystroke, also after the preview is hidden.

Usage: with-xvfb.sh --wm preview_follows_typing.py VORN VORN_DEV WORK_DIR
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vornx11 import *  # noqa: E402,F401,F403
import vornx11  # noqa: E402

VORN, VORN_DEV, WORK = sys.argv[1:4]
configure(VORN, VORN_DEV, WORK)


def prefs_set(key_name, value):
    subprocess.run([VORN_DEV, "prefs", "set", key_name, value], check=True, capture_output=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


def quiet_checksum(region, quiet=1.5, timeout=30):
    """The region's checksum once it stayed the same for `quiet` seconds."""
    end = time.monotonic() + timeout
    last, since = screen_checksum(*region), time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.1)
        now = screen_checksum(*region)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return last
    raise Failure("the preview kept changing for %d s" % timeout)


def main():
    isolate()
    make_library()
    notes = os.path.join(vornx11.paths.home, "notes")
    os.makedirs(notes)
    path = os.path.join(notes, "followed.md")
    with open(path, "w") as f:
        f.write("# Followed\n\nA first paragraph.\n")
    prefs_set("editorAreaViewState", "0")  # the editor alone

    app = Program("followed", [path])
    try:
        window = find_window("^followed")
        x, y, w, h = settled_geometry(window)
        # Showing the page may give the window a new X window: it is found once the windows stay.
        settle_windows(quiet=1.0)
        window = find_window("^followed")
        # The preview takes the right half of the document's area: its top part is watched.
        preview = (x + w * 0.62, y + h * 0.12, w * 0.33, h * 0.4)
        # The file handed over at the start comes forward with its text taking the keys: nobody
        # clicks into it first.
        await_focus(window, "the document's window did not come forward holding the focus")
        key("ctrl+End")

        key("ctrl+alt+p")
        shown_first = quiet_checksum(preview)
        type_text(" Words for the preview.")
        wait_until(lambda: screen_checksum(*preview) != shown_first, "the typed words never reached the preview", 15)
        app.alive("while the preview followed the typing")
        with_words = quiet_checksum(preview)
        if find_window("^followed") != window:
            raise Failure("the window was made again when the preview showed (composed through GL)")

        key("ctrl+alt+p")
        wait_until(lambda: screen_checksum(*preview) != with_words, "Ctrl+Alt+P did not hide the preview", 10)
        type_text(" Typed while hidden.")
        time.sleep(1)
        key("ctrl+alt+p")
        wait_until(lambda: screen_checksum(*preview) not in (with_words, None), "the preview did not show again", 15)
        shown_again = quiet_checksum(preview)
        if shown_again == with_words:
            raise Failure("the preview shown again lacks the words typed while it was hidden")
        app.alive("after the preview was hidden and shown again")
        if find_window("^followed") != window:
            raise Failure("the window was made again while the preview was hidden and shown")
        app.terminate("at the end of the session")
    finally:
        app.kill()


run_session(main)
