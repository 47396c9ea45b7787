#!/usr/bin/python3
"""The README's "What Vorn leaves out on Linux" names every menu item the program leaves out: the
titled items the menu bar does not lay out, and the laid-out items whose command nothing in the
program answers (they stay greyed out). It speaks of the program itself, not of another version of
it. Usage: readme_left_out_test.py SOURCE_DIR"""

import json
import os
import re
import sys

root = sys.argv[1]


def read(relative):
    with open(os.path.join(root, relative), encoding="utf-8") as f:
        return f.read()


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def unescape(key):
    return re.sub(r"\\u([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), key)


def main():
    readme = read("README.md")
    match = re.search(r"^## What Vorn leaves out on Linux\n(.*?)^## ", readme, re.S | re.M)
    if not match:
        fail("the README has no section \"What Vorn leaves out on Linux\"")
    section = " ".join(match.group(1).split())
    opening = section.split(":")[0]
    for word in ("Mac", "original", "macOS"):
        if re.search(r"\b%s\b" % word, opening):
            fail("the section opens with another version of the program: %r" % opening)

    english = json.loads(read("resources/strings/en.strings.json"))
    menu = read("app/KPLMainMenu.cpp")
    layout = re.findall(r'\{(\d), (\w+), (\d+), "([^"]*)", (?:"([^"]*)"|nullptr)', menu)
    if len(layout) < 100:
        fail("the menu layout was not read (%d rows)" % len(layout))
    laid_tags = {int(tag) for _, _, tag, _, _ in layout if tag != "0"}
    laid_keys = {unescape(key) for _, _, _, key, _ in layout}

    titles = re.findall(r'\{(\d+), "([^"]*)"\}', read("app/KPLMainMenuTitles.cpp"))
    left_out = {unescape(key) for tag, key in titles if int(tag) not in laid_tags and unescape(key) not in laid_keys}

    # The commands something in the program answers: an invokable member named after the action
    # (a name C++ reserves takes a trailing underscore).
    answered = set()
    for folder, _, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        if relative.split(os.sep)[0] in ("tests", "tools", "bench", "fuzz", "build") or relative.startswith("build"):
            continue
        for name in files:
            if name.endswith(".h"):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    answered.update(re.findall(r"Q_INVOKABLE[^;(]*?\b(\w+)\s*\(", f.read()))
    for _, kind, _, key, selector in layout:
        if selector and selector.rstrip(":") not in answered and selector.rstrip(":") + "_" not in answered:
            left_out.add(unescape(key))

    if not left_out:
        fail("found no item left out: the menu's files were not read as expected")
    missing = []
    for key in sorted(left_out):
        title = english.get(key, key)
        if title not in section:
            missing.append("%s (%s)" % (title, key))
    if missing:
        fail("the README's list of what Vorn leaves out does not name: " + ", ".join(missing))
    print("ok: the README names %s" % ", ".join(sorted(english.get(k, k) for k in left_out)))


main()
