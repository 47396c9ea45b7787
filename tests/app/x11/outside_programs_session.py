#!/usr/bin/env python3
"""Files that other programs touch while the real program has them open.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm); keys and the
pointer go through XTest (xdotool). An external folder "repo" holds letter.md and ideas.md; a
library holds a document in a tab of the library window.

- letter.md is edited, and another program (git, `echo >>`) changes it before the edit is saved:
  the question shows; Escape decides nothing: the other program's version stays on disk through
  the autosave's wait. The user's Save asks again; Return keeps the edit (Keep Mine) and saves it,
  the other version is in the desktop's Trash, and the alert says so.
- ideas.md is edited and renamed outside (`mv`) before the edit is saved: the window follows the
  new name, the edit is saved under it, nothing is written under the old name, no alert shows.
- letter.md is edited again and changed outside; Reload shows the other version, and Ctrl+Z
  brings the edit back: that undo keeps the other version in the Trash first (as a second kept
  version, "letter-0001.md") and saves the edit, and a note says where.
- linked.md is a link to a private (0600) file elsewhere; Keep Mine keeps the other version and
  saves through the link: the link stays a link, the linked file gets the edit and stays 0600.
- alone.md, opened by itself outside any folder of the program, is edited while its folder is
  renamed: the tab follows it, the edit is saved in the renamed folder, the old one is not made
  again.
- The library document is moved to the library's Trash while its tab is open, then Empty Trash
  from the tree's Trash item: the tab closes, and docs/ holds no file the database does not list.

Usage: with-xvfb.sh --wm outside_programs_session.py VORN VORN_DEV WORK_DIR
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
HOME = vornx11.paths.home
LIBRARY = vornx11.paths.library
REPO = os.path.join(HOME, "repo")
LETTER = os.path.join(REPO, "letter.md")
IDEAS = os.path.join(REPO, "ideas.md")
IDEAS_RENAMED = os.path.join(REPO, "ideas-renamed.md")
TRASH = os.path.join(HOME, ".local/share/Trash")
LETTER_TEXT = "# Letter\n\nDear friend,\n"
RESTORED = "Lines git restored.\n"
LINKED = os.path.join(REPO, "linked.md")
PRIVATE = os.path.join(HOME, "private", "linked-target.md")
ALONE_FOLDER = os.path.join(HOME, "loose", "notes")
ALONE_RENAMED = os.path.join(HOME, "loose", "papers")
ALONE = os.path.join(ALONE_FOLDER, "alone.md")
ALERT = "^Vorn$"  # the title of the program's alerts and questions


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def append(path, text):
    with open(path, "a", encoding="utf-8") as f:
        f.write(text)


def open_from_desktop(path, what, app=None):
    """Hands `path` to the running program as the desktop does (a second start); its window."""
    before = shown()
    second = subprocess.run([VORN, path], cwd=WORK, timeout=30, capture_output=True, text=True)
    if app:
        app.alive("after %s was handed over" % path)
    try:
        window = find_window("^" + os.path.splitext(os.path.basename(path))[0] + "$", 30)
    except Failure as failure:
        raise Failure("%s: %s (the second start ended with status %d: %s)"
                      % (what, failure, second.returncode, (second.stdout + second.stderr)[-1500:]))
    settle_windows(quiet=1.0)
    return window, before


def to_the_end(window, what):
    """Once `window` holds the keys (a file opened, a question closed: its text has them, and nobody
    clicks into it first), the caret goes to the end of its text."""
    await_focus(window, what)
    key("ctrl+End")


def library_files():
    """The document ids of docs/*.md, and those the library's database lists."""
    files = {int(os.path.basename(p)[:-3]) for p in glob.glob(os.path.join(LIBRARY, "docs", "*.md"))
             if os.path.basename(p)[:-3].isdigit()}
    with sqlite3.connect(os.path.join(LIBRARY, "mainlib.db")) as db:
        listed = {row[0] for row in db.execute("SELECT uuid FROM article")}
    return files, listed


def outside_change(app, base):
    """Escape on the question keeps the other version; Keep Mine keeps it in the Trash."""
    window, _ = open_from_desktop(LETTER, "the letter's window", app)
    base = shown()
    to_the_end(window, "the letter's window did not come forward holding the focus")
    type_text("Mine.")
    # Git restores the file before the edit's autosave (two seconds after the typing stops).
    append(LETTER, RESTORED)
    await_focused_window(base, "the question about the file changed outside", title=ALERT)
    app.alive("once the question showed")
    key("Escape")
    await_windows(base, "Escape did not close the question", focus=window)
    # Well past the autosave's wait: nothing was written.
    time.sleep(4.0)
    if read(LETTER) != LETTER_TEXT + RESTORED:
        raise Failure("after Escape on the question the file was written: %r" % read(LETTER))
    if shown() != base:
        raise Failure("the question came back on its own: %s" % describe(shown() - base))
    phase("Escape on the question")

    # The user's Save asks again; Return keeps the unsaved edit (Keep Mine, the default button): it
    # saves the edit and keeps the other version in the Trash, and an alert says where (its words
    # are checked by the unit tests).
    to_the_end(window, "the letter's window did not keep the focus after the question")
    key("ctrl+s")
    question = await_focused_window(base, "Save did not ask again: the question", title=ALERT)
    key("Return")
    await_file(lambda: LETTER, lambda t: "Mine." in t, "Keep Mine did not save the edit")
    # The note that follows is another window: the question must be gone before it is awaited.
    await_closed(question, "the question did not close once Keep Mine was chosen")
    trashed = os.path.join(TRASH, "files", "letter.md")
    if read(trashed) != LETTER_TEXT + RESTORED:
        raise Failure("Keep Mine did not keep the other version in the Trash: %r" % read(trashed))
    info = read(os.path.join(TRASH, "info", "letter.md.trashinfo"))
    if "Path=" + LETTER not in info:
        raise Failure("the Trash can't put the other version back where it was: %r" % info)
    await_focused_window(base, "Keep Mine's note of where the other version is", title=ALERT)
    key("Return")
    await_windows(base, "the note did not close", focus=window)
    app.alive("after Keep Mine")
    phase("Keep Mine")
    return window


def undo_past_reload(app, window):
    """Reload, then Ctrl+Z: the undo keeps the other version before the edit is saved."""
    base = shown()
    to_the_end(window, "the letter's window did not keep the focus after the note")
    type_text("Second edit.")
    append(LETTER, "Another restore.\n")
    question = await_focused_window(base, "the question about the second change", title=ALERT)
    other = read(LETTER)
    key("Tab", "space")  # Reload, chosen on purpose: Return would keep the edit
    await_closed(question, "the question did not close once Reload was chosen")
    await_windows(base, "Reload left a window open", focus=window)
    key("ctrl+z")
    await_file(lambda: LETTER, lambda t: "Second edit." in t, "the undone reload's text was not saved")
    kept = os.path.join(TRASH, "files", "letter-0001.md")
    await_file(lambda: kept, lambda t: t == other, "the undo did not keep the other version in the Trash first")
    await_focused_window(base, "the note of where the other version is", title=ALERT)
    key("Return")
    await_windows(base, "the note did not close", focus=window)
    app.alive("after the undo past the reload")
    phase("undo past a reload")


def keep_mine_through_link(app):
    """Keep Mine on a link to a private file: the link and the mode stay."""
    window, _ = open_from_desktop(LINKED, "the linked file's window", app)
    base = shown()
    to_the_end(window, "the linked file's window did not come forward holding the focus")
    type_text("Through the link.")
    append(PRIVATE, "Theirs.\n")
    question = await_focused_window(base, "the question about the linked file", title=ALERT)
    key("Return")  # Keep Mine
    await_file(lambda: PRIVATE, lambda t: "Through the link." in t, "Keep Mine did not write through the link")
    await_closed(question, "the question did not close once Keep Mine was chosen")
    if not os.path.islink(LINKED):
        raise Failure("Keep Mine replaced the link with a file")
    if os.stat(PRIVATE).st_mode & 0o777 != 0o600:
        raise Failure("Keep Mine changed the private file's mode to %o" % (os.stat(PRIVATE).st_mode & 0o777))
    kept = os.path.join(TRASH, "files", "linked.md")
    if "Theirs." not in read(kept) or os.stat(kept).st_mode & 0o777 != 0o600:
        raise Failure("the other version was not kept privately in the Trash: %r" % read(kept))
    await_focused_window(base, "Keep Mine's note", title=ALERT)
    key("Return")
    await_windows(base, "the note did not close", focus=window)
    app.alive("after Keep Mine through a link")
    phase("Keep Mine through a link")


def folder_renamed(app):
    """A file opened alone follows a rename of its folder; no folder is made again."""
    window, _ = open_from_desktop(ALONE, "the lone file's window", app)
    base = shown()
    to_the_end(window, "the lone file's window did not come forward holding the focus")
    type_text("Moved with its folder.")
    os.rename(ALONE_FOLDER, ALONE_RENAMED)
    await_file(lambda: os.path.join(ALONE_RENAMED, "alone.md"), lambda t: "Moved with its folder." in t,
               "the edit was not saved in the renamed folder")
    # The user's Save goes to the renamed folder too.
    to_the_end(window, "the lone file's window did not keep the focus")
    type_text("Saved by hand.")
    key("ctrl+s")
    await_file(lambda: os.path.join(ALONE_RENAMED, "alone.md"), lambda t: "Saved by hand." in t,
               "Save did not write into the renamed folder")
    if os.path.exists(ALONE_FOLDER):
        raise Failure("the renamed folder was made again: %s" % os.listdir(ALONE_FOLDER))
    if shown() != base:
        raise Failure("the folder's rename showed an alert: %s" % describe(shown() - base))
    app.alive("after the folder's rename")
    phase("folder renamed")


def outside_rename(app):
    """mv while the file is edited: the tab follows and saves under the new name."""
    window, _ = open_from_desktop(IDEAS, "the ideas window", app)
    base = shown()
    to_the_end(window, "the ideas window did not come forward holding the focus")
    type_text("More ideas.")
    os.rename(IDEAS, IDEAS_RENAMED)
    wait_until(lambda: window_name(window) == "ideas-renamed", "the window did not follow the renamed file: %r"
               % window_name(window), 10)
    await_file(lambda: IDEAS_RENAMED, lambda t: "More ideas." in t, "the edit was not saved under the new name")
    time.sleep(3.0)
    if os.path.exists(IDEAS):
        raise Failure("the edit was written under the old name too: %r" % read(IDEAS))
    if shown() != base:
        raise Failure("a rename showed an alert: %s" % describe(shown() - base))
    app.alive("after the rename")
    phase("rename outside")


def empty_trash(app, library):
    """Empty Trash with the document's tab open: the tab closes and no unlisted file stays."""
    x, y, w, h = settled_geometry(library)
    xdo("windowactivate", "--sync", library)
    click(x + w - 200, y + h - 120)
    await_focus(library, "the click did not give the library window the focus")
    key("ctrl+n")
    # The new document's tab shows, and its editor takes the keys from the end of its text.
    await_title(library, "^Untitled$", "Ctrl+N did not show a new document")
    key("ctrl+End")
    type_text("Doomed")
    key("Return", "Return")
    type_text("Words that go with it.")
    doomed = wait_until(lambda: library_document("Doomed"), "the new document was not saved", 15)
    uuid = int(os.path.basename(doomed)[:-3])
    # The document goes to the library's Trash while its tab stays open.
    with sqlite3.connect(os.path.join(LIBRARY, "mainlib.db")) as db:
        db.execute("UPDATE article SET state = 0 WHERE uuid = ?", (uuid,))
    base = shown()
    # The tree's Trash row (found by typing its name) and its menu (the Menu key).
    click(x + 60, y + h - 60)
    type_text("Trash")
    key("Menu")
    await_new_window(base, "the Trash row's menu", 10)
    key("Down")
    key("Return")
    await_focused_window(base, "Empty Trash's question", title=ALERT)
    key("Return")
    wait_until(lambda: not os.path.exists(doomed), "Empty Trash did not delete the open document", 15)
    await_windows(base, "Empty Trash left a window open")
    if library_document("Doomed"):
        raise Failure("the deleted document's file is back in docs/")
    time.sleep(3.0)
    files, listed = library_files()
    if files - listed:
        raise Failure("docs/ holds files the library does not list: %s" % sorted(files - listed))
    if uuid in listed or os.path.exists(doomed):
        raise Failure("the deleted document is still in the library")
    # In the desktop's Trash the file is named after the document's title.
    if "Doomed" not in read(os.path.join(TRASH, "files", "Doomed.md")):
        raise Failure("the deleted document's text is not in the desktop's Trash under its title: %s"
                      % sorted(os.listdir(os.path.join(TRASH, "files"))))
    if window_name(library) == "Doomed":
        raise Failure("the deleted document's tab is still shown")
    app.alive("after Empty Trash")
    phase("Empty Trash")


def main():
    isolate()
    os.makedirs(REPO)
    write(LETTER, LETTER_TEXT)
    write(IDEAS, "# Ideas\n\n")
    os.makedirs(os.path.dirname(PRIVATE))
    write(PRIVATE, "# Private\n")
    os.chmod(PRIVATE, 0o600)
    os.symlink(PRIVATE, LINKED)
    os.makedirs(ALONE_FOLDER)
    write(ALONE, "# Alone\n")
    make_library()
    added = subprocess.run([VORN_DEV, "ext", "folders", "add", REPO], capture_output=True, text=True,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if added.returncode != 0:
        raise Failure("the external folder was not added: " + added.stdout + added.stderr)

    app = Program("session")
    try:
        library = find_window("Welcome to Vorn!")
        settle_windows(quiet=1.0)
        letter = outside_change(app, shown())
        undo_past_reload(app, letter)
        keep_mine_through_link(app)
        folder_renamed(app)
        outside_rename(app)
        empty_trash(app, library)
    finally:
        app.kill()
    if glob.glob(os.path.join(WORK, "core*")):
        raise Failure("the program left a core file")


if __name__ == "__main__":
    run_session(main)
