"""A document printed to a PDF file (vorn-dev ui actions printWebView, the window's File > Print...)
holds what the preview scrolls or folds: every column of a table of 14 columns, every word of
code lines of 200 columns and the text of a collapsed section, read back with pdftotext.

usage: printed_pdf_content_cli_test.py VORN_DEV WORK_DIR
"""
import json
import os
import shutil
import subprocess
import sys

VORN_DEV, WORK = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


shutil.rmtree(WORK, ignore_errors=True)
home = os.path.join(WORK, "home")
notes = os.path.join(WORK, "notes")
os.makedirs(home)
os.makedirs(notes)
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
           XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen",
           QTWEBENGINE_DISABLE_SANDBOX="1", QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")

months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
columns = ["Region"] + months + ["Totals"]
line = "./configure --prefix=/usr/local --enable-shared"
i = 0
while len(line) < 190:
    line += f" --with-option{i}=value"
    i += 1
document = os.path.join(notes, "wide.md")
with open(document, "w", encoding="utf-8") as f:
    f.write("# Wide\n\n"
            "| " + " | ".join(columns) + " |\n|" + "---|" * len(columns) + "\n"
            "| North |" + " 1000 |" * 12 + " 99999 |\n\n"
            "```\n" + line + " plaintail\n```\n\n"
            "```sh\n" + line + " shelltail\n```\n\n"
            "<details>\n<summary>Build options</summary>\n\nFolded paragraph words.\n\n</details>\n")

printed = os.path.join(WORK, "printed.pdf")
done = subprocess.run([VORN_DEV, "ui", "actions", "--kind", "ext", "--folder", notes, "--doc", document,
                       "--print-to", printed, "printWebView", "quit"], capture_output=True, env=env, timeout=300)
check(done.returncode == 0, f"ui actions exited {done.returncode}: {done.stderr.decode()[-800:]}")
lines = [json.loads(l) for l in done.stdout.decode().splitlines() if l.strip()]
check(any(l.get("printed") == printed for l in lines), f"print: {lines}")
text = " ".join(subprocess.run(["pdftotext", printed, "-"], capture_output=True, timeout=120)
                .stdout.decode("utf-8", "replace").split())
for end in ["Totals", "99999", "plaintail", "shelltail", "Folded paragraph words"]:
    check(end in text, f"{end!r} in the printed text: {text}")

print("printed pdf content: ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
