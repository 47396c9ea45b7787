#!/usr/bin/python3
"""bin/vorn as a user starts it, off-screen, in a home of its own: the first start writes the launch
log header and listens in the runtime folder; later starts hand over their arguments and exit 0;
the running program opens the files and library links handed over, opens no network connection, and
quits on SIGTERM, saving the windows of those documents and removing its socket.
Usage: vorn_instance_test.py VORN VORN_DEV"""

import glob
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

vorn = sys.argv[1]
vorn_dev = sys.argv[2]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(predicate, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


def inet_socket_inodes():
    inodes = set()
    for table in ("tcp", "tcp6", "udp", "udp6"):
        try:
            with open("/proc/net/" + table) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if len(fields) > 9:
                        inodes.add(fields[9])
        except OSError:
            pass
    return inodes


def open_socket_inodes(pid):
    found = set()
    for fd in glob.glob("/proc/%d/fd/*" % pid):
        try:
            target = os.readlink(fd)
        except OSError:
            continue
        m = re.match(r"socket:\[(\d+)\]", target)
        if m:
            found.add(m.group(1))
    return found


def dev(env, *args):
    result = subprocess.run([vorn_dev, *args], env=env, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        fail("vorn-dev %s: exit %d %s" % (" ".join(args), result.returncode, result.stderr))
    return result.stdout


def install_library(env, home):
    """A library with two articles, installed as the first run leaves it; the ids, oldest first."""
    lib = os.path.join(home, "library")
    dev(env, "lib", "create", lib)
    ids = [int(dev(env, "lib", "add-article", lib).split()[-1]) for _ in range(2)]
    support = application_support(env)
    os.makedirs(support, exist_ok=True)
    with open(os.path.join(support, "libraryLocationURL.data"), "w") as f:
        f.write(lib)
    dev(env, "prefs", "set", "isAppInstalled", "true")
    return ids


def application_support(env):
    return [line.split("=", 1)[1] for line in dev(env, "paths").splitlines()
            if line.startswith("applicationSupportURL=")][0]


def main():
    with tempfile.TemporaryDirectory(prefix="vorn-instance-") as home:
        runtime = os.path.join(home, "run")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
                   XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")
        log = os.path.join(home, "data", "Vorn", "Vorn.log")
        ids = install_library(env, home)
        os.makedirs(os.path.join(home, "notes"))
        draft = os.path.join(home, "notes", "draft.md")
        with open(draft, "w") as f:
            f.write("# Draft\n")
        support = application_support(env)
        first = subprocess.Popen([vorn], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            if not wait_for(lambda: glob.glob(runtime + "/vorn-*.sock")):
                fail("no socket in the runtime folder")
            socket = glob.glob(runtime + "/vorn-*.sock")[0]
            if not re.fullmatch(r"vorn-[0-9a-f]{16}\.sock", os.path.basename(socket)):
                fail("socket name " + socket)
            if not wait_for(lambda: os.path.exists(log) and b"NEW LAUNCH (" in open(log, "rb").read()):
                fail("no launch header in the log")
            text = open(log, "rb").read().decode()
            if not re.search(r"\n\n[^\n]*\] ={62}\n[^\n]*\] NEW LAUNCH \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000\)\n", text):
                fail("launch header: %r" % text)

            for args in (["vornlib://%d" % ids[0]], ["notes/draft.md"], []):
                second = subprocess.run([vorn, *args], env=env, cwd=home, capture_output=True, timeout=30)
                if second.returncode != 0:
                    fail("second start %s: exit %d %s" % (args, second.returncode, second.stderr))
            # A second start hands over before it connects to a display: one with no X server to
            # reach still succeeds.
            headless = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            headless["QT_QPA_PLATFORM"] = "xcb"
            second = subprocess.run([vorn], env=headless, cwd=home, capture_output=True, timeout=30)
            if second.returncode != 0:
                fail("second start without a display: exit %d %s" % (second.returncode, second.stderr))
            if first.poll() is not None:
                fail("the first start ended early")
            # Opening the file notes it in the recent documents: both hand-overs have been opened.
            recent = os.path.join(support, "recentDocuments.data")
            if not wait_for(lambda: os.path.exists(recent) and draft.encode() in open(recent, "rb").read(), 60):
                fail("the handed-over file was not opened")

            leaked = open_socket_inodes(first.pid) & inet_socket_inodes()
            if leaked:
                fail("network sockets open: %s" % leaked)
        finally:
            if first.poll() is None:
                first.send_signal(signal.SIGTERM)
        try:
            rc = first.wait(timeout=30)
        except subprocess.TimeoutExpired:
            first.kill()
            fail("SIGTERM did not end the program")
        if rc != 0:
            fail("exit %d after SIGTERM" % rc)
        if glob.glob(runtime + "/vorn-*.sock"):
            fail("the socket is left behind")
        # The quit saved the windows of both documents: the library window with the linked article
        # as a tab, and the window of the file.
        state = json.dumps(json.loads(dev(env, "app", "state"))["app"])
        if str(ids[0]) not in state or draft not in state:
            fail("the saved windows miss a handed-over document: %s" % state)

        # With the running program gone, its socket removed, a start becomes the running one again;
        # a socket file nobody listens on (a crash) is replaced.
        open(os.path.join(runtime, os.path.basename(socket)), "w").close()
        again = subprocess.Popen([vorn], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(0.2)
            if not wait_for(lambda: open(log, "rb").read().count(b"NEW LAUNCH (") == 2):
                fail("a stale socket stopped the next launch")
        finally:
            again.send_signal(signal.SIGTERM)
            again.wait(timeout=30)
    print("ok")


main()
