#!/usr/bin/env python3
"""Parts of the windows a new user reaches with the keys and the pointer, in the real program.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm); keys and the
pointer go through XTest (xdotool). A library holds a document with a Markdown table and a category
"Shelf" with three documents; an external folder "repo" is watched.

- The table builder: the caret in the table, Ctrl+Alt+T opens the builder on it; a cell typed into
  and a column added by keys, Ctrl+Return writes the new table into the document. Opened again from
  the Actions menu (Alt and the letters), a cell changed and the builder's "OK" clicked: the table
  is written again. Ctrl+S, and the file on disk holds the last table, the text around it kept.
  Opened on a second table, right under a line of text, with a code block right after it and
  escapes, an entity and a cell past the last column in its rows, and left with Ctrl+Return as it
  was: the text view has the keys back, and what is typed then is the only change saved.
- The inline math box: the caret moved by keys into three formulas in turn; the box under each
  shows the formula, not an empty bar.
- Reordering by dragging: "Shelf" lists its documents newest first; a row dragged with the pointer
  asks whether to switch to the custom order ("OK"), and the list then keeps its order; a row dragged
  again moves, the list shows the new order and the library's database holds it in the `sort`
  values.
- Naming in the folders' sidebar: the sidebar's menu on "repo", New Document and New Folder ask
  for a name in an alert; the name typed is the name of the file and of the folder made on disk.

Usage: with-xvfb.sh --wm window_parts_session.py VORN VORN_DEV WORK_DIR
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
ALERT = "^Vorn$"  # the title of the program's alerts and questions
FORMULAS = ["$\\sqrt{x}$", "$\\frac{1}{2} + \\frac{p}{q}$", "$a + b + c + d + e + f + g$"]
# After the first table: three formulas, each of its own size, then a table under a line of text
# with what its cells hold as written and a code block right after it.
TAIL = ("\n" + "\n\n".join(FORMULAS) + "\n\n"
        "Stock as counted:\n| Item | Note |\n|:--|--:|\n| `a \\| b` | \\*not em\\* &amp; more | extra |\n"
        "```\ncode\n```\n")
PRICES = "# Prices\n\nBefore the table.\n\n| Fruit | Price |\n| --- | --- |\n| Apple | 3 |\n\nAfter the table.\n" + TAIL
SHELF = ["Alpha", "Beta", "Gamma"]  # added in this order: the list shows the newest first


def dev(*args):
    done = subprocess.run([VORN_DEV, *args], capture_output=True, text=True,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if done.returncode != 0:
        raise Failure("vorn-dev %s: %s" % (" ".join(args), done.stdout + done.stderr))
    return done.stdout.strip()


def query(sql, *args):
    with sqlite3.connect("file:%s?mode=ro" % os.path.join(LIBRARY, "mainlib.db"), uri=True, timeout=10) as db:
        return list(db.execute(sql, args))


def expect(predicate, failure, timeout=10):
    """Waits until `predicate` holds; fails with the text `failure()` gives then."""
    try:
        wait_until(predicate, "", timeout)
    except Failure:
        raise Failure(failure())


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def make_documents():
    """The library's documents (the table's document added last, so the window opens on it) and
    the watched folder; the path of the table's document and the id of "Shelf"."""
    shelf = dev("lib", "add-cat", LIBRARY, "Shelf")
    now = int(time.time())
    for age, title in zip((3, 2, 1), SHELF):
        uuid = dev("lib", "add-article", LIBRARY, "--cat", shelf)
        write(os.path.join(LIBRARY, "docs", uuid + ".md"), "# %s\n\nText of %s.\n" % (title, title))
        with sqlite3.connect(os.path.join(LIBRARY, "mainlib.db")) as db:
            db.execute("UPDATE article SET dateAdd = ?, dateArt = ? WHERE uuid = ?",
                       (now - age * 86400, now - age * 86400, int(uuid)))
    prices = os.path.join(LIBRARY, "docs", dev("lib", "add-article", LIBRARY) + ".md")
    write(prices, PRICES)
    os.makedirs(REPO)
    write(os.path.join(REPO, "letter.md"), "# Letter\n")
    dev("ext", "folders", "add", REPO)
    return prices, int(shelf)


# ---- The table builder ----

def is_dark(pixel):
    return max(pixel) < 70


def builder_box(window):
    """The builder's dark box in the window's editor (the right half): (x, y, w, h), or None."""
    x, y, w, h = geometry(window)
    left, top = x + w // 2, y + 60
    image = screen_image(left, top, w // 2, h - 60)
    if image is None:
        return None
    rows = [sum(1 for px in range(left, left + w // 2, 4) if is_dark(image.rgb(px, py)))
            for py in range(top, top + h - 60, 2)]
    wide = [i for i, count in enumerate(rows) if count * 4 > w // 4]
    if len(wide) < 20:
        return None
    first, last = top + 2 * wide[0], top + 2 * wide[-1]
    middle = (first + last) // 2
    columns = [px for px in range(left, left + w // 2) if is_dark(image.rgb(px, middle))]
    return columns[0], first, columns[-1] - columns[0] + 1, last - first + 1


def settled_image(x, y, w, h, what, timeout=20):
    """The pixels of the rectangle once they stay the same (drawing has ended)."""
    last = None
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        image = screen_image(x, y, w, h)
        if last is not None and image.data == last.data:
            return image
        last = image
        time.sleep(0.2)
    raise Failure(what + " kept changing on the screen")


def await_builder(window, what):
    """The builder shown in `window`, which holds the focus, and drawn to the end: its box."""
    await_focus(window, what + ": the window lost the focus")
    wait_until(lambda: builder_box(window), what + " did not show", 60)
    settled_image(*geometry(window), what)
    return builder_box(window)


def await_builder_closed(window, what):
    wait_until(lambda: builder_box(window) is None, what, 15)
    await_focus(window, what + ": the window lost the focus")


def ok_link(box):
    """Where the builder's "OK" is: the start of its last line of text (right-aligned, "OK" first)."""
    x, y, w, h = box
    image = screen_image(x, y, w, h)
    light = lambda px, py: sum(image.rgb(px, py)) > 330
    lines = [py for py in range(y + h - 1, y, -1) if any(light(px, py) for px in range(x + 10, x + w - 10))]
    if not lines:
        raise Failure("the builder shows no text")
    bottom = lines[0]
    top = bottom
    while top - 1 in lines:
        top -= 1
    start = min(px for px in range(x + 10, x + w - 10) for py in range(top, bottom + 1) if light(px, py))
    return start + 6, (top + bottom) // 2


def place_caret_in_table(window):
    """A click into the editor, then the caret to the table's first line with the keys."""
    x, y, w, h = settled_geometry(window)
    click_at(x + w - 200, y + h - 120)
    await_focus(window, "the click into the editor did not give the window the focus")
    key("ctrl+Home")
    key("Down", "Down", "Down", "Down")


def table_lines(text):
    """The lines of the first table."""
    return [line for line in text.split("After the table.")[0].splitlines() if line.startswith("|")]


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def table_builder(app, window, prices, keys):
    xdo("windowactivate", "--sync", window)
    await_focus(window, "the library window did not take the focus")
    place_caret_in_table(window)

    # By its key: a cell typed into and a column added, Ctrl+Return writes the table.
    key("ctrl+alt+t")
    await_builder(window, "Ctrl+Alt+T: the table builder")
    type_text("Ripe ")
    key("ctrl+i")
    key("ctrl+Return")
    await_builder_closed(window, "Ctrl+Return did not close the table builder")
    key("ctrl+s")
    await_file(lambda: prices, lambda t: [cells(line) for line in table_lines(t)]
               == [["Ripe Fruit", "", "Price"], ["---", "---", "---"], ["Apple", "", "3"]],
               "Ctrl+Return did not write the builder's table into the document")
    app.alive("after the table builder's Ctrl+Return")
    phase("table builder: Ctrl+Return")

    # From the Actions menu: a cell changed, and the builder's "OK" clicked.
    place_caret_in_table(window)
    base = shown()
    key("alt+" + keys["Actions"])
    menu = await_new_window(base, "Alt+%s: the Actions menu" % keys["Actions"])
    key(keys["Actions/Table"])
    await_closed(menu, "the letter of Table did not choose it in the Actions menu")
    box = await_builder(window, "Actions > Table: the table builder")
    type_text("Red ")
    click_at(*ok_link(box))
    await_builder_closed(window, "\"OK\" did not close the table builder")
    key("ctrl+s")
    await_file(lambda: prices, lambda t: [cells(line) for line in table_lines(t)]
               == [["Red Ripe Fruit", "", "Price"], ["---", "---", "---"], ["Apple", "", "3"]],
               "\"OK\" did not write the builder's table into the document")
    text = read(prices)
    if not text.startswith("# Prices\n\nBefore the table.\n\n|") or not text.endswith("|\n\nAfter the table.\n" + TAIL):
        raise Failure("the builder did not keep the text around the table: %r" % text)
    app.alive("after the table builder's OK")
    phase("table builder: OK")

    # The second table, left as it was: Ctrl+Return gives the keys back to the text and changes
    # nothing; what is typed next is the only change the save writes.
    key("ctrl+End")
    key("Up", "Up", "Up", "Up")  # the table's last row, over the code block
    key("ctrl+alt+t")
    await_builder(window, "Ctrl+Alt+T on the table under a line of text: the table builder")
    key("ctrl+Return")
    await_builder_closed(window, "Ctrl+Return did not close the table builder")
    key("ctrl+End")
    type_text("Done.")
    key("ctrl+s")
    await_file(lambda: prices, lambda t: t.endswith("Done."), "the text typed after the table builder was not saved")
    if read(prices) != text + "Done.":
        raise Failure("OK on a table left as it was changed the document: %r" % read(prices)[len(text) - len(TAIL):])
    app.alive("after the table builder on a table left as it was")
    phase("table builder: a table left as it was")


# ---- The inline math box ----

def math_box(window):
    """The math box under a formula in the window's editor (the right half): (x, y, w, h) of its
    black body, or None. Its rows are the longest run of rows whose dark pixels begin and end at
    the same places (the box's sides), at least as far apart as a short word is wide, a few of
    them dark all across (its edges, or all of it when it shows nothing)."""
    x, y, w, h = geometry(window)
    left, top = x + w // 2, y + 60
    image = screen_image(left, top, w // 2, h - 60)
    if image is None:
        return None
    spans, solid = [], []
    for py in range(top, top + h - 60):
        dark = [px for px in range(left, left + w // 2) if is_dark(image.rgb(px, py))]
        wide = dark and dark[-1] - dark[0] >= 30
        spans.append((dark[0], dark[-1]) if wide else None)
        solid.append(bool(wide) and len(dark) >= 0.9 * (dark[-1] - dark[0] + 1))
    same = lambda a, b: a and b and abs(a[0] - b[0]) <= 3 and abs(a[1] - b[1]) <= 3
    best, start = (0, 0), 0
    for i in range(1, len(spans) + 1):
        if i == len(spans) or not same(spans[i - 1], spans[i]):
            if spans[start] and i - start >= 6 and sum(solid[start:i]) >= 3:
                best = max(best, (i - start, start))
            start = i
    length, first = best
    if not length:
        return None
    sides = spans[first + length // 2]
    return sides[0], top + first, sides[1] - sides[0] + 1, length


def light_inside(box):
    """The light pixels (a typeset formula's strokes) inside the box, away from its edges."""
    x, y, w, h = box
    image = screen_image(x, y, w, h)
    return sum(1 for px in range(x + 6, x + w - 6) for py in range(y + 6, y + h - 6) if sum(image.rgb(px, py)) > 600)


def math_box_shows(app, window, previous, what, nudge=False):
    """The math box once it is drawn at another size than `previous` (the last formula's) with a
    typeset formula in it: its (w, h). With `nudge`, the caret moves on in the formula and back
    until the box shows (its page loads when the first formula is met)."""
    def shows():
        box = math_box(window)
        return box if box and (box[2], box[3]) != previous and light_inside(box) >= 10 else None

    def failure():
        box = math_box(window)
        if box is None:
            return what + ": no math box showed"
        return what + ": the math box is an empty bar (%d x %d, %d light pixels)" % (box[2], box[3], light_inside(box))
    try:
        wait_until(lambda: shows() or (nudge and key("Right", "Left")), "", 60, step=1 if nudge else 0.05)
        settled_image(*geometry(window), what)
        box = wait_until(shows, "", 5)
    except Failure:
        raise Failure(failure())
    app.alive(what)
    return box[2], box[3]


def math_boxes(app, window):
    """The caret moved by keys into each formula, past its dollar sign; the box under it shows it."""
    key("ctrl+Home")
    key(*["Down"] * 8)  # "After the table."
    size = None
    for index, formula in enumerate(FORMULAS):
        key("Down", "Down", "Home", "Right")
        size = math_box_shows(app, window, size, "the caret in formula %d (%s)" % (index + 1, formula), index == 0)
    key("Down")  # out of the formulas: the box goes
    wait_until(lambda: math_box(window) is None, "the math box stayed when the caret left the formula", 15)
    phase("inline math box")


def letters():
    """The mnemonic letter of every menu item, by its title path ("Actions/Table" -> "a")."""
    out = subprocess.run([VORN_DEV, "menus", "dump", "--focus", "editor", "--letters"], capture_output=True,
                         text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), cwd=WORK)
    found = {}
    for line in out.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 6 and fields[5] != "-":
            found[fields[4]] = fields[5]
    for path in ("Actions", "Actions/Table"):
        if path not in found:
            raise Failure("the menu item %s has no letter: %s" % (path, out.stdout[:600] + out.stderr))
    return found


# ---- Reordering by dragging ----

def changed_box(before, after):
    """The rectangle of the leftmost run of screen columns that differ between two images of the
    same rectangle: (left, top, right, bottom), or None."""
    columns = [px for px in range(before.x, before.x + before.w)
               if any(before.rgb(px, py) != after.rgb(px, py) for py in range(before.y, before.y + before.h, 2))]
    if not columns:
        return None
    left = right = columns[0]
    for px in columns[1:]:
        if px - right > 3:
            break
        right = px
    rows = [py for py in range(before.y, before.y + before.h)
            if any(before.rgb(px, py) != after.rgb(px, py) for px in range(left, right + 1, 2))]
    return left, rows[0], right, rows[-1]


def search_field(window):
    """Where the list's search field is: what changes first from the left when Ctrl+Alt+S moves the
    focus there from the editor. (left, top, right, bottom)."""
    x, y, w, h = geometry(window)
    before = settled_image(x, y, w, h, "the window with the focus in the editor")
    key("ctrl+alt+s")
    wait_until(lambda: screen_image(x, y, w, h).data != before.data, "Ctrl+Alt+S changed nothing on the screen", 10)
    after = settled_image(x, y, w, h, "the window with the focus in the search field")
    box = changed_box(before, after)
    if box is None:
        raise Failure("Ctrl+Alt+S changed nothing on the screen")
    return box


def selected_row(window, column, below):
    """The top and bottom of the list's chosen row, the longest run of one colour other than white
    at `column` from `below` (the search field's bottom) on, once drawn; None when no row is."""
    x, y, w, h = geometry(window)
    image = settled_image(column, below, 1, y + h - below, "the list")
    colours = [image.rgb(column, py) for py in range(below, y + h)]
    best, run_start = (0, 0, 0), 0
    for i in range(1, len(colours) + 1):
        if i == len(colours) or colours[i] != colours[run_start]:
            if colours[run_start] != (255, 255, 255) and i - run_start > best[0]:
                best = (i - run_start, run_start, i - 1)
            run_start = i
    return (below + best[1], below + best[2]) if best[0] >= 20 else None


def click_row(window, point, what, rows_at):
    """A click on the list at `point`, and the title of the document the window shows once the
    row is drawn chosen. `rows_at` is (column, top of the list) for `selected_row`."""
    inside = lambda row: row is not None and row[0] <= point[1] <= row[1]
    was = selected_row(window, *rows_at)
    previous = title_of(window)
    click_at(*point)
    wait_until(lambda: inside(selected_row(window, *rows_at)), "%s did not choose the row" % what, 15)
    # Another row chosen before shows another document.
    moved = was is not None and not inside(was)
    return wait_until(lambda: (lambda t: t if t in SHELF and not (moved and t == previous) else None)(
        title_of(window)), "%s: the window did not show a document of Shelf (titled %r)" % (what, title_of(window)), 15)


def shown_order(window, rows, rows_at):
    """The titles of the list's rows as it shows them, each clicked in turn (its document shows)."""
    titles = []
    for index, point in enumerate(rows):
        titles.append(click_row(window, point, "a click on row %d" % index, rows_at))
        if len(titles) > 1 and titles[-1] == titles[-2]:
            raise Failure("two rows show the same document: %s" % titles)
    return titles


def drag(start, end, steps=12):
    """Presses the button at `start`, moves the pointer to `end` in steps and lets go there."""
    before = shown()
    move_pointer(*start)
    xdo("mousedown", "1")
    for i in range(1, steps + 1):
        move_pointer(start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps)
        if i == 2:
            # Moved far enough: the drag has started once its picture follows the pointer.
            await_new_window(before, "the drag did not start")
    xdo("mouseup", "1")


def sort_values(shelf):
    rows = query("SELECT article.uuid, article.sort FROM article JOIN cat_article ON cat_article.aid = article.uuid "
                 "WHERE cat_article.rid = ?", shelf)
    return {title_by_uuid(uuid): sort for uuid, sort in rows}


def title_by_uuid(uuid):
    text = read(os.path.join(LIBRARY, "docs", "%d.md" % uuid))
    return text.splitlines()[0][2:] if text else None


def reorder_by_dragging(app, window, shelf):
    xdo("windowactivate", "--sync", window)
    await_focus(window, "the library window did not take the focus")
    left, _, right, below = search_field(window)
    # "Shelf" chosen in the tree by typing its name.
    key("Tab")
    type_text("Shelf")
    # The first row clicked, then the one below it: where the rows are.
    rows_at = (right - 4, below + 1)
    middle = (left + right) // 2
    first = click_row(window, (middle, below + 30), "a click on the list's first row", rows_at)
    top0, bottom0 = selected_row(window, *rows_at)
    second = click_row(window, (middle, bottom0 + 20), "a click under the list's first row", rows_at)
    top1, _ = selected_row(window, *rows_at)
    pitch = top1 - top0
    if pitch < 10:
        raise Failure("the list's rows were not found (%d, %d)" % (top0, top1))
    row = lambda index, part=0.5: (middle, top0 + pitch * (index + part))
    rows = [row(i) for i in range(3)]
    order = [first, second] + shown_order(window, rows[2:], rows_at)
    if order != ["Gamma", "Beta", "Alpha"]:
        raise Failure("the list does not show the newest document first: %s" % order)
    phase("list rows found")

    # Dragged while the list is ordered by date: the question about the custom order; "OK".
    base = shown()
    drag(row(0), row(2, 0.8))
    await_focused_window(base, "the question about switching to the custom order", title=ALERT)
    key("Return")
    await_windows(base, "the question did not close", focus=window)
    order_type = lambda: query("SELECT sortType FROM cat WHERE uuid = ?", shelf)
    expect(lambda: order_type() == [(2,)], lambda: "\"OK\" did not switch Shelf to the custom order: %r"
           % order_type())
    order = shown_order(window, rows, rows_at)
    if order != ["Gamma", "Beta", "Alpha"]:
        raise Failure("the switch to the custom order changed the list's order: %s" % order)
    phase("custom order chosen")

    # The first row dragged below the last: shown last, and the sort values say so.
    drag(row(0), row(2, 0.8))
    expected = ["Beta", "Alpha", "Gamma"]
    stored = lambda: [title for title, _ in sorted(sort_values(shelf).items(), key=lambda item: -item[1])]
    expect(lambda: stored() == expected, lambda: "the drag did not store the new order: %r" % sort_values(shelf))
    if sorted(sort_values(shelf).values()) != [1001, 1002, 1003]:
        raise Failure("the sort values are not the list's positions: %r" % sort_values(shelf))
    order = shown_order(window, rows, rows_at)
    if order != expected:
        raise Failure("the list shows %s after the drag, not %s" % (order, expected))
    if shown() != base:
        raise Failure("the drag left a window: %s" % describe(shown() - base))
    app.alive("after the drag")
    phase("reorder by dragging")


# ---- Naming in the folders' sidebar ----

def name_in_sidebar(app, window, item, name, what):
    """The sidebar's menu on "repo" (a click into the sidebar, the row found by typing, the Menu
    key), its item `item` (counted from 1), the alert's field typed into: `name` and Return."""
    x, y, w, h = settled_geometry(window)
    click_at(x + 60, y + h - 60)
    await_focus(window, "the click into the sidebar did not give the window the focus")
    type_text("repo")
    base = shown()
    key("Menu")
    menu = await_new_window(base, "the menu of repo in the sidebar")
    for _ in range(item):
        key("Down")
    key("Return")
    await_closed(menu, "the sidebar's menu did not close")
    alert = await_focused_window(base, "%s: the alert asking for the name" % what, title=ALERT)
    type_text(name)
    key("Return")
    await_closed(alert, "Return did not close %s's alert" % what)
    app.alive("after naming " + what)


def new_file_and_folder(app):
    before = shown()
    subprocess.run([VORN, os.path.join(REPO, "letter.md")], cwd=WORK, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = min(await_focused_window(before, "the folders' window", title="^letter$", timeout=30))
    settle_windows(quiet=1.0)
    await_focus(window, "the folders' window did not keep the focus")

    # The folder first: the new document takes the keys into its editor a moment after it shows.
    name_in_sidebar(app, window, 3, "Receipts", "New Folder")
    expect(lambda: os.path.isdir(os.path.join(REPO, "Receipts")),
           lambda: "New Folder did not make the folder named in its alert: %s" % sorted(os.listdir(REPO)))
    phase("new folder named")

    await_focus(window, "the folders' window lost the focus")
    name_in_sidebar(app, window, 2, "Shopping list", "New Document")
    expect(lambda: os.path.isfile(os.path.join(REPO, "Shopping list.md")),
           lambda: "New Document did not make the file named in its alert: %s" % sorted(os.listdir(REPO)))
    await_title(window, "^Shopping list$", "the new document was not opened")
    if sorted(os.listdir(REPO)) != ["Receipts", "Shopping list.md", "letter.md"]:
        raise Failure("the folder holds other entries than those named: %s" % sorted(os.listdir(REPO)))
    phase("new document named")


def main():
    assets = os.path.join(os.path.dirname(os.path.abspath(VORN)), "..", "share", "vorn", "PreviewAsset")
    if not os.path.isfile(os.path.join(assets, "vornjs", "jquery.min.js")):
        raise Failure("the preview libraries are not installed in %s (tools/setup.sh): the table builder "
                      "can't work without them" % os.path.normpath(assets))
    isolate()
    make_library()
    prices, shelf = make_documents()
    keys = letters()
    app = Program("parts")
    try:
        window = find_window("^Prices$")
        settle_windows(quiet=1.0)
        phase("start")
        table_builder(app, window, prices, keys)
        math_boxes(app, window)
        reorder_by_dragging(app, window, shelf)
        new_file_and_folder(app)
        key("ctrl+q")
        app.await_exit("on Ctrl+Q")
    finally:
        app.kill()
    if glob.glob(os.path.join(WORK, "core*")):
        raise Failure("the program left a core file")


if __name__ == "__main__":
    run_session(main)
