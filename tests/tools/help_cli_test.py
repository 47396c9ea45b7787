#!/usr/bin/python3
"""vorn-dev help COMMAND prints the manual's section on that command, and every command has one.
Usage: help_cli_test.py VORN_DEV"""

import subprocess
import sys

vorn_dev = sys.argv[1]
failures = []


def run(*args):
    return subprocess.run([vorn_dev, *args], capture_output=True, text=True, timeout=30)


# command: texts its section must hold (the usage and a line of its description)
CASES = {
    "prefs": ["vorn-dev prefs set KEY VALUE", "dates as ISO 8601"],
    "area": ["vorn-dev area (--lib DIR | --folder DIR)", "Steps: select:ID|PATH"],
    "ui": ["ui panes|keys|info|close|shot", "vorn-dev ui tree DIR [STEP]..."],
    "publish": ["vorn-dev publish html FILE [--kind N]", "publish wiznote FILE --account N"],
    "util": ["vorn-dev util md5 TEXT"],
}

for name, texts in CASES.items():
    result = run("help", name)
    if result.returncode != 0 or result.stderr:
        failures.append("help %s: exit %d, stderr %r" % (name, result.returncode, result.stderr))
        continue
    out = result.stdout
    if not out.startswith("vorn-dev " + name):
        failures.append("help %s starts with %r" % (name, out[:60]))
    if "```" in out or "### " in out:
        failures.append("help %s prints the manual's markup" % name)
    for text in texts:
        if text not in out:
            failures.append("help %s lacks %r" % (name, text))

# Every listed command has its own section (not the bare usage line printed without one).
listing = run("help").stdout.splitlines()
names = [line.split()[1] for line in listing if line.startswith("  vorn-dev ")]
if len(names) < 40:
    failures.append("help lists only %d commands" % len(names))
for name in names:
    out = run("help", name).stdout
    if out.startswith("usage:") or not out.startswith("vorn-dev " + name):
        failures.append("the manual has no section on %s" % name)

# An unknown command and a second name are bad use.
for args, message in ((["help", "no-such-command"], "vorn-dev: unknown command 'no-such-command' (try vorn-dev help)\n"),
                      (["help", "prefs", "area"], "vorn-dev: help takes one command name\n")):
    result = run(*args)
    if result.returncode != 2 or result.stdout or result.stderr != message:
        failures.append("%s: exit %d, stdout %r, stderr %r" % (" ".join(args), result.returncode,
                                                               result.stdout[:60], result.stderr))

if failures:
    print("FAIL:\n" + "\n".join(failures))
    sys.exit(1)
print("ok")
