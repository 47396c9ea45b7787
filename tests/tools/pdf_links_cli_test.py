"""PDFs of a read-me, exported (vorn-dev export pdf) and printed (vorn-dev ui actions printWebView),
read back with qpdf and poppler: links to headings by their place jump to the heading's page,
links to what nothing holds and to library notes are text, no address keeps the page's own
scheme, both carry the document's title, addresses written between angle brackets show, and a
printed file is created with the mode of an exported one.

usage: pdf_links_cli_test.py VORN_DEV WORK_DIR
"""
import json
import re
import os
import shutil
import stat
import subprocess
import sys

VORN_DEV, WORK = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def run(*args):
    done = subprocess.run([VORN_DEV, *args], capture_output=True, env=env, timeout=300)
    check(done.returncode == 0, f"{args} exited {done.returncode}: {done.stderr.decode()[-800:]}")
    return done.stdout.decode("utf-8")


def tool(*args):
    done = subprocess.run(args, capture_output=True, timeout=120)
    check(done.returncode == 0, f"{args[0]} failed: {done.stderr.decode()[-400:]}")
    return done.stdout.decode("utf-8", "replace")


def links_of(pdf):
    """Every link annotation: (page number from 1, URI or None, page number its jump leads to, or the
    name of a named jump, or None)."""
    document = json.loads(tool("qpdf", "--json=1", "--json-key=pages", "--json-key=objects", pdf))
    objects = document["objects"]
    page_of = {page["object"]: number for number, page in enumerate(document["pages"], 1)}

    def resolved(value):
        return objects.get(value, value) if isinstance(value, str) and value.endswith(" R") else value

    found = []
    for ref, number in page_of.items():
        for annotation in resolved(objects[ref].get("/Annots", [])) or []:
            annotation = resolved(annotation)
            if annotation.get("/Subtype") != "/Link":
                continue
            action = resolved(annotation.get("/A")) or {}
            dest = resolved(annotation.get("/Dest"))
            found.append((number, action.get("/URI"), page_of.get(dest[0]) if isinstance(dest, list) else dest))
    return found, json.dumps(document)


shutil.rmtree(WORK, ignore_errors=True)
home = os.path.join(WORK, "home")
os.makedirs(home)
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
           XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen",
           QTWEBENGINE_DISABLE_SANDBOX="1", QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")

notes = os.path.join(WORK, "notes")
readme = os.path.join(notes, "readme.md")
write(notes + "/other.md", "# Other\n")
write(readme, "# Read me\n\n"
              "[to part two](#toc_1) [to the top](#toc_0) [nowhere](#toc_9) [by name](#discussion) "
              "[install](INSTALL.md) [other](other.md) [a note](vornlib://1234567890123)\n\n"
              "<hr@company.com>\n\n"
              "<help@tūdaliņ.lv>\n\n"
              '<div style="page-break-after: always;"></div>\n\n'
              "# Part two\n\nText.\n")
out = os.path.join(WORK, "out")
os.makedirs(out)
other_address = "file://" + notes + "/other.md"

# ---- The export: jumps to both headings' pages, the title, the rest as the page had it.
exported = os.path.join(out, "exported.pdf")
run("export", "pdf", readme, "-o", exported)
links, raw = links_of(exported)
jumps = sorted((page, target) for page, uri, target in links if target is not None)
check(jumps == [(1, 1), (1, 2)], f"export jumps (page, to page): {links}")
addresses = sorted(uri for _, uri, _ in links if uri)
check(addresses == sorted(["mailto:hr@company.com", "mailto:help@t%C5%ABdali%C5%86.lv", other_address]),
      f"export addresses: {addresses}")
check("vornpage" not in raw and "link://" not in raw and "vornlib" not in raw,
      "the export holds no address of the page's own or of a library note")
check(notes not in raw.replace(other_address, ""), "the export holds the author's folder outside a file: address")
info = tool("pdfinfo", exported)
check(re.search(r"^Title: +readme$", info, re.M), f"export title: {info}")
text = tool("pdftotext", exported, "-")
check("hr@company.com" in text and "help@tūdaliņ.lv" in text, f"export text: {text[:300]}")

# ---- File > Print... to a PDF file: the same links, and the mode an export's file has.
printed = os.path.join(out, "printed.pdf")
lines = [json.loads(line) for line in run("ui", "actions", "--kind", "ext", "--folder", notes, "--doc", readme,
                                          "--print-to", printed,
                                          "printWebView", "quit").splitlines() if line.strip()]
check(any(line.get("printed") == printed for line in lines), f"print: {lines}")
links, raw = links_of(printed)
check("vornpage" not in raw and "vornlib" not in raw,
      "the printed PDF holds no address of the page's own scheme or of a library note")
check(notes + "/INSTALL.md" not in raw, "a link to a missing file keeps no path")
# The author's folder shows only in the file: address of a file that is there.
check(notes not in raw.replace(other_address, ""), "the printed PDF holds the author's folder outside a file: address")
addresses = sorted(uri for _, uri, _ in links if uri)
check(addresses == sorted(["mailto:hr@company.com", "mailto:help@t%C5%ABdali%C5%86.lv", other_address]),
      f"printed addresses: {addresses}")
check(sorted(target for _, uri, target in links if not uri) == ["/toc_0", "/toc_1"], f"printed jumps: {links}")
text = tool("pdftotext", printed, "-")
check("hr@company.com" in text and "help@tūdaliņ.lv" in text and "a note" in text, f"printed text: {text[:300]}")
info = tool("pdfinfo", printed)
check(re.search(r"^Title: +readme$", info, re.M), f"printed title: {info}")
mode = stat.S_IMODE(os.stat(printed).st_mode)
check(mode == stat.S_IMODE(os.stat(exported).st_mode), f"printed mode {oct(mode)}, exported "
      f"{oct(stat.S_IMODE(os.stat(exported).st_mode))}")
check(mode & stat.S_IROTH, f"printed mode {oct(mode)} is not readable by all")

print("pdf links: ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
