#!/usr/bin/env python3
"""Changing the library in the running program, and starting on a library whose newest document
can't be opened.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm); keys and the
pointer go through XTest (xdotool). Checked from the outside: the window titles, the library
folders' files and databases, and the window state saved at quit.

- Two libraries: A (the stored one, newest document "Only in A") and B in another folder (newest
  document "Only in B"). The quick note first (`vorn --quick-note`): words typed into it without
  a click, Escape closes it. With the library window on A: Preferences (Ctrl+,), the "Library &
  Backup" pane, Change Location, "Open Another Library..."; the question to close the library
  window is answered OK and the folder panel follows at once. Escape in the panel gives the
  change up: the library window comes back, and Escape then closes Preferences with the program
  running on. Again, B's folder typed into the panel: the library window comes back on B. The
  quick note opens again, the pointer moves over it and more words are typed: the program runs
  on and the note's file holds every word. A new document (Ctrl+N and typing) is written into
  B's docs folder and database, not A's. The same way back to A: the window is on A again and an
  edit lands in A.
- "Move to Other Location..." the same way into an empty folder: the window is on the moved
  library, the old folder holds no library any more and no docs folder is made there again, and
  an edit lands in the moved library.
- A library whose highest-numbered document file is a link out of the library: the program starts
  with its library window holding the focus, on the newest document that opens; a second start
  hands over and the window is still there; the window state saved at quit has no tab for the
  document that did not open, and nothing was written through the link.

Usage: with-xvfb.sh --wm library_switch_session.py VORN VORN_DEV WORK_DIR
"""
import glob
import os
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vornx11 import *  # noqa: E402,F401,F403
import vornx11  # noqa: E402

VORN, VORN_DEV, WORK = sys.argv[1:4]
configure(VORN, VORN_DEV, WORK)
HOME = vornx11.paths.home
LIBRARY_A = vornx11.paths.library
LIBRARY_B = os.path.join(HOME, "other", "Library B")
MOVED = os.path.join(HOME, "moved", "Library A")
OUTSIDE = os.path.join(HOME, "elsewhere", "outside.md")
ALERT = "^Vorn$"  # the title of the program's alerts and questions
PANEL = "^Find Directory$"  # the folder panel's title
PREFERENCES = "^Preferences$"
DESKTOP = set()  # the windows shown before the program starts
LIBRARY_PANE = 3  # "Library & Backup", the fourth item of the Preferences toolbar
OPEN_ANOTHER, MOVE = 1, 2  # Down presses to the items of the Change Location menu (Down skips its separator)


def offscreen():
    """The environment for the developer commands: the session's home, no screen."""
    return dict(os.environ, QT_QPA_PLATFORM="offscreen")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def make_library_at(folder, newest_title):
    """A library made as the first run makes it (which stores it as the program's library), with a
    newest document titled `newest_title`; the document's file."""
    vornx11.paths.library = folder
    make_library()
    added = subprocess.run([VORN_DEV, "lib", "add-article", folder], capture_output=True, text=True, env=offscreen())
    if added.returncode != 0:
        raise Failure("no document added to %s: %s" % (folder, added.stdout + added.stderr))
    path = os.path.join(folder, "docs", added.stdout.strip() + ".md")
    write(path, "# %s\n\nThe first words.\n" % newest_title)
    return path


def listed(library):
    """The document ids the library's database lists."""
    with sqlite3.connect("file:%s?mode=ro" % os.path.join(library, "mainlib.db"), uri=True, timeout=10) as db:
        return {row[0] for row in db.execute("SELECT uuid FROM article")}


def toolbar_items(window):
    """The middle of each item of the Preferences toolbar, read from the screen: its labels (and
    icons) are the runs of dark columns under the title bar, a few pixels apart at most."""
    x, y, w, _ = settled_geometry(window)
    top = y + 22  # below the window manager's title bar
    columns = dark_columns(x, top, w, 56)
    runs = []
    for c, dark in enumerate(columns):
        if not dark or c < 4 or c >= w - 4:  # the frame's sides
            continue
        if runs and c - runs[-1][1] <= 10:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    return [(x + (a + b) // 2, top + 28) for a, b in runs]


def open_library_pane(library):
    """Ctrl+, from the library window, then a click on "Library & Backup"; the Preferences window."""
    before = shown()
    await_focus(library, "the library window does not hold the focus before Ctrl+,")
    key("ctrl+comma")
    preferences = await_focused_window(before, "Ctrl+,: Preferences", title=PREFERENCES, timeout=20)
    items = toolbar_items(min(preferences))
    if len(items) != 5:
        raise Failure("the Preferences toolbar shows %d items, not 5: %s" % (len(items), items))
    click(*items[LIBRARY_PANE])
    await_focus(preferences, "the click on Library & Backup took the focus from Preferences")
    # No control holds the keys on a pane just shown: Tab gives them to its first, Change Location.
    key("Tab")
    return preferences


def choose_change_location(preferences, item, what):
    """Change Location (its button holds the keys) ▸ `item`; the windows shown before."""
    await_focus(preferences, "Preferences does not hold the focus (%s)" % what)
    before = shown()
    key("space")
    menu = await_new_window(before, "Change Location's menu (%s)" % what)
    for _ in range(item):
        key("Down")
    key("Return")
    await_closed(menu, "Change Location's menu did not close")
    return before


def close_library_windows_for(app, preferences, item, what):
    """Change Location ▸ `item` and the question to close the library window answered OK: the
    window closes and the folder panel follows at once; the panel."""
    before = choose_change_location(preferences, item, what)
    libraries = before - preferences - DESKTOP
    await_focused_window(before, "the question to close the library window (%s)" % what, title=ALERT)
    key("Return")
    panel = await_focused_window(before, "the folder panel right after the question (%s)" % what, title=PANEL,
                                 timeout=20)
    await_closed(libraries, "OK did not close the library window (%s)" % what)
    app.alive("once the library window closed (%s)" % what)
    return panel


def change_location(app, preferences, item, folder, what):
    """Change Location ▸ `item` in one pass: OK to the question, `folder` typed into the panel."""
    panel = close_library_windows_for(app, preferences, item, what)
    key("ctrl+a")
    type_text(folder)
    key("Return")
    await_closed(panel, "the folder panel did not close on Return (%s)" % what, timeout=30)
    app.alive("after " + what)


def give_up_change(app, preferences, title):
    """Open Another Library given up in its folder panel: the library window (titled `title`)
    comes back; Escape then closes Preferences and the program runs on. Ctrl+, shows Preferences
    again as it was left (Change Location holds the keys). The library window and Preferences."""
    panel = close_library_windows_for(app, preferences, OPEN_ANOTHER, "a change given up")
    before = shown() - panel
    key("Escape")
    await_closed(panel, "Escape did not close the folder panel")
    library = await_library_window(title, "the library window back after the change was given up", before=before)
    app.alive("after the change was given up")
    # Preferences in front again (Ctrl+, from the library window), then closed with Escape.
    key("ctrl+comma")
    await_focus(preferences, "Ctrl+, did not bring Preferences back")
    key("Escape")
    await_closed(preferences, "Escape did not close Preferences")
    await_focus(library, "the library window does not hold the focus once Preferences closed")
    app.alive("once Preferences closed")
    before = shown()
    key("ctrl+comma")
    preferences = await_focused_window(before, "Ctrl+, once Preferences closed", title=PREFERENCES, timeout=20)
    return library, preferences


def quick_note_file():
    """The quick note's file in the program's data folder."""
    out = subprocess.run([VORN_DEV, "paths"], capture_output=True, text=True, env=offscreen()).stdout
    folder = dict(line.split("=", 1) for line in out.splitlines() if "=" in line).get("libraryQuickNoteLibraryURL")
    if not folder:
        raise Failure("no quick-note library: " + out)
    notes = [p for p in glob.glob(os.path.join(folder, "docs", "*.md")) if os.path.basename(p)[:-3].isdigit()
             and int(os.path.basename(p)[:-3]) > 9999999]
    return notes[0] if len(notes) == 1 else None


def open_quick_note(app, library, what):
    """`vorn --quick-note` with the pointer over the library window: the note shows at the pointer
    and holds the keys; its window."""
    x, y, w, h = settled_geometry(library)
    move_pointer(x + 40, y + 60)
    before = shown()
    handed = subprocess.run([VORN, "--quick-note"], cwd=WORK, timeout=30, capture_output=True, text=True)
    if handed.returncode != 0:
        raise Failure("vorn --quick-note ended with status %d: %s" % (handed.returncode, handed.stdout + handed.stderr))
    note = await_focused_window(before, "the quick note (%s)" % what)
    app.alive("with the quick note open (%s)" % what)
    return note


def write_in_quick_note(app, library, words, what):
    """The quick note opened, the pointer moved over it, `words` typed at its end without a click,
    Escape: the note closes and its file holds `words`."""
    note = open_quick_note(app, library, what)
    x, y, w, h = settled_geometry(min(note))
    for dx, dy in ((w // 2, h // 2), (w // 3, h // 4), (w - 30, h - 60)):
        move_pointer(x + dx, y + dy)
    app.alive("with the pointer over the quick note (%s)" % what)
    key("ctrl+End")
    type_text(words)
    key("Escape")
    await_closed(note, "Escape did not close the quick note (%s)" % what)
    app.alive("once the quick note closed (%s)" % what)
    await_file(quick_note_file, lambda t: words in t, "the quick note's file lacks %r (%s)" % (words, what))


def await_library_window(title, what, before=frozenset(), timeout=60):
    """The library window, shown anew (not one of `before`) holding the focus, titled `title`."""
    return min(await_focused_window(set(before), what, title="^%s$" % title, timeout=timeout))


def type_into(window, text, what, click_first=True):
    """`text` typed at the end of the document the window shows, after a click into its editor
    (the keys may be in the list)."""
    await_focus(window, "the library window does not hold the focus before " + what)
    if click_first:
        x, y, w, h = settled_geometry(window)
        click(x + w - 200, y + h - 120)
        await_focus(window, "the click into the editor took the focus from the library window")
    key("ctrl+End")
    type_text(text)


def new_document(window, title, what):
    """Ctrl+N in the library window, the title and a line typed."""
    await_focus(window, "the library window does not hold the focus before Ctrl+N")
    key("ctrl+n")
    await_title(window, "^Untitled$", "Ctrl+N did not show a new document (%s)" % what)
    type_into(window, title, what, click_first=False)  # the new document's editor holds the keys
    key("Return", "Return")
    type_text("Words of %s." % title)


def await_document(library, title, words, what):
    """The file of `library` whose heading is `title`, once it holds `words` and the library's
    database lists it."""
    def found():
        path = library_document(title, library)
        return path if path and words in read(path) else None
    path = wait_until(found, "%s: no document \"%s\" holding %r in %s" % (what, title, words, library), 20)
    uuid = int(os.path.basename(path)[:-3])
    wait_until(lambda: uuid in listed(library), "%s: the database of %s does not list %s" % (what, library, path), 20)
    return path


def switch_libraries():
    global DESKTOP
    DESKTOP = shown()
    make_library_at(LIBRARY_B, "Only in B")
    only_a = make_library_at(LIBRARY_A, "Only in A")  # made last: the stored library
    os.makedirs(MOVED)
    app = Program("switch")
    try:
        library = await_library_window("Only in A", "the library window on A")
        write_in_quick_note(app, library, "Noted before the switch.", "before the switch")
        preferences = open_library_pane(library)

        # ---- A change given up ----
        library, preferences = give_up_change(app, preferences, "Only in A")
        phase("a change given up")

        # ---- To B ----
        change_location(app, preferences, OPEN_ANOTHER, LIBRARY_B, "Open Another Library (B)")
        library = await_library_window("Only in B", "the library window on B", before=DESKTOP)
        write_in_quick_note(app, library, " Noted after the switch.", "after the switch")
        if "Noted before the switch. Noted after the switch." not in read(quick_note_file()):
            raise Failure("the quick note lost words over the switch: %r" % read(quick_note_file()))
        phase("the quick note kept its words")
        new_document(library, "Written in B", "in B")
        await_document(LIBRARY_B, "Written in B", "Words of Written in B.", "Ctrl+N on B")
        if library_document("Written in B", LIBRARY_A):
            raise Failure("the new document of B was written into A")
        phase("switched to B")

        # ---- Back to A ----
        await_focus(library, "the library window does not hold the focus before Ctrl+,")
        before = shown()
        key("ctrl+comma")
        await_focus(preferences, "Ctrl+, did not bring Preferences back")
        change_location(app, preferences, OPEN_ANOTHER, LIBRARY_A, "Open Another Library (A)")
        library = await_library_window("Only in A", "the library window on A again", before=before)
        type_into(library, " Back in A.", "the edit in A")
        await_file(lambda: only_a, lambda t: "Back in A." in t, "the edit in A was not saved into A")
        if any("Back in A." in read(p) for p in glob.glob(os.path.join(LIBRARY_B, "docs", "*.md"))):
            raise Failure("the edit in A was written into B")
        phase("switched back to A")

        # ---- Move A elsewhere ----
        await_focus(library, "the library window does not hold the focus before Ctrl+,")
        before = shown()
        key("ctrl+comma")
        await_focus(preferences, "Ctrl+, did not bring Preferences back")
        change_location(app, preferences, MOVE, MOVED, "Move to Other Location")
        library = await_library_window("Only in A", "the library window on the moved library", before=before)
        moved_a = os.path.join(MOVED, "docs", os.path.basename(only_a))
        if "Back in A." not in read(moved_a):
            raise Failure("the moved library lacks the edit: %r" % read(moved_a))
        type_into(library, " After the move.", "the edit after the move")
        await_file(lambda: moved_a, lambda t: "After the move." in t, "the edit after the move was not saved")
        for leftover in ("docs", "mainlib.db"):
            if os.path.exists(os.path.join(LIBRARY_A, leftover)):
                raise Failure("the library's old folder still holds %s: %s"
                              % (leftover, os.listdir(os.path.join(LIBRARY_A, leftover))
                                 if os.path.isdir(os.path.join(LIBRARY_A, leftover)) else leftover))
        phase("moved A")

        await_focus(library, "the library window does not hold the focus before Ctrl+Q")
        key("ctrl+q")
        app.await_exit("after Ctrl+Q")
    finally:
        app.kill()
    if os.path.exists(os.path.join(LIBRARY_A, "docs")):
        raise Failure("a docs folder was made again in the library's old folder")


def broken_newest_document():
    isolate()
    global DESKTOP
    DESKTOP = shown()
    newest = make_library_at(LIBRARY_A, "Newest")
    write(OUTSIDE, "# Outside\n\nNot the library's.\n")
    os.remove(newest)
    os.symlink(OUTSIDE, newest)
    numbers = [int(os.path.basename(p)[:-3]) for p in glob.glob(os.path.join(LIBRARY_A, "docs", "*.md"))]
    if max(numbers) != int(os.path.basename(newest)[:-3]) or len(numbers) < 2:
        raise Failure("the link is not the newest of several documents: %s" % sorted(numbers))

    app = Program("broken")
    try:
        library = await_library_window("Welcome to Vorn!", "the library window beside a link out of the library")
        app.alive("with the library window shown")
        # A second start hands over to the running program, whose window stays.
        handed = subprocess.run([VORN], cwd=WORK, timeout=30, capture_output=True, text=True)
        if handed.returncode != 0:
            raise Failure("the second start ended with status %d: %s" % (handed.returncode, handed.stdout + handed.stderr))
        if library not in shown():
            raise Failure("after the second start the library window is gone: %s" % describe())
        await_focus(library, "after the second start the library window does not hold the focus")
        await_title(library, "^Welcome to Vorn!$", "after the second start the window shows another document")
        app.alive("after the second start")
        phase("started beside a link out of the library")
        key("ctrl+q")
        app.await_exit("after Ctrl+Q")
    finally:
        app.kill()
    state = subprocess.run([VORN_DEV, "app", "state"], capture_output=True, text=True, env=offscreen(), cwd=WORK)
    if os.path.basename(newest)[:-3] in state.stdout or '"openedTabs"' not in state.stdout:
        raise Failure("the saved window state has a tab for the document that did not open, or none at all: %s"
                      % state.stdout)
    if not os.path.islink(newest) or read(OUTSIDE) != "# Outside\n\nNot the library's.\n":
        raise Failure("the link out of the library was written or replaced: %r" % read(OUTSIDE))


def main():
    isolate()
    switch_libraries()
    broken_newest_document()
    if glob.glob(os.path.join(WORK, "core*")):
        raise Failure("the program left a core file")


if __name__ == "__main__":
    run_session(main)
