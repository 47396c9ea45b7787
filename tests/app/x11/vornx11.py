"""What the end-to-end sessions share: the X server's windows, keys and the pointer through XTest
(xdotool), the real program started and ended as the desktop does, the files it writes, and
the main menu as the program lays it out.

A session script calls `configure(VORN, VORN_DEV, WORK)` first; `isolate()` then gives the
program a home of its own under WORK and `make_library()` a new library in it.
"""
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


class Paths:
    vorn = vorn_dev = work = home = library = None


paths = Paths()


def configure(vorn, vorn_dev, work):
    """Names the programs and the work folder; the home is WORK/home, the library home/library."""
    paths.vorn, paths.vorn_dev, paths.work = vorn, vorn_dev, work
    paths.home = os.path.join(work, "home")
    paths.library = os.path.join(paths.home, "library")


def isolate():
    """A new, empty WORK with a home of its own; the programs started from here on use it."""
    shutil.rmtree(paths.work, ignore_errors=True)
    os.makedirs(paths.home)
    # The runtime folder holds the program's socket, whose path may not be longer than 107 bytes:
    # a short folder of its own under /tmp, not one inside WORK (a build folder can be deep).
    runtime = os.path.join(tempfile.gettempdir(),
                           "vorn-x11-" + hashlib.sha1(os.path.abspath(paths.work).encode()).hexdigest()[:12])
    shutil.rmtree(runtime, ignore_errors=True)
    os.makedirs(runtime, mode=0o700)
    home = paths.home
    os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                      XDG_DATA_HOME=os.path.join(home, ".local/share"),
                      XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=runtime,
                      QTWEBENGINE_DISABLE_SANDBOX="1", QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")


def make_library():
    """A new library at home/library, made as the first run makes it."""
    os.makedirs(paths.library, exist_ok=True)
    first_run = subprocess.run([paths.vorn_dev, "app", "first-run", paths.library], capture_output=True,
                               text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if first_run.returncode != 0:
        raise Failure("no library: " + first_run.stdout + first_run.stderr)


def run_session(main):
    """Runs `main`, printing "ok" or what failed with the windows shown; exits with 1 on failure."""
    try:
        main()
    except Failure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        print("windows shown: %s" % describe(), file=sys.stderr)
        # A window made but never mapped (by the program, or by a window manager that did not
        # answer) tells another story than one never made.
        named = subprocess.run(["xdotool", "search", "--name", "."], capture_output=True, text=True).stdout.split()
        visible = shown()
        hidden = [w for w in map(int, named) if w not in visible and window_name(w)]
        print("named windows not shown: %s" % ("; ".join("%d %r" % (w, window_name(w)) for w in hidden) or "none"),
              file=sys.stderr)
        sys.exit(1)
    print("ok")


class Failure(Exception):
    pass


STARTED = time.monotonic()


def phase(name):
    print("%5.1f s: %s done" % (time.monotonic() - STARTED, name), flush=True)


def wait_until(predicate, what, timeout=20.0, step=0.05):
    """Polls `predicate` until it is true; fails naming `what` after `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(what)
        time.sleep(step)


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def key(*keys):
    xdo("key", "--clearmodifiers", *keys)


def type_text(text):
    xdo("type", "--delay", "15", text)


def pointer():
    """Where the pointer is on the screen: (x, y)."""
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values.get("X", -1)), int(values.get("Y", -1))


def click(x, y):
    xdo("mousemove", "--sync", int(x), int(y), "click", "1")


def hover(x, y):
    xdo("mousemove", "--sync", int(x), int(y))


def move_pointer(x, y):
    """Moves the pointer to (x, y) and waits until it is there; at once when it is there already
    (`hover` then waits for a motion that never comes, some seconds)."""
    if pointer() != (int(x), int(y)):
        xdo("mousemove", "--sync", int(x), int(y))


def click_at(x, y):
    """A click at (x, y), the pointer moved there first as `move_pointer` does."""
    move_pointer(x, y)
    xdo("click", "1")


# ---- Windows on the screen ----

ROOT = int(re.search(r"Window id: (0x[0-9a-f]+)", subprocess.run(
    ["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout).group(1), 16)


def shown():
    """The top-level windows the server shows (viewable children of the root)."""
    out = subprocess.run(["xdotool", "search", "--maxdepth", "1", "--onlyvisible", "--name", ""],
                         capture_output=True, text=True).stdout
    return {int(line) for line in out.split() if int(line) != ROOT}


def geometry(window):
    """x, y, width, height of a window on the screen (its inside, without the frame)."""
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    values = {}
    for name, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                        ("w", "Width"), ("h", "Height")):
        match = re.search(label + r":\s+(-?\d+)", out)
        if not match:
            return None
        values[name] = int(match.group(1))
    return values["x"], values["y"], values["w"], values["h"]


def _xlib():
    """Xlib through ctypes, and one connection to the X server, made at first use."""
    import ctypes
    import ctypes.util
    global _lib, _display
    if "_lib" not in globals():
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.c_void_p
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_int)]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        _display = lib.XOpenDisplay(None)
        _lib = lib
    return _lib, _display


class ScreenImage:
    """The pixels the server shows in a rectangle of the screen, read once: `data` holds 4 bytes a
    pixel (blue, green, red, unused), `stride` bytes a row."""

    def __init__(self, x, y, w, h, data, stride):
        self.x, self.y, self.w, self.h, self.data, self.stride = x, y, w, h, data, stride

    def rgb(self, x, y):
        """The colour at (x, y) of the screen (inside the rectangle), as (red, green, blue)."""
        at = (y - self.y) * self.stride + (x - self.x) * 4
        return self.data[at + 2], self.data[at + 1], self.data[at]


def screen_image(x, y, w, h):
    """The pixels the server shows in the rectangle, as a ScreenImage (None when unreadable)."""
    import ctypes

    class Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]
    lib, display = _xlib()
    address = lib.XGetImage(display, lib.XDefaultRootWindow(display), int(x), int(y), int(w), int(h),
                            0xFFFFFFFF, 2)  # all planes, ZPixmap
    if not address:
        return None
    image = Image.from_address(address)
    stride = image.bytes_per_line
    data = ctypes.string_at(image.data, stride * int(h))
    lib.XFree(image.data)
    lib.XFree(address)
    return ScreenImage(int(x), int(y), int(w), int(h), data, stride)


def screen_checksum(x, y, w, h):
    """A checksum of the pixels the server shows in the rectangle (to see a region change)."""
    import zlib
    image = screen_image(x, y, w, h)
    return None if image is None else zlib.crc32(image.data)


def dark_columns(x, y, w, h):
    """For each column of the rectangle on the screen, whether it holds a dark pixel (of text)."""
    image = screen_image(x, y, w, h)
    if image is None:
        raise Failure("the screen could not be read")
    data, row = image.data, image.stride
    return [any(sum(data[r * row + c * 4:r * row + c * 4 + 3]) < 300 for r in range(int(h))) for c in range(int(w))]


def top_of(window):
    """The shown window that holds `window`: itself when it is a child of the root, else the frame
    the window manager put around it (xdotool's searches find the program's own window)."""
    import ctypes
    lib, display = _xlib()
    while window and window > 1:  # 0 is None, 1 PointerRoot
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.c_void_p(), ctypes.c_uint()
        if not lib.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                              ctypes.byref(children), ctypes.byref(count)):
            return None
        if children.value:
            lib.XFree(children)
        if parent.value == root.value:
            return window
        window = parent.value
    return None


def focused():
    """The shown window (a child of the root: the frame around a program's window) that holds the
    keyboard focus, or None: keys sent now go to it."""
    import ctypes
    lib, display = _xlib()
    focus, revert = ctypes.c_ulong(), ctypes.c_int()
    lib.XGetInputFocus(display, ctypes.byref(focus), ctypes.byref(revert))
    return top_of(focus.value)


def describe(windows=None):
    text = []
    for window in sorted(shown() if windows is None else windows):
        g = geometry(window)
        name = window_name(window) or client_title(window)
        text.append("%d %s %r" % (window, "%dx%d+%d+%d" % (g[2], g[3], g[0], g[1]) if g else "?", name))
    return "; ".join(text) or "none"


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True,
                          text=True).stdout.rstrip("\n")


def client_title(frame):
    """The title of the window the window manager framed as `frame` (or of `frame` itself)."""
    out = subprocess.run(["xwininfo", "-tree", "-id", str(frame)], capture_output=True, text=True).stdout
    names = re.findall(r'^\s*0x[0-9a-f]+ "(.*?)":', out, re.M)
    return names[0] if names else ""


def settle_windows(quiet=2.0, timeout=30):
    """Waits until the set of windows shown stays the same for `quiet` seconds."""
    end = time.monotonic() + timeout
    last, since = shown(), time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.1)
        now = shown()
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return now
    raise Failure("the windows shown did not settle: " + describe())


def find_window(pattern, timeout=60):
    """The shown window whose title matches `pattern` (a regular expression)."""
    def look():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                             capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None
    return wait_until(look, "no window titled /%s/ showed" % pattern, timeout)


def settled_geometry(window):
    """The window's place once the window manager stopped moving it."""
    last = None
    for _ in range(60):
        now = geometry(window)
        if now == last:
            return now
        last = now
        time.sleep(0.2)
    return last


def await_new_window(before, what, timeout=10):
    """The windows shown now that were not before; fails naming `what` when none shows.
    For menus and popovers, which take the keys from the window that opened them; a window of its
    own that keys are sent to is awaited with `await_focused_window`."""
    return wait_until(lambda: shown() - before, what + " did not show", timeout)


def title_of(window):
    return window_name(window) or client_title(window)


def await_focused_window(before, what, title=None, size=None, timeout=15):
    """The new window (not in `before`), named by its title (a regular expression) or its size
    (width, height), once it is shown and holds the keyboard focus, so that keys sent next reach
    it; as a set of one window. Fails naming `what` and the windows shown."""
    def ready():
        window = focused()
        if window is None or window in before or window not in shown():
            return None
        if title is not None and not re.search(title, title_of(window)):
            return None
        if size is not None and tuple(geometry(window)[2:]) != tuple(size):
            return None
        return {window}
    try:
        return wait_until(ready, what, timeout)
    except Failure:
        raise Failure("%s did not show holding the focus; shown: %s; the focus: %s"
                      % (what, describe(), describe({focused()} if focused() else set())))


def await_focus(window, what, timeout=15):
    """Waits until `window` (one window, or a set of one) holds the keyboard focus again."""
    window = top_of(min(window) if isinstance(window, (set, frozenset)) else window)
    try:
        wait_until(lambda: focused() == window, what, timeout)
    except Failure:
        raise Failure("%s: the focus is on %s, not on %s" % (what, describe({focused()} if focused() else set()),
                                                             describe({window})))


def await_title(window, pattern, what, timeout=15):
    """Waits until the title of `window` matches `pattern` (a regular expression)."""
    window = min(window) if isinstance(window, (set, frozenset)) else window
    try:
        wait_until(lambda: re.search(pattern, title_of(window)), what, timeout)
    except Failure:
        raise Failure("%s: the window is titled %r" % (what, title_of(window)))


def await_closed(windows, what, timeout=15):
    """Waits until none of `windows` is shown any more."""
    windows = set(windows) if isinstance(windows, (set, frozenset)) else {windows}
    try:
        wait_until(lambda: not (shown() & windows), what, timeout)
    except Failure:
        raise Failure("%s; shown: %s" % (what, describe()))


def await_windows(expected, what, timeout=15, focus=None):
    """Waits until exactly the windows `expected` are shown (and, given `focus`, that window holds
    the keyboard focus again)."""
    try:
        wait_until(lambda: shown() == expected, what, timeout)
    except Failure:
        raise Failure("%s; shown: %s; expected: %s" % (what, describe(), describe(expected)))
    if focus is not None:
        await_focus(focus, what + " (the focus did not come back)", timeout)


# ---- The program ----

class Program:
    """The real program, started as the desktop starts it, its output in WORK/<name>.log."""

    def __init__(self, name, args=()):
        self.log_path = os.path.join(paths.work, name + ".log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([paths.vorn, *args], stdout=self.log, stderr=subprocess.STDOUT,
                                        cwd=paths.work)

    def alive(self, during):
        if self.process.poll() is not None:
            raise Failure("the program ended (status %d) %s: %s" % (self.process.returncode, during, self.tail()))

    def tail(self):
        with open(self.log_path, errors="replace") as f:
            return "".join(f.readlines()[-25:])

    def state(self):
        """How the program is: its exit status and output when it ended, else where each of its
        threads is (when gdb is there), for a window that never showed."""
        if self.process.poll() is not None:
            return "the program ended (status %d): %s" % (self.process.returncode, self.tail())
        if not shutil.which("gdb"):
            return "the program still runs (no gdb to show where): " + self.tail()
        stacks = subprocess.run(["gdb", "-q", "-batch", "-p", str(self.process.pid), "-ex", "thread apply all bt 25"],
                                capture_output=True, text=True, timeout=120).stdout
        return "the program still runs; its threads:\n%s\n%s" % (stacks[-12000:], self.tail())

    def find_window(self, pattern, timeout=60):
        """The shown window titled after `pattern`; when none shows, the failure says how the
        program is."""
        try:
            return find_window(pattern, timeout)
        except Failure as failure:
            raise Failure("%s; %s" % (failure, self.state()))

    def await_exit(self, what, timeout=30):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end " + what)
        if status != 0:
            raise Failure("the program ended with status %d %s: %s" % (status, what, self.tail()))

    def terminate(self, what):
        """SIGTERM, as the desktop sends at the end of a session: nobody is there to answer."""
        self.process.terminate()
        self.await_exit(what)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# ---- Files ----

def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def library_document(title, library=None):
    """The library file whose first line is the heading `title`."""
    for path in glob.glob(os.path.join(library or paths.library, "docs", "*.md")):
        if read(path).startswith("# " + title + "\n"):
            return path
    return None


def await_file(path_of, predicate, what, timeout=10):
    """Waits until the file (`path_of()` names it) holds text that `predicate` accepts."""
    def check():
        path = path_of()
        return path and predicate(read(path))
    try:
        wait_until(check, what, timeout)
    except Failure:
        path = path_of()
        raise Failure("%s; the file %s holds: %r" % (what, path, read(path) if path else None))


# ---- Sheets ----

def choose_share_item(app, share, index, base):
    """Opens the share menu (the last button of the formatting toolbar) and chooses its item
    `index` (arrow presses skip the separators); back once the menu has gone."""
    click(*share)
    menu = await_new_window(base, "the share menu")
    for _ in range(index):
        key("Down")
    key("Return")
    wait_until(lambda: not (shown() & menu), "the share menu did not close", 10)
    app.alive("after choosing item %d of the share menu" % index)


def expect_one_window(app, base, what, watch=0.5, title=None, back_to=None):
    """`what` shows as one window beside those of `base` (titled `title` when given), and no other
    shows while it works (`watch` seconds); Escape cancels it and leaves `base` alone on the screen,
    the focus back on `back_to` when given."""
    await_new_window(base, what, 20)
    # A sheet renders and works meanwhile; any window it leaves shows up here.
    for _ in range(int(watch * 10)):
        now = shown() - base
        if len(now) > 1:
            raise Failure("%s showed more than its own window: %s" % (what, describe(now)))
        time.sleep(0.1)
    app.alive("while %s was open" % what)
    # Its one window (checked above) takes the Escape once it holds the focus.
    await_focused_window(base, what, title=title)
    key("Escape")
    await_windows(base, "after %s was cancelled, other windows stay shown" % what, focus=back_to)
    app.alive("after %s was cancelled" % what)


def type_in_new_untitled(text, what):
    """Ctrl+Shift+N and `text` typed at once, as a person does: no click into the new window; the
    new window."""
    before = shown()
    key("ctrl+shift+n")
    window = min(await_focused_window(before, what, title="^Untitled"))
    type_text(text)
    return window


def quit_saving_untitled(app, base, saved_path):
    """Ctrl+Q; the program asks about the untitled document (Save..., Don't Save, Cancel): Save...
    (the default button) and a file name in the save panel; then it ends."""
    key("ctrl+q")
    asked = wait_until(lambda: "ended" if app.process.poll() is not None else shown() - base,
                       "Ctrl+Q neither asked about the untitled document nor quit", 30)
    if asked == "ended":
        raise Failure("quitting let the untitled document's text go without asking (status %d)"
                      % app.process.returncode)
    asked = await_focused_window(base, "the question about the untitled document", title="^Vorn$")
    key("Return")
    panel = wait_until(lambda: "ended" if app.process.poll() is not None else shown() - base - asked,
                       "Save... showed no save panel", 20)
    if panel == "ended":
        raise Failure("Save... ended the program without a save panel (status %d)" % app.process.returncode)
    await_focused_window(base | asked, "the save panel")
    key("ctrl+a")
    type_text(saved_path)
    key("Return")
    app.await_exit("once the untitled document was saved")


# ---- Menus ----

sizes = {}  # The size of each menu of the bar's window, as the menu dump has it.


def menu_layout():
    """The main menu as the program lays it out on this display: a list of top menus, each
    (title, [items]); an item is (title, rect, submenu items or None); a rect is (x, y, w, h) in
    its menu's window."""
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    out = subprocess.run([paths.vorn_dev, "menus", "dump", "--focus", "editor", "--geometry"],
                         capture_output=True, text=True, env=env, cwd=paths.work)
    if out.returncode != 0:
        raise Failure("the menu layout could not be read: " + out.stderr)
    tops = []
    holders = {}
    for line in out.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) != 6:
            continue
        tag, path, where = fields[0], fields[4], fields[5]
        if ";" not in where and where.count(",") == 1:
            tops.append((path, []))
            sizes[path] = tuple(int(v) for v in where.split(","))
            holders = {path: tops[-1][1]}
            continue
        if tag == "sep":
            continue
        parent = max((p for p in holders if path.startswith(p + "/")), key=len, default=None)
        if parent is None:
            continue
        rect_text = where.split(";")[0]
        rect = tuple(int(v) for v in rect_text.split(","))
        title = path[len(parent) + 1:]
        submenu = [] if ";" in where else None
        holders[parent].append((title, rect, submenu))
        if submenu is not None:
            holders[path] = submenu
    if not tops:
        raise Failure("the menu layout is empty: " + out.stdout[:400])
    return tops


def menu_places(layout, base, origin):
    """Where each menu of the bar opens (under its title): the first is clicked open, Right goes
    to the next."""
    click(origin[0] + 12, origin[1] + 10)
    places = []
    previous = set()
    for title, _ in layout:
        if places:
            key("Right")
        popup = wait_until(lambda: shown() - base - previous, "the menu %s did not open" % title, 10)
        previous = popup
        places.append(geometry(min(popup)))
    key("Escape")
    await_windows(base, "the menus did not close")
    return {title: place for (title, _), place in zip(layout, places)}


def hover_every_menu(app, layout, places, base):
    """Opens each menu of the bar with a click and moves the pointer over each of its items,
    resting on each submenu until it opens and then moving over its items."""

    opened_submenus = []
    for title, items in layout:
        place = places[title]
        click(place[0] + 10, place[1] - 10)
        menu = await_new_window(base, "the menu " + title)
        mx, my = place[0], place[1]
        if sizes.get(title) and tuple(geometry(min(menu))[2:]) != sizes[title]:
            raise Failure("the menu %s is %s, not laid out as the menu dump says (%s)"
                          % (title, geometry(min(menu))[2:], sizes[title]))
        opened = set()
        for item_title, (x, y, w, h), submenu in items:
            hover(mx + x + min(40, w // 2), my + y + h // 2)
            app.alive("while the pointer was on %s/%s" % (title, item_title))
            if submenu is None:
                time.sleep(0.02)
                continue
            # The submenu left before may close a little later than the pointer leaves it.
            stale = opened
            try:
                opened = wait_until(lambda: shown() - base - menu - stale, "", 2)
            except Failure:
                opened = set()
                if submenu:
                    raise Failure("resting on %s/%s did not open its submenu" % (title, item_title))
                continue  # An empty submenu shows nothing.
            app.alive("once %s/%s opened" % (title, item_title))
            opened_submenus.append("%s/%s" % (title, item_title))
            sx, sy, _, sh = geometry(min(opened))
            for sub_title, (x2, y2, w2, h2), _ in submenu:
                if y2 + h2 // 2 >= sh:
                    break
                hover(sx + x2 + min(40, w2 // 2), sy + y2 + h2 // 2)
                time.sleep(0.02)
                app.alive("while the pointer was on %s/%s/%s" % (title, item_title, sub_title))
        # Escape closes one menu a time.
        for _ in range(4):
            if shown() == base:
                break
            key("Escape")
            time.sleep(0.15)
        await_windows(base, "the menu %s did not close" % title)
    print("submenus opened: " + ", ".join(opened_submenus), flush=True)


def choose_menu_item(app, layout, places, path, base):
    """Clicks the menu item at `path` ("View/Document Setting"), opening its menu first."""
    top, rest = path.split("/", 1)
    items = dict((t, (rect, sub)) for t, rect, sub in dict(layout)[top])
    place = places[top]
    click(place[0] + 10, place[1] - 10)
    menu = await_new_window(base, "the menu " + top)
    (x, y, w, h), _ = items[rest]
    click(place[0] + x + min(40, w // 2), place[1] + y + h // 2)
    wait_until(lambda: not (shown() & menu), "the menu %s did not close" % top, 10)
    app.alive("after choosing " + path)


def drafts():
    """The text the program kept because it ended without asking: name -> text."""
    found = {}
    for folder, _, files in os.walk(paths.home):
        if os.path.basename(folder) == "unsavedDrafts":
            found.update({name: read(os.path.join(folder, name)) for name in files if name.endswith(".md")})
    return found
