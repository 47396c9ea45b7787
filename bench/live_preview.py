#!/usr/bin/env python3
"""Live preview as a writer sees it: the real program on a private X server (Xvfb, software GL as on
a machine without a GPU), a window of 1600 x 975 with the preview beside the editor, a generated
document of 100 KB and one of 1 MB, keys and wheel steps sent through XTest (as xdotool does).

Phases, per program and document:
  delay   one key typed 20 times in the first paragraph; the time from the key until the preview's
          pixels change (the screen polled). Median and 90th percentile.
  typing  200 characters typed there at a steady 10 a second; CPU seconds of all the program's
          processes (the web engine's included), of its main process, and of the X server.
  wheel   150 wheel steps over the editor at 20 a second; CPU as for typing.
  hidden  (100 KB only) the preview shown, then hidden with the program's own key, 100 characters
          typed: main-thread CPU per key; and the same in a window that never showed a preview.
The load average (1 min) is printed beside each figure: on a busy machine CPU figures grow, so
compare programs measured in the same run.

Usage: bench/live_preview.py [BUILD_DIR ...] [--rounds N] [--sizes 100,1024] [--no-ghostwriter]
  BUILD_DIR   a Vorn build (bin/vorn, bin/vorn-dev); default "build". Give two to compare builds
              (for example main's and a branch's) side by side; ratios are taken against the first.
  --rounds    runs of every program, interleaved (default 2); figures are medians over rounds.
When ghostwriter is installed it runs the same steps (its preview toggles with Ctrl+P) and the
ratios Vorn/ghostwriter are printed.

Targets: delay at most 0.5 s (100 KB) and 0.8 s (1 MB); typing and wheel CPU at most ghostwriter's;
a hidden preview's per-key main-thread CPU within 20% of a window that never showed one.
Not run by CI.
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WIDTH, HEIGHT = 1600, 975
DELAY_SAMPLES = 20
TYPED_CHARS = 200
TYPING_RATE = 10.0     # characters a second
WHEEL_STEPS = 150
WHEEL_RATE = 20.0      # steps a second
HIDDEN_CHARS = 100
SHOTS = None           # a folder for screenshots of each phase (--shots)
TICK = os.sysconf("SC_CLK_TCK")


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def load():
    return os.getloadavg()[0]


# ---- The X server, its screen and its input (XTest) ----

class X:
    class Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    def __init__(self, display):
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        tst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.POINTER(X.Image)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XStringToKeysym.restype = ctypes.c_ulong
        lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        lib.XKeysymToKeycode.restype = ctypes.c_ubyte
        lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        tst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        tst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                             ctypes.c_ulong]
        self.lib, self.tst = lib, tst
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = lib.XDefaultRootWindow(self.dpy)

    def checksum(self, rect):
        """A checksum of the screen's pixels in rect (x, y, w, h)."""
        x, y, w, h = rect
        img = self.lib.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return None
        data = ctypes.string_at(img.contents.data, img.contents.bytes_per_line * h)
        self.lib.XFree(img.contents.data)
        self.lib.XFree(img)
        return zlib.crc32(data)

    def save_png(self, path, rect=(0, 0, WIDTH, HEIGHT)):
        """Writes the screen's pixels in rect to a PNG file (to check what a phase saw)."""
        x, y, w, h = rect
        img = self.lib.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)
        data = ctypes.string_at(img.contents.data, img.contents.bytes_per_line * h)
        stride = img.contents.bytes_per_line
        self.lib.XFree(img.contents.data)
        self.lib.XFree(img)
        rows = []
        for r in range(h):
            line = data[r * stride:r * stride + 4 * w]
            rgb = bytearray(3 * w)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows.append(b"\0" + bytes(rgb))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(b"".join(rows), 1)) + chunk(b"IEND", b""))

    def _code(self, name):
        return self.lib.XKeysymToKeycode(self.dpy, self.lib.XStringToKeysym(name.encode()))

    def key(self, *names):
        """Presses the keys named (X keysym names) together, then releases them."""
        codes = [self._code(n) for n in names]
        for c in codes:
            self.tst.XTestFakeKeyEvent(self.dpy, c, 1, 0)
        for c in reversed(codes):
            self.tst.XTestFakeKeyEvent(self.dpy, c, 0, 0)
        self.lib.XFlush(self.dpy)

    def char(self, ch):
        self.key({" ": "space", ",": "comma", ".": "period"}.get(ch, ch))

    def move(self, x, y):
        self.tst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.lib.XFlush(self.dpy)

    def button(self, number):
        self.tst.XTestFakeButtonEvent(self.dpy, number, 1, 0)
        self.tst.XTestFakeButtonEvent(self.dpy, number, 0, 0)
        self.lib.XFlush(self.dpy)

    def sync(self):
        self.lib.XSync(self.dpy, 0)


def start_xvfb(work):
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(write)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number.strip().decode()


# ---- CPU from /proc ----

def _stat(path):
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[11]) + int(fields[12])  # ppid, utime + stime


def tree_cpu(root):
    """{pid: CPU ticks} of `root` and all its descendants."""
    stats = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            s = _stat("/proc/%s/stat" % name)
            if s:
                stats[int(name)] = s
    children = {}
    for pid, (ppid, _) in stats.items():
        children.setdefault(ppid, []).append(pid)
    out, todo = {}, [root]
    while todo:
        pid = todo.pop()
        if pid in stats:
            out[pid] = stats[pid][1]
            todo.extend(children.get(pid, []))
    return out


def thread_cpu(pid):
    s = _stat("/proc/%d/task/%d/stat" % (pid, pid))
    return s[1] if s else 0


class CpuMeter:
    """CPU seconds spent between start() and stop() by a process tree, its main process and thread,
    and the X server."""

    def __init__(self, pid, server_pid):
        self.pid, self.server = pid, server_pid

    def start(self):
        self.tree0 = tree_cpu(self.pid)
        self.thread0 = thread_cpu(self.pid)
        self.server0 = (_stat("/proc/%d/stat" % self.server) or (0, 0))[1]
        self.load0 = load()

    def stop(self):
        tree1 = tree_cpu(self.pid)
        total = sum(v - self.tree0.get(p, 0) for p, v in tree1.items())
        main = tree1.get(self.pid, 0) - self.tree0.get(self.pid, 0)
        server = (_stat("/proc/%d/stat" % self.server) or (0, 0))[1] - self.server0
        return dict(all=total / TICK, main=main / TICK, thread=(thread_cpu(self.pid) - self.thread0) / TICK,
                    xserver=server / TICK, load=max(self.load0, load()))


# ---- The programs ----

def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True).stdout.split()


class Program:
    label = ""
    # Where, in the window, the editor takes clicks and the preview shows the document's top:
    # fractions of the window's width and height.
    editor_point = (0.3, 0.5)
    preview_rect = (0.63, 0.035, 0.34, 0.55)

    def __init__(self, work, env):
        self.work, self.env = work, env
        self.proc = None

    def launch(self, document, preview_shown):
        raise NotImplementedError

    def hide_preview(self, x):
        raise NotImplementedError

    def _start(self, argv, title_part):
        out = open(os.path.join(self.work, "program.log"), "a")
        self.proc = subprocess.Popen(argv, env=self.env, stdout=out, stderr=out, start_new_session=True)
        self.title_part = title_part
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.find_window():
                self._place()
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("%s showed no window with %r; see %s/program.log" % (self.label, title_part, self.work))

    def find_window(self):
        """The program's shown window whose name holds the document's name. Its id can change: a
        window is made again when its surface changes (for a GL-composed web view)."""
        for win in xdotool("search", "--onlyvisible", "--pid", self.proc.pid):
            if self.title_part in " ".join(xdotool("getwindowname", win)):
                return win
        return None

    def _place(self):
        # A window may still set its own geometry (a restored size) or be made again just after it
        # shows: placing is repeated until it holds.
        out = ""
        for _ in range(60):
            win = self.find_window()
            if win:
                xdotool("windowmove", win, 0, 0)
                xdotool("windowsize", win, WIDTH, HEIGHT)
                time.sleep(0.5)
                out = subprocess.run(["xdotool", "getwindowgeometry", str(win)], capture_output=True,
                                     text=True).stdout
                if "Geometry: %dx%d" % (WIDTH, HEIGHT) in out and "Position: 0,0" in out and self.find_window() == win:
                    xdotool("windowfocus", "--sync", win)
                    return
            time.sleep(0.25)
        raise RuntimeError("%s: the window did not take %dx%d at 0,0: %s" % (self.label, WIDTH, HEIGHT, out))

    def stop(self):
        if not self.proc:
            return
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(10)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        self.proc = None

    def point(self, fx, fy):
        return int(WIDTH * fx), int(HEIGHT * fy)

    def rect(self):
        fx, fy, fw, fh = self.preview_rect
        return int(WIDTH * fx), int(HEIGHT * fy), int(WIDTH * fw), int(HEIGHT * fh)


class Vorn(Program):
    def __init__(self, work, env, build, name):
        super().__init__(work, env)
        self.build = build
        self.label = "vorn " + name

    def launch(self, document, preview_shown):
        dev = os.path.join(self.build, "bin", "vorn-dev")
        quiet = dict(self.env, QT_QPA_PLATFORM="offscreen")

        def run(*args):
            return subprocess.run([dev, *args], env=quiet, capture_output=True, text=True, check=True).stdout

        for key, value in (("isAppInstalled", "1"), ("editorAreaViewState", "1" if preview_shown else "0")):
            run("prefs", "set", key, value)
        self._start([os.path.join(self.build, "bin", "vorn"), document], os.path.splitext(os.path.basename(document))[0])
        # Without a library the program opens its settings on the library pane beside the document's
        # window; the user closes it.
        for win in xdotool("search", "--onlyvisible", "--pid", self.proc.pid):
            if "Preferences" in " ".join(xdotool("getwindowname", win)):
                xdotool("windowfocus", "--sync", win)
                subprocess.run(["xdotool", "key", "Escape"])
                time.sleep(0.5)
        self._place()

    def hide_preview(self, x):
        x.key("Control_L", "Alt_L", "p")


class Ghostwriter(Program):
    label = "ghostwriter"

    def launch(self, document, preview_shown):
        self._start(["ghostwriter", document], os.path.splitext(os.path.basename(document))[0])

    def hide_preview(self, x):
        x.key("Control_L", "p")


# ---- The document ----

def write_document(path, size_kb):
    # Short lines first, so that the typing place (line 9, offset above 80) is found with Down in
    # any editor whatever its width.
    para = "Some *emphasis*, a [link](https://example.com) and `code` in a sentence of a long document. "
    out = ["# A long document\n\n## Section 1\n\nSome words to begin.\n\n## Part one\n\nShort opening line.\n\n"]
    n, size = 1, len(out[0])
    while size < size_kb * 1024:
        n += 1
        chunk = "## Section %d\n\n%s\n\n- item one\n- item two\n\n" % (n, para * 8)
        out.append(chunk)
        size += len(chunk)
    with open(path, "w") as f:
        f.write("".join(out))


TYPING_LINE = 8


# ---- Phases ----

def shot(x, name):
    if SHOTS:
        x.save_png(os.path.join(SHOTS, name + ".png"))


def wait_quiet(x, rect, quiet=0.8, timeout=20.0):
    """Waits until the pixels in rect stay the same for `quiet` seconds; returns their checksum."""
    end = time.monotonic() + timeout
    last, since = x.checksum(rect), time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.05)
        now = x.checksum(rect)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return last
    return last


def go_to_typing_place(x, program):
    ex, ey = program.point(*program.editor_point)
    x.move(ex, ey)
    x.button(1)
    time.sleep(0.3)
    x.key("Control_L", "Home")
    for _ in range(TYPING_LINE):
        x.key("Down")
    x.key("Home")
    time.sleep(0.3)


def type_steadily(x, text, rate):
    start = time.monotonic()
    for i, ch in enumerate(text):
        wait = start + i / rate - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        x.char(ch)


def phase_delay(x, program):
    rect = program.rect()
    delays = []
    for i in range(DELAY_SAMPLES):
        before = wait_quiet(x, rect)
        t0 = time.monotonic()
        x.char("abcdefghijklmnopqrstuvwxyz"[i % 26])
        while True:
            now = x.checksum(rect)
            t = time.monotonic()
            if now != before:
                delays.append(t - t0)
                break
            if t - t0 > 10:
                delays.append(float("inf"))
                break
    return delays


TEXT = ("the quick brown fox jumps over the lazy dog while a writer keeps typing at a steady pace "
        "and watches the preview follow every word, sentence and paragraph of a long text. ")


def phase_typing(x, program, meter, chars=TYPED_CHARS, settle=1.5):
    wait_quiet(x, program.rect())
    text = (TEXT * 4)[:chars]
    meter.start()
    type_steadily(x, text, TYPING_RATE)
    time.sleep(settle)
    return meter.stop()


def phase_wheel(x, program, meter):
    x.key("Control_L", "Home")
    wait_quiet(x, program.rect())
    ex, ey = program.point(*program.editor_point)
    x.move(ex, ey)
    time.sleep(0.2)
    meter.start()
    start = time.monotonic()
    for i in range(WHEEL_STEPS):
        wait = start + i / WHEEL_RATE - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        x.button(5)
    time.sleep(1.5)
    return meter.stop()


def run_document(x, program, document, server_pid):
    program.launch(document, True)
    try:
        time.sleep(2)
        wait_quiet(x, program.rect(), quiet=1.5, timeout=60)
        tag = "%s-%s" % (program.label.replace(" ", "_").replace("/", "_"), os.path.basename(document))
        shot(x, tag + "-1-loaded")
        go_to_typing_place(x, program)
        delays = phase_delay(x, program)
        shot(x, tag + "-2-delay")
        meter = CpuMeter(program.proc.pid, server_pid)
        typing = phase_typing(x, program, meter)
        shot(x, tag + "-3-typing")
        wheel = phase_wheel(x, program, meter)
        shot(x, tag + "-4-wheel")
        return dict(delays=delays, typing=typing, wheel=wheel, load=load())
    finally:
        program.stop()


def run_hidden(x, program, document, server_pid):
    """Main-thread CPU per key with the preview shown and then hidden, and in a window that never
    showed one (ghostwriter: only the first, its starting mode is not ours to set)."""
    out = {}
    program.launch(document, True)
    try:
        time.sleep(2)
        wait_quiet(x, program.rect(), quiet=1.5, timeout=60)
        go_to_typing_place(x, program)
        program.hide_preview(x)
        time.sleep(1.5)
        out["hidden"] = phase_typing(x, program, CpuMeter(program.proc.pid, server_pid), HIDDEN_CHARS)
    finally:
        program.stop()
    if isinstance(program, Vorn):
        program.launch(document, False)
        try:
            time.sleep(3)
            go_to_typing_place(x, program)
            time.sleep(1.0)
            out["never"] = phase_typing(x, program, CpuMeter(program.proc.pid, server_pid), HIDDEN_CHARS)
        finally:
            program.stop()
    return out


# ---- Report ----

def med(values):
    return statistics.median(values) if values else float("nan")


def p90(values):
    v = sorted(values)
    return v[min(len(v) - 1, int(0.9 * len(v)))] if v else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("builds", nargs="*", default=["build"])
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--sizes", default="100,1024", help="document sizes in KB")
    parser.add_argument("--no-ghostwriter", action="store_true")
    parser.add_argument("--no-hidden", action="store_true", help="skip the hidden-preview phase")
    parser.add_argument("--shots", help="save a screenshot after each phase into this folder")
    args = parser.parse_args()
    global SHOTS
    SHOTS = os.path.abspath(args.shots) if args.shots else None
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit("live_preview.py: %s is missing (tools/setup.sh --tests installs it)" % tool)
    builds = [os.path.abspath(b) for b in args.builds]
    for b in builds:
        for exe in ("vorn", "vorn-dev"):
            if not os.access(os.path.join(b, "bin", exe), os.X_OK):
                sys.exit("live_preview.py: %s/bin/%s is missing" % (b, exe))
    sizes = [int(s) for s in args.sizes.split(",")]

    work = tempfile.mkdtemp(prefix="vorn-live-preview-")
    server = None
    try:
        server, display = start_xvfb(work)
        os.environ["DISPLAY"] = display  # for xdotool
        x = X(display)
        home = os.path.join(work, "home")

        def environment():
            shutil.rmtree(home, ignore_errors=True)
            os.makedirs(os.path.join(work, "run"), mode=0o700, exist_ok=True)
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                       XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=os.path.join(work, "run"))
            if os.getuid() == 0:
                env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
            os.makedirs(home)
            return env

        def programs():
            env = environment()
            out = [Vorn(work, env, b, name) for b, name in zip(builds, args.builds)]
            if not args.no_ghostwriter and shutil.which("ghostwriter"):
                out.append(Ghostwriter(work, env))
            return out

        start_load = load()
        labels = [p.label for p in programs()]
        results = {(label, size): [] for label in labels for size in sizes}
        hidden = {label: [] for label in labels}
        for r in range(args.rounds):
            for size in sizes:
                for program in programs():
                    document = os.path.join(work, "doc-%dk.md" % size)
                    write_document(document, size)
                    log("round %d, %d KB, %s (load %.1f)" % (r + 1, size, program.label, load()))
                    results[(program.label, size)].append(run_document(x, program, document, server.pid))
            if not args.no_hidden:
                for program in programs():
                    document = os.path.join(work, "doc-hidden.md")
                    write_document(document, 100)
                    log("round %d, hidden preview, %s (load %.1f)" % (r + 1, program.label, load()))
                    hidden[program.label].append(run_hidden(x, program, document, server.pid))
        print("%d processors; 1-min load average %.1f at the start, %.1f at the end of the run"
              % (os.cpu_count(), start_load, load()))
        report(labels, sizes, results, hidden, args.rounds)
    finally:
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


def report(labels, sizes, results, hidden, rounds):
    print("Live preview, window %dx%d, medians over %d round(s); load = 1-min load average during the phase"
          % (WIDTH, HEIGHT, rounds))
    summary = {}
    for size in sizes:
        print("\n%d KB document" % size)
        print("  %-22s %18s %26s %26s" % ("", "key -> preview (s)", "typing %d chars: CPU s" % TYPED_CHARS,
                                          "%d wheel steps: CPU s" % WHEEL_STEPS))
        print("  %-22s %18s %26s %26s" % ("program", "median / p90", "all (main) X-server load",
                                          "all (main) X-server load"))
        for label in labels:
            runs = results[(label, size)]
            delays = [d for run in runs for d in run["delays"]]
            s = dict(delay=med(delays), delay90=p90(delays))
            for phase in ("typing", "wheel"):
                for k in ("all", "main", "xserver", "load"):
                    s[phase + k] = med([run[phase][k] for run in runs])
            summary[(label, size)] = s
            print("  %-22s %8.3f / %6.3f %8.2f (%5.2f) %6.2f %5.1f %8.2f (%5.2f) %6.2f %5.1f"
                  % (label, s["delay"], s["delay90"], s["typingall"], s["typingmain"], s["typingxserver"],
                     s["typingload"], s["wheelall"], s["wheelmain"], s["wheelxserver"], s["wheelload"]))
        target = 0.5 if size <= 100 else 0.8
        print("  target: key -> preview at most %.1f s" % target)
        ref = "ghostwriter" if "ghostwriter" in labels else None
        for label in labels:
            if label == "ghostwriter":
                continue
            s = summary[(label, size)]
            if ref:
                g = summary[(ref, size)]
                print("  %s / ghostwriter: delay %.2f, typing CPU %.2f (target 1.0), wheel CPU %.2f (target 1.0)"
                      % (label, s["delay"] / g["delay"], s["typingall"] / g["typingall"],
                         s["wheelall"] / g["wheelall"]))
            if label != labels[0]:
                b = summary[(labels[0], size)]
                print("  %s / %s: delay %.2f, typing CPU %.2f, wheel CPU %.2f"
                      % (label, labels[0], s["delay"] / b["delay"], s["typingall"] / b["typingall"],
                         s["wheelall"] / b["wheelall"]))
    if any(hidden.values()):
        print("\nHidden preview, 100 KB, %d characters: main-thread CPU per key (ms), load" % HIDDEN_CHARS)
        for label in labels:
            runs = hidden[label]
            if not runs:
                continue
            h = med([run["hidden"]["thread"] for run in runs]) * 1000 / HIDDEN_CHARS
            hl = med([run["hidden"]["load"] for run in runs])
            line = "  %-22s shown then hidden %6.2f ms (load %4.1f)" % (label, h, hl)
            if all("never" in run for run in runs):
                n = med([run["never"]["thread"] for run in runs]) * 1000 / HIDDEN_CHARS
                nl = med([run["never"]["load"] for run in runs])
                line += ";  never shown %6.2f ms (load %4.1f);  ratio %.2f (target at most 1.2)" % (
                    n, nl, h / n if n else float("nan"))
            print(line)


if __name__ == "__main__":
    main()
