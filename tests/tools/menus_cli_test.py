#!/usr/bin/python3
"""vorn-dev menus and about, off-screen: the main menu's layout and enabling, triggering items, the
About window's version and links. Usage: menus_cli_test.py VORN_DEV WORK_DIR"""

import os
import re
import shutil
import subprocess
import sys

vorn_dev, work = sys.argv[1], sys.argv[2]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(*args):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
               XDG_DATA_HOME=os.path.join(work, ".local/share"), QT_QPA_PLATFORM="offscreen")
    result = subprocess.run([vorn_dev, *args], capture_output=True, text=True, timeout=120, env=env)
    if result.returncode != 0:
        fail("vorn-dev %s: exit %d\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result.stdout


def items(out):
    rows = {}
    lines = [line for line in out.splitlines() if "\t" in line]
    for line in lines:
        tag, checked, enabled, action, path = line.split("\t")
        rows[path] = (tag, checked == "1", enabled == "1", action)
    return lines, rows


def main():
    out = run("menus", "dump")
    lines, rows = items(out)
    tops = [line.split("\t")[4] for line in lines if "/" not in line.split("\t")[4]]
    if tops != ["File", "Edit", "Actions", "View", "Window", "Help"]:
        fail("top-level menus %s" % tops)
    # No application menu: its items end the menus where they are looked for on Linux.
    def last(menu, count):
        return [p for p in (line.split("\t")[4] for line in lines) if p.startswith(menu + "/") and
                p.count("/") == 1][-count:]
    if last("File", 1) != ["File/Quit Vorn"] or rows["File/Quit Vorn"][0] != "5006":
        fail("File ends with %s" % last("File", 1))
    if last("Edit", 1) != ["Edit/Preferences..."] or rows["Edit/Preferences..."][0] != "5001":
        fail("Edit ends with %s" % last("Edit", 1))
    if last("Help", 2) != ["Help/Check for Updates...", "Help/About Vorn"] or rows["Help/About Vorn"][0] != "5000":
        fail("Help ends with %s" % last("Help", 2))
    if rows.get("Window/Maximize", ("",))[0] != "6001" or "Window/Zoom" in rows:
        fail("Window menu %s" % [p for p in rows if p.startswith("Window/")])
    find = [rows[p][3] for p in rows if p.startswith("Edit/Find/") and rows[p][0] != "sep"]
    if find != ["showFindBar:", "showFindAndReplaceBar:", "findNext:", "findPrevious:", "useSelectionForFind:",
                "centerSelectionInVisibleArea:"]:
        fail("Find submenu %s" % find)
    if not any(line.startswith("sep\t") and line.endswith("/-") for line in lines):
        fail("no separator line")

    strong = {}
    for focus in ("editor", "list", "none"):
        _, rows = items(run("menus", "dump", "--focus", focus))
        strong[focus] = rows["Actions/Strong"][2]
    if strong != {"editor": True, "list": False, "none": False}:
        fail("Strong enabled %s" % strong)

    _, before = items(run("menus", "dump", "--set", "isDarkThemes=false"))
    out = run("menus", "trigger", "--set", "isDarkThemes=false", "--get", "isDarkThemes", "View/Dark Mode")
    _, after = items(out)
    if before["View/Dark Mode"][1] or not after["View/Dark Mode"][1] or "isDarkThemes=true" not in out:
        fail("Dark Mode: %s -> %s\n%s" % (before["View/Dark Mode"], after["View/Dark Mode"], out))

    out = run("menus", "trigger", "--set", "typewriterScrollingState=2", "--get", "typewriterScrollingState",
              "View/Typewriter Scrolling")
    _, rows = items(out)
    if rows["View/Typewriter Scrolling"][1] or "typewriterScrollingState=0" not in out:
        fail("Typewriter Scrolling:\n" + out)

    for path in ("Help/Help...", "Help/Check for Updates..."):
        out = run("menus", "trigger", path)
        opened = [line for line in out.splitlines() if line.startswith("open ")]
        if len(opened) != 1 or not re.match(r"^open https?://\S+$", opened[0]):
            fail("%s opened %s" % (path, opened))

    version = run("--version").split()[1]
    shot = os.path.join(work, "..", "about.png")
    out = run("about", "--click", "515", "--click", "499", "--shot", shot).splitlines()
    if not re.match(r"^version=Version %s \(\d+\)$" % re.escape(version), out[0]):
        fail("version line %r" % out[0])
    if len(out) != 2 or not re.match(r"^open https?://\S+$", out[1]):
        fail("about clicks %s" % out)
    with open(shot, "rb") as picture:
        if picture.read(8) != b"\x89PNG\r\n\x1a\n":
            fail("no picture")
    print("menus: ok")


main()
