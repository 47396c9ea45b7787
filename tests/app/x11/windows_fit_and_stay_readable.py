#!/usr/bin/env python3
"""Windows that fit the screen and editors that stay readable when the window gets narrow.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm). On a new
library it writes a document with a long paragraph and measures how many characters the editor
puts on a line, from the editor's own layout: the caret goes to the paragraph's second line with
the arrow keys and a marker typed there lands after as many characters as the first line holds.
Checked: beside its preview, in an 800 px window, a line holds at least 35 characters; in a
760 x 480 window with the tree, the list, the editor and the preview, at least 20 (panes that
can't fit give way instead). The window is then left 1100 x 700 and the program started again
with QT_SCALE_FACTOR=2, a screen half as large for it: the restored window, a new untitled
document's window (titled "Untitled", as its tab) and the Preferences window all lie wholly on the
screen.

Usage: with-xvfb.sh --wm windows_fit_and_stay_readable.py VORN VORN_DEV WORK_DIR
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vornx11 import *  # noqa: E402,F401,F403
import vornx11  # noqa: E402

VORN, VORN_DEV, WORK = sys.argv[1:4]
configure(VORN, VORN_DEV, WORK)
TITLE = "Narrow lines"
WORD = "ab "
PARAGRAPH = WORD * 90


def screen_size():
    out = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
    return (int(re.search(r"Width:\s+(\d+)", out).group(1)), int(re.search(r"Height:\s+(\d+)", out).group(1)))


def document_window():
    """The document's window, focused. Showing the preview may give the window a new X window
    (the page is drawn with OpenGL): it is found again once the windows shown stay the same."""
    for _ in range(5):
        settle_windows(quiet=1.0)
        window = find_window("^" + TITLE + "$")
        if subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], capture_output=True).returncode == 0:
            await_focus(window, "the document's window did not take the focus")
            return window
    raise Failure("the document's window could not be focused")


def characters_per_line(app, what):
    """The characters on the first line of the paragraph, as the editor lays it out now."""
    document_window()
    time.sleep(1.0)  # the layout follows the last resize
    key("ctrl+Home")
    key("Down", "Down", "Down")  # the blank line, the paragraph's first line, its second
    type_text("|")
    key("ctrl+s")
    text = {}

    def marked():
        text["now"] = read(library_document(TITLE) or "")
        return "|" in text["now"]
    wait_until(marked, "the marker typed %s was not saved" % what, 10)
    key("ctrl+z")
    key("ctrl+s")
    paragraph = text["now"].split("\n\n", 1)[1]
    count = paragraph.index("|")
    app.alive("after measuring " + what)
    print("%s: %d characters a line" % (what, count), flush=True)
    return count


def expect_on_screen(window, what, framed=False):
    """The window (the window manager's frame around it when `framed`) lies on the screen; the
    inside of a window leaves room for its title bar above it."""
    width, height = screen_size()
    g = settled_geometry(window)
    if g is None:
        raise Failure("%s has no geometry" % what)
    x, y, w, h = g
    if x < 0 or y < (0 if framed else 12) or x + w > width or y + h > height:
        raise Failure("%s lies partly off the %dx%d screen: %dx%d at %d,%d" % (what, width, height, w, h, x, y))


def main():
    isolate()
    make_library()

    # ---- Narrow windows ----
    app = Program("narrow")
    try:
        window = find_window("Welcome to Vorn!")
        x, y, w, h = settled_geometry(window)
        click(x + w - 150, y + h - 100)
        await_focus(window, "the click did not give the library window the focus")
        key("ctrl+n")
        # The new document's tab shows; its editor takes the keys from the end of its text.
        await_title(window, "^Untitled$", "Ctrl+N did not show a new document")
        key("ctrl+End")
        type_text(TITLE)
        key("Return", "Return")
        type_text(PARAGRAPH)
        window = find_window("^" + TITLE + "$")

        # Beside the preview in an 800 px window, the editor alone.
        xdo("windowsize", "--sync", window, 800, 600)
        key("ctrl+alt+1")  # editor only (from the three panes of a first start)
        key("ctrl+alt+p")  # editor and preview
        wide = characters_per_line(app, "beside the preview in an 800 px window")
        if wide < 35:
            raise Failure("beside the preview in an 800 px window a line holds %d characters, not 35" % wide)

        # Tree, list, editor and preview in 760 x 480.
        key("ctrl+alt+3")
        window = document_window()
        xdo("windowsize", "--sync", window, 760, 480)
        narrow = characters_per_line(app, "with every pane in a 760 x 480 window")
        if narrow < 20:
            raise Failure("with every pane in a 760 x 480 window a line holds %d characters, not 20" % narrow)

        xdo("windowsize", "--sync", document_window(), 1100, 700)
        time.sleep(0.5)
        key("ctrl+q")
        app.await_exit("after Ctrl+Q")
    finally:
        app.kill()

    # ---- A screen half as large: the saved window, a new one and Preferences fit it ----
    os.environ["QT_SCALE_FACTOR"] = "2"
    try:
        app = Program("scaled")
    finally:
        del os.environ["QT_SCALE_FACTOR"]
    try:
        restored = find_window("^" + TITLE + "$")
        expect_on_screen(restored, "the window restored at twice the scale")
        base = shown()
        x, y, w, h = settled_geometry(restored)
        click(x + w - 60, y + h - 60)
        key("ctrl+shift+n")
        # Titled as its tab.
        untitled = min(await_focused_window(base, "the untitled document's window", title="^Untitled$"))
        expect_on_screen(untitled, "the untitled document's window", framed=True)
        base = shown()
        key("ctrl+comma")
        preferences = min(await_focused_window(base, "the Preferences window", title="^Preferences$"))
        expect_on_screen(preferences, "the Preferences window", framed=True)
        app.alive("with Preferences open")
        app.terminate("at the session's end")
    finally:
        app.kill()


if __name__ == "__main__":
    run_session(main)
