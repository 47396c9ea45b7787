#!/usr/bin/env python3
"""A session with the keyboard only, as a person who keeps the hands on the keys works.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm); keys go
through XTest (xdotool), the pointer is never used. On a new library it writes a new document,
saves it through File (Alt+F, then the letter of Save), copies a line through Edit (Alt+E, then
the letter of Copy), goes with Tab from the search field through the tree and the list into the
editor, makes a category from the tree's menu and names it by typing, adds two tags in the
document's settings with Return, opens and closes the find bar, closes the Spelling panel with
Escape and with Ctrl+W (the document's tab stays), cancels a print, and closes
Preferences with Escape and opens it again with Ctrl+,. Checked from
the outside: the menus open with Alt and a letter and no letter lands in the text, the words typed
after each step are where they should be (in the document, once), the category and the tags are in
the library's database as typed, and the editor is still there after the print was cancelled.

Usage: with-xvfb.sh --wm keyboard_session.py VORN VORN_DEV WORK_DIR
"""
import glob
import os
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vornx11 import *  # noqa: E402,F401,F403
import vornx11  # noqa: E402

VORN, VORN_DEV, WORK = sys.argv[1:4]
configure(VORN, VORN_DEV, WORK)
LIBRARY = vornx11.paths.library
TITLE = "Keyboard notes"
SPELLING = "Edit/Spelling and Grammar"
SHOW_SPELLING = SPELLING + "/Show Spelling and Grammar"


def letters():
    """The mnemonic letter of every menu item, by its title path ("File/Save" -> "s")."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([VORN_DEV, "menus", "dump", "--focus", "editor", "--letters"], capture_output=True,
                         text=True, env=env, cwd=WORK)
    if out.returncode != 0:
        raise Failure("the menu letters could not be read: " + out.stderr)
    found = {}
    for line in out.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 6 and fields[5] != "-":
            found[fields[4]] = fields[5]
    for path in ("File", "File/Save", "Edit", "Edit/Copy", "View", "View/Document Setting", SPELLING, SHOW_SPELLING):
        if path not in found:
            raise Failure("the menu item %s has no letter: %s" % (path, out.stdout[:600]))
    return found


def query(sql, *args):
    with sqlite3.connect("file:%s?mode=ro" % os.path.join(LIBRARY, "mainlib.db"), uri=True, timeout=10) as db:
        return [row[0] for row in db.execute(sql, args)]


def document():
    return library_document(TITLE)


def save_with_the_menu(app, keys, base):
    """File > Save chosen with Alt+F and Save's letter: the File menu opens, then closes."""
    key("alt+" + keys["File"])
    menu = await_new_window(base, "Alt+%s: the File menu" % keys["File"])
    key(keys["File/Save"])
    wait_until(lambda: not (shown() & menu), "the letter of Save did not choose it in the File menu", 10)
    app.alive("after File > Save from the keyboard")


def document_window():
    """The document's window (showing the preview may have given it a new X window)."""
    return find_window("^" + TITLE + "$")


def expect_text(expected, what, absent=()):
    def check():
        text = read(document() or "")
        return expected in text and not any(a in text for a in absent)
    try:
        wait_until(check, what, 10)
    except Failure:
        raise Failure("%s; the document holds %r" % (what, read(document() or "")))


def main():
    isolate()
    make_library()
    keys = letters()
    app = Program("keys")
    try:
        library = find_window("Welcome to Vorn!")
        settled_geometry(library)
        xdo("windowactivate", "--sync", library)
        base = settle_windows()
        await_focus(library, "the library window did not take the focus")
        phase("start")

        # A new document, typed; saved from the File menu opened with Alt and its letter. Its tab
        # shows, and its editor takes the keys from the end of its text.
        key("ctrl+n")
        await_title(library, "^Untitled$", "Ctrl+N did not show a new document")
        key("ctrl+End")
        type_text(TITLE)
        key("Return", "Return")
        type_text("Typed first.")
        save_with_the_menu(app, keys, base)
        wait_until(document, "File > Save from the keyboard did not store the new document", 10)
        expect_text("Typed first.", "the menu letters reached the text",
                    absent=("first." + keys["File"], "first." + keys["File/Save"]))
        phase("menus")

        # Edit > Copy chosen from the keyboard copies the selected line: a menu opened with Alt and
        # its letter acts on the text, as one opened with the mouse does.
        key("shift+Home")
        key("alt+" + keys["Edit"])
        menu = await_new_window(base, "Alt+%s: the Edit menu" % keys["Edit"])
        key(keys["Edit/Copy"])
        await_closed(menu, "the letter of Copy did not choose it in the Edit menu")
        key("End", "ctrl+v")
        save_with_the_menu(app, keys, base)
        expect_text("Typed first.Typed first.", "Edit > Copy from the keyboard did not copy the selected text")
        phase("edit menu")

        # Tab goes from the search field through the tree and the list into the editor.
        key("ctrl+alt+s")
        key("Tab", "Tab", "Tab")
        type_text(" After three tabs.")
        save_with_the_menu(app, keys, base)
        expect_text("Typed first. After three tabs.",
                    "Tab from the search field did not go through the tree and the list into the editor")
        phase("tab order")

        # A category from the tree's menu (the Menu key on the LIBRARY row), named by typing.
        key("ctrl+alt+s", "Tab", "Home")
        key("Menu")
        menu = await_new_window(base, "the Menu key in the tree: its menu")
        key("Down", "Return")
        popover = wait_until(lambda: shown() - base - menu, "New General Category showed no popover", 10)
        type_text("Recipes")
        key("Return")
        wait_until(lambda: not (shown() & popover), "Return did not close the category's popover", 10)
        categories = lambda: query("SELECT name FROM cat WHERE catType = 12 ORDER BY uuid")
        try:
            wait_until(lambda: categories()[-1:] == ["Recipes"], "", 10)
        except Failure:
            raise Failure("the new category was not named by typing: %r" % categories())
        app.alive("after naming the category")
        phase("category")

        # Tags: View > Document Setting, two tags each ended with Return.
        key("ctrl+alt+s", "Tab", "Tab", "Tab")  # back into the editor
        key("alt+" + keys["View"])
        view = await_new_window(base, "Alt+%s: the View menu" % keys["View"])
        key(keys["View/Document Setting"])
        settings = wait_until(lambda: shown() - base - view, "Document Setting showed no popover", 10)
        type_text("reference")
        key("Return")
        type_text("node")
        key("Return", "Escape")
        wait_until(lambda: not (shown() & settings), "Escape did not close the document's settings", 10)
        uuid = os.path.splitext(os.path.basename(document()))[0]
        tags = lambda: sorted(query("SELECT tag.name FROM tag JOIN tag_article ON tag.id = tag_article.rid "
                                    "WHERE tag_article.aid = ?", int(uuid)))
        try:
            wait_until(lambda: tags() == ["node", "reference"], "", 10)
        except Failure:
            raise Failure("the tags typed with Return are %r, not reference and node" % tags())
        phase("tags")

        # The find bar: opened, back into the text, closed with Escape there; typing goes on.
        key("ctrl+f")
        type_text("first")
        key("shift+Tab", "Escape")
        key("ctrl+End")
        type_text(" Found.")
        save_with_the_menu(app, keys, base)
        expect_text("After three tabs. Found.", "typing after the find bar was closed did not reach the text")
        phase("find bar")

        # Edit > Spelling and Grammar > Show Spelling and Grammar: the panel takes the keys, so
        # Escape closes it, and Ctrl+W closes it and not the document's tab behind it.
        for close in ("Escape", "ctrl+w"):
            key("alt+" + keys["Edit"])
            menu = await_new_window(base, "Alt+%s: the Edit menu" % keys["Edit"])
            key(keys[SPELLING])
            wait_until(lambda: shown() - base - menu, "the letter of Spelling and Grammar did not open its menu", 10)
            key(keys[SHOW_SPELLING])
            panel = await_focused_window(base, "Show Spelling and Grammar: the Spelling panel", title="^Spelling$")
            key(close)
            await_closed(panel, "%s did not close the Spelling panel" % close)
            await_focused_window(set(), "the document's window, back from the Spelling panel (%s)" % close,
                                 title="^" + TITLE + "$")
        type_text(" Spelled.")
        save_with_the_menu(app, keys, base)
        expect_text("Found. Spelled.", "after the Spelling panel closed the keys did not go on in the document")
        phase("spelling panel")

        # Print, cancelled: the editor is still shown and takes the typing.
        # (Showing the preview may give the document window a new X window: the windows are
        # counted anew after the print.)
        key("ctrl+p")
        dialog = await_focused_window(base, "the print dialog", title="^Print", timeout=30)
        key("Escape")
        await_closed(dialog, "Escape did not cancel the print dialog")
        base = settle_windows(1.0)
        await_focused_window(set(), "the document's window, back from the print dialog", title="^" + TITLE + "$")
        type_text(" Printed not.")
        save_with_the_menu(app, keys, base)
        expect_text("Spelled. Printed not.", "after a cancelled print the editor did not take the typing")
        phase("print")

        # Preferences: Escape closes it; Ctrl+, opens it again without a click.
        for round in ("first", "second"):
            key("ctrl+comma")
            await_focused_window(base, "Ctrl+, (%s time): Preferences" % round, title="^Preferences$", timeout=20)
            key("Escape")
            await_windows(base, "Escape did not close Preferences (%s time)" % round, focus=document_window())
        app.alive("after Preferences")
        phase("preferences")

        key("ctrl+q")
        app.await_exit("on Ctrl+Q")
    finally:
        app.kill()
    expect_text("Typed first. After three tabs. Found. Spelled. Printed not.", "the words typed are not all on disk")
    if glob.glob(os.path.join(WORK, "core*")):
        raise Failure("the program left a core file")


if __name__ == "__main__":
    run_session(main)
