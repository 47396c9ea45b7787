#!/usr/bin/env python3
"""The windows open at quit come back at the next start as they were, each whole on the screen.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm). A library
window, a file handed over from the desktop (letter.md) and a new document saved as list.md: three
windows. They are placed as a person drags them: the library window into the screen's lower right
corner (its frame touching both edges), the letter's window into the upper left one, the list's in
between. After Ctrl+Q and a new start the same three windows show, each a window of its own, each
where it was and as large, its frame on the screen. Started again at twice the scale (a screen half
as large for the program), every window's frame still lies wholly on the screen.

Usage: with-xvfb.sh --wm windows_come_back_as_they_were.py VORN VORN_DEV WORK_DIR
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vornx11 import *  # noqa: E402,F401,F403
import vornx11  # noqa: E402

VORN, VORN_DEV, WORK = sys.argv[1:4]
configure(VORN, VORN_DEV, WORK)
NOTES = os.path.join(vornx11.paths.home, "notes")
LETTER = os.path.join(NOTES, "letter.md")
LIST = os.path.join(NOTES, "list.md")
TITLES = {"library": "^Welcome to Vorn!$", "letter": "^letter$", "list": "^list$"}


def screen_size():
    out = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
    return (int(re.search(r"Width:\s+(\d+)", out).group(1)), int(re.search(r"Height:\s+(\d+)", out).group(1)))


def frame_of(window):
    """The window manager's frame around the window: x, y, width, height on the screen."""
    return geometry(top_of(window))


def margins(window):
    """How far the frame reaches beyond the window's inside: left, top, right, bottom."""
    x, y, w, h = settled_geometry(window)
    fx, fy, fw, fh = frame_of(window)
    return x - fx, y - fy, fx + fw - x - w, fy + fh - y - h


def place(window, x, y, w, h):
    """Sizes and moves the window's inside as a person does with the pointer; where it settled."""
    xdo("windowsize", "--sync", window, w, h)
    xdo("windowmove", "--sync", window, x, y)
    return settled_geometry(window)


def expect_frame_on_screen(window, what):
    width, height = screen_size()
    x, y, w, h = frame_of(window)
    if x < 0 or y < 0 or x + w > width or y + h > height:
        raise Failure("%s lies partly off the %dx%d screen: its frame is %dx%d at %d,%d"
                      % (what, width, height, w, h, x, y))


def windows_by_title(app):
    """The three windows once each shows, by name; fails when any is missing or two are one."""
    found = {name: app.find_window(pattern, 120) for name, pattern in TITLES.items()}
    settle_windows(quiet=1.5)
    found = {name: find_window(pattern, 10) for name, pattern in TITLES.items()}
    if len({top_of(w) for w in found.values()}) != 3:
        raise Failure("the windows share a frame: %s" % describe())
    return found


def main():
    isolate()
    make_library()
    os.makedirs(NOTES)
    with open(LETTER, "w", encoding="utf-8") as f:
        f.write("# Letter\n\nDear friend,\n")
    width, height = screen_size()

    # ---- Three windows, placed ----
    app = Program("placed")
    try:
        library = app.find_window(TITLES["library"], 120)
        await_focus(library, "the library window did not take the focus", timeout=60)
        handover = Program("handover", [LETTER])
        handover.await_exit("after handing letter.md over", timeout=120)
        letter = app.find_window(TITLES["letter"], 60)
        await_focus(letter, "the letter's window did not take the focus", timeout=30)
        base = shown()
        untitled = type_in_new_untitled("# List\n\nmilk\n", "the new document's window")
        key("ctrl+s")
        await_focused_window(base | {untitled}, "the save panel")
        key("ctrl+a")
        type_text(LIST)
        key("Return")
        await_title(untitled, TITLES["list"], "the new document was not saved as list.md")
        windows = windows_by_title(app)
        phase("three windows")

        left, top, right, bottom = margins(windows["library"])
        placed = {
            "library": place(windows["library"], width - right - 1000, height - bottom - 640, 1000, 640),
            "letter": place(windows["letter"], left, top, 700, 450),
            "list": place(windows["list"], 300, 200, 640, 420),
        }
        for name, window in windows.items():
            expect_frame_on_screen(window, "the %s window as placed" % name)
        lx, ly, lw, lh = frame_of(windows["library"])
        if (lx + lw, ly + lh) != (width, height):
            raise Failure("the library window's frame does not touch the screen's corner: %s" % describe())
        print("placed: %s" % placed, flush=True)
        key("ctrl+q")
        app.await_exit("after Ctrl+Q")
        phase("quit")
    finally:
        app.kill()

    # ---- As they were ----
    app = Program("again")
    try:
        windows = windows_by_title(app)
        for name, window in windows.items():
            # Whole on the screen from the start; where it was once the window manager framed it.
            expect_frame_on_screen(window, "the %s window as it came back" % name)
            try:
                wait_until(lambda: geometry(window) == placed[name], "", 20)
            except Failure:
                raise Failure("the %s window came back as %s, not as it was (%s): %s"
                              % (name, geometry(window), placed[name], describe()))
            expect_frame_on_screen(window, "the %s window as it came back" % name)
        phase("as they were")
        key("ctrl+q")
        app.await_exit("after Ctrl+Q")
    finally:
        app.kill()

    # ---- At twice the scale ----
    os.environ["QT_SCALE_FACTOR"] = "2"
    try:
        app = Program("scaled")
    finally:
        del os.environ["QT_SCALE_FACTOR"]
    try:
        windows = windows_by_title(app)
        for name, window in windows.items():
            expect_frame_on_screen(window, "the %s window at twice the scale" % name)
        phase("at twice the scale")
        app.terminate("at the session's end")
    finally:
        app.kill()


if __name__ == "__main__":
    run_session(main)
