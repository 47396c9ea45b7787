#!/usr/bin/env python3
"""A day of writing with the real program, as a person does it.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm); keys and the
pointer go through XTest (xdotool). On a new library it writes two documents and an untitled one,
switches tabs and undoes and redoes after each switch, has a file of an external folder changed
from outside while it is open and goes on typing in it, opens another file with File > Open... from
the library window, hovers every menu and every submenu, opens and cancels the sheets and windows
of the menus, quits with Ctrl+Q and starts again, types in a new untitled document and is ended by
SIGTERM (as at the session's end) and starts again, going on typing in the kept text. A document
opened or created is typed into at once, as a person does, without a click into it first. Checked:
the program never crashed (exit status), every word typed is on disk, each undo and redo after a
tab switch reached the text, the outside change is kept, the text of the untitled document is kept
as one draft that the next start opens and keeps, and no window the user did not open is left on
the screen (`xwininfo`).

Usage: with-xvfb.sh --wm daily_writing_session.py VORN VORN_DEV WORK_DIR
"""
import glob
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
HOME = vornx11.paths.home
LIBRARY = vornx11.paths.library
NOTES = os.path.join(HOME, "notes")
SHOPPING = os.path.join(NOTES, "shopping.md")
PANTRY = os.path.join(NOTES, "pantry.md")
UNTITLED_TEXT = "Thoughts without a file yet."
UNTITLED_SAVED = os.path.join(HOME, "thoughts.md")
DRAFT_TEXT = "Words typed as the session ended."
DRAFT_MORE = " And more the next day."


def check_files(when):
    apple = read(library_document("Apple pie") or "")
    banana = read(library_document("Banana bread") or "")
    for name, text in (("apple", apple), ("banana", banana)):
        expected = "First words about %s. Marker for %s. Tail." % (name, name)
        if expected not in text:
            raise Failure("%s the %s document lost text: %r" % (when, name, text))
    if UNTITLED_TEXT not in read(UNTITLED_SAVED):
        raise Failure("%s the untitled document's text is not in %s: %r" % (when, UNTITLED_SAVED, read(UNTITLED_SAVED)))
    shopping = read(SHOPPING)
    if not re.search(r"- milk\n- butter\n(- )?eggs", shopping):
        raise Failure("%s the external file lost the outside change or the typing: %r" % (when, shopping))


def main():
    isolate()
    os.makedirs(NOTES)
    with open(SHOPPING, "w") as f:
        f.write("# Shopping\n\n- milk\n")
    with open(PANTRY, "w") as f:
        f.write("# Pantry\n\n")
    make_library()
    layout = menu_layout()
    desktop = shown()  # The window manager's own windows.

    # ---- The first session ----
    app = Program("first")
    try:
        library = find_window("Welcome to Vorn!")
        x, y, w, h = settled_geometry(library)
        editor = (x + w - 200, y + h - 120)

        places = menu_places(layout, shown(), (x, y))

        # Two new documents, each in a tab of its own.
        click(*editor)
        await_focus(library, "the click did not give the library window the focus")
        for title in ("Apple pie", "Banana bread"):
            key("ctrl+n")
            # The new document's tab shows; its editor takes the keys from the end of its text.
            await_title(library, "^Untitled$", "Ctrl+N did not show a new document for " + title)
            key("ctrl+End")
            type_text(title)
            key("Return", "Return")
            type_text("First words about %s." % title.split()[0].lower())
            app.alive("while typing " + title)

        apple = lambda: library_document("Apple pie")
        banana = lambda: library_document("Banana bread")

        def switch(keys):
            """Goes to the neighbouring tab. (The window's title follows the document only once
            it is edited, so nothing on the screen tells that the tab is shown: a short wait.)"""
            key(keys)
            time.sleep(0.6)

        # Leaving a tab saves it. Tabs: the welcome document, apple, banana.
        switch("ctrl+Prior")
        await_file(banana, lambda t: "First words about banana." in t, "leaving a tab did not save it")

        # In each document: an edit, a tab switch, undo, a switch, redo, a switch, more typing.
        # (Apple's last switch shows banana.)
        for name, path_of, there, back in (
                ("apple", apple, "ctrl+Next", "ctrl+Prior"),
                ("banana", banana, "ctrl+Prior", "ctrl+Next")):
            marker = " Marker for %s." % name
            type_text(marker)
            switch(there)
            await_file(path_of, lambda t: marker in t, "the %s edit was not saved on leaving" % name)
            before_undo = read(path_of())
            switch(back)
            key("ctrl+z")
            switch(there)
            await_file(path_of, lambda t: marker not in t,
                       "undo after switching back to the %s tab did not take the edit back" % name)
            switch(back)
            key("ctrl+shift+z")
            switch(there)
            await_file(path_of, lambda t: t == before_undo,
                       "redo after switching back to the %s tab did not bring the edit back" % name)
            switch(back)
            type_text(" Tail.")
            switch(there)
            await_file(path_of, lambda t: marker + " Tail." in t,
                       "typing after the switches did not go on where the caret was in %s" % name)
            app.alive("after the tab switches of " + name)
        app.alive("after the tab switches")

        # An untitled document.
        untitled = type_in_new_untitled(UNTITLED_TEXT, "the untitled document's window")
        app.alive("while typing in the untitled document")

        # A file of an external folder, opened from the desktop (a second start hands it over),
        # changed from outside while it is shown, then written on.
        before = shown()
        subprocess.run([VORN, SHOPPING], cwd=WORK, timeout=30, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # It opens in a window of its own, or as a tab of the untitled document's window, which
        # shows external documents too.
        external = find_window("^shopping$", 30)
        # It comes forward with its text taking the keys: nobody clicks into it first.
        await_focus(external, "the shopping list's window did not come forward holding the focus")
        with open(SHOPPING, "a") as f:
            f.write("- butter\n")
        # The document reads the file again by itself: it has no edits of its own.
        time.sleep(1.5)
        key("ctrl+End")
        type_text("eggs")
        app.alive("after the external file changed")

        # A file picked with File > Open... in the library window while the shopping list's window
        # is open: it opens in that window, which comes forward, and the keys typed next write it.
        xdo("windowactivate", "--sync", library)
        await_focus(library, "the library window did not take the focus back")
        before = shown()
        key("ctrl+o")
        panel = await_focused_window(before, "File > Open...'s panel")
        key("ctrl+a")
        type_text(PANTRY)
        key("Return")
        await_closed(panel, "the open panel did not close once the file was picked")
        await_focus(find_window("^pantry$", 30), "the picked file's window did not come forward holding the focus")
        key("ctrl+End")
        type_text("Flour.")
        await_file(lambda: PANTRY, lambda t: t.endswith("Flour."), "the keys typed after File > Open... did not "
                   "write the picked file")
        windows = shown()
        main_windows = windows - desktop

        # Every menu and submenu, in the library window with the keyboard in its editor.
        xdo("windowactivate", "--sync", library)
        click(*editor)
        await_focus(library, "the click did not give the library window the focus")
        phase("writing")
        hover_every_menu(app, layout, places, windows)
        phase("menus")

        # The sheets and windows of the share menu and the menus, each opened and cancelled.
        share = (x + w - 16, y + 64)
        for index, name in ((3, "image"), (4, "PDF"), (5, "EPUB"), (10, "upload")):
            choose_share_item(app, share, index, windows)
            expect_one_window(app, windows, "the %s sheet" % name, watch=2, back_to=library)
            phase(name)
        for keys, name in (("ctrl+comma", "Preferences"),):
            click(*editor)
            await_focus(library, "the click did not give the library window the focus")
            key(keys)
            expect_one_window(app, windows, "the %s window" % name, title="^Preferences$", back_to=library)
        for path in ("Help/About Vorn",):
            click(*editor)
            choose_menu_item(app, layout, places, path, windows)
            expect_one_window(app, windows, "the window of " + path, back_to=library)

        phase("sheets")
        # Quit: the untitled document's text is not let go without asking; it is saved.
        quit_saving_untitled(app, windows, UNTITLED_SAVED)
    finally:
        app.kill()

    check_files("after the first session")

    # ---- The next start ----
    app = Program("second")
    try:
        find_window("Banana bread|Apple pie", 60)
        # The windows of the last session come back, and nothing else: no window of an
        # off-screen page, none the user did not open.
        settle_windows()
        app.alive("after the start")
        now = shown() - desktop
        if len(now) != len(main_windows):
            raise Failure("after the start the windows shown are %s, not the %d main windows of the last "
                          "session" % (describe(now), len(main_windows)))
        check_files("after the next start")

        # A new untitled document, and the session ends (SIGTERM) before it was saved.
        type_in_new_untitled(DRAFT_TEXT, "the second untitled document's window")
        time.sleep(0.5)
        app.terminate("on SIGTERM with an untitled document")
    finally:
        app.kill()
    check_files("after the second session")
    kept = drafts()
    if list(kept.values()) != [DRAFT_TEXT]:
        raise Failure("SIGTERM did not keep the untitled document's text: drafts %r" % kept)

    # ---- The start after the session's end: the draft is open again ----
    app = Program("third")
    try:
        find_window("Banana bread|Apple pie", 60)
        settle_windows()
        app.alive("after the start with a draft")
        # The kept text opens in a window of its own, the last one shown. Its draft stays on disk
        # while the text is in no file; typing in the window goes on in that same draft.
        if list(drafts().values()) != [DRAFT_TEXT]:
            raise Failure("opening the kept text changed its draft: drafts %r" % drafts())
        (name,) = drafts()
        # Its text takes the keys: nobody clicks into it first.
        key("ctrl+End")
        type_text(DRAFT_MORE)
        try:
            wait_until(lambda: drafts() == {name: DRAFT_TEXT + DRAFT_MORE}, "", 20)
        except Failure:
            raise Failure("the kept text was not opened again at the next start, or typing in it did not go on "
                          "in its draft: drafts %r" % drafts())
        # Ended again without asking: the text kept is the text the reopened document holds.
        app.terminate("on SIGTERM after the draft was reopened")
    finally:
        app.kill()
    if drafts() != {name: DRAFT_TEXT + DRAFT_MORE}:
        raise Failure("the reopened draft did not hold the text typed before: drafts %r" % drafts())
    if glob.glob(os.path.join(WORK, "core*")):
        raise Failure("the program left a core file")


if __name__ == "__main__":
    run_session(main)
