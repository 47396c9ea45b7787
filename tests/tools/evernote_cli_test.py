#!/usr/bin/python3
"""vorn-dev signin evernote and publish evernote against the note-service stand-in, with a keyring of
the test's own (run under tools/with-keyring.sh): the sign-in adds one account with its token in the
keyring only; a library document with images, a linked PDF, a done task and markup the service
refuses becomes a note of valid markup with the images as resources; publishing again updates it,
reusing the images; an SVG data image becomes a resource; a refused note and a cancelled publish
leave the record alone. Usage: evernote_cli_test.py VORN_DEV WORK_DIR"""

import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ElementTree
import zlib

here = os.path.dirname(os.path.abspath(__file__))
standins = os.path.join(here, "..", "standins")
vorn_dev, work = sys.argv[1], sys.argv[2]
DOC_ID = "17000000000001"
SVG_DOC_ID = "17000000000002"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def png(path, colour):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as handle:
        handle.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(b"\x00" + bytes(colour))) + chunk(b"IEND", b""))


def md5(path):
    with open(path, "rb") as handle:
        return hashlib.md5(handle.read()).hexdigest()


def vorn(*args, expect_rc=None):
    result = subprocess.run([vorn_dev, *args], capture_output=True, text=True, timeout=180)
    if expect_rc is not None and result.returncode != expect_rc:
        fail("vorn-dev %s: exit %d, %s %s" % (" ".join(args), result.returncode, result.stdout, result.stderr[-3000:]))
    lines = [line for line in result.stdout.splitlines() if line.startswith("{")]
    if not lines:
        fail("vorn-dev %s printed %r (%s)" % (" ".join(args), result.stdout, result.stderr[-3000:]))
    return json.loads(lines[-1])


def keyring(service, account):
    result = subprocess.run(["secret-tool", "lookup", "server", service, "user", account], capture_output=True,
                            text=True, timeout=30)
    return result.stdout if result.returncode == 0 else None


def files_holding(root, text):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as handle:
                    if text.encode() in handle.read():
                        found.append(path)
            except OSError:
                pass
    return found


def main():
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    os.environ.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                      XDG_CACHE_HOME=home + "/.cache", QT_QPA_PLATFORM="offscreen")
    lib = os.path.join(work, "lib")
    media = os.path.join(lib, "docs", "media", DOC_ID)
    os.makedirs(media)
    open(os.path.join(lib, "mainlib.db"), "wb").close()
    png(os.path.join(media, "a.png"), (255, 0, 0))
    png(os.path.join(media, "b.png"), (0, 0, 255))
    with open(os.path.join(media, "paper.pdf"), "wb") as handle:
        handle.write(b"%PDF-1.4\n% a small paper\n%%EOF\n")
    doc = os.path.join(lib, "docs", DOC_ID + ".md")
    with open(doc, "w", encoding="utf-8") as handle:
        handle.write("# Hello Note\n\nIntro.\n\n![a](media/{0}/a.png)\n\n![b](media/{0}/b.png)\n\n"
                     "See [the paper](media/{0}/paper.pdf).\n\n- [x] done task\n- [ ] open task\n\n"
                     "<script>document.title = 'x';</script>\n\n<iframe src=\"about:blank\"></iframe>\n\n"
                     "<form action=\"https://x.example/\"><input name=\"q\"></form>\n\n"
                     "<p onclick=\"alert(1)\">Click text</p>\n".format(DOC_ID))
    svg = '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="red"/></svg>'
    svg_doc = os.path.join(lib, "docs", SVG_DOC_ID + ".md")
    with open(svg_doc, "w", encoding="utf-8") as handle:
        handle.write("# Drawing\n\n<p><img src=\"data:image/svg+xml;charset=utf8,%s\"></p>\n"
                     % urllib.parse.quote(svg, safe=""))

    log = os.path.join(work, "notestore.log")
    store = subprocess.Popen([sys.executable, os.path.join(standins, "notestore.py"), "--log", log,
                              "--refuse-title", "Refuse me"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    try:
        port = int(store.stdout.readline().split()[1])
        base = "http://127.0.0.1:%d" % port

        def debug():
            with urllib.request.urlopen(base + "/debug/notes", timeout=30) as answer:
                return json.loads(answer.read().decode("utf-8"))

        config = os.path.join(work, "services.json")
        with open(config, "w", encoding="utf-8") as handle:
            json.dump({"evernote.host": base, "evernote.consumerKey": "evernote-key",
                       "evernote.consumerSecret": "evernote-secret", "evernote.webURL": "https://www.evernote.com"},
                      handle)
        data = os.path.join(work, "data")
        common = ["--data-dir", data, "--library", lib, "--service-config", config]

        # Sign-in: one account, the token in the keyring and in no file under HOME.
        out = vorn("signin", "evernote", "--browser", "fetch", "--timeout", "60", "--data-dir", data,
                   "--service-config", config, expect_rc=0)
        if out["alerts"] or out["callbacks"] != 1:
            fail("signin: %r" % out)
        result = subprocess.run([vorn_dev, "accounts", "list", "--data-dir", data], capture_output=True, text=True)
        accounts = [json.loads(line) for line in result.stdout.splitlines() if line.strip()]
        host = "127.0.0.1:%d" % port
        if len(accounts) != 1 or accounts[0].get("serviceType") != 15 or accounts[0].get("serviceKey") != host \
                or accounts[0].get("name") != "Evernote":
            fail("the Evernote account: %r" % accounts)
        stored = keyring("VornEvernoteSession", host)
        if not stored:
            fail("no sign-in in the keyring")
        token = json.loads(stored)["token"]
        if files_holding(home, token) or files_holding(data, token):
            fail("the token is in a file: %r" % (files_holding(home, token) + files_holding(data, token)))
        again = vorn("signin", "evernote", "--browser", "fetch", "--timeout", "60", "--data-dir", data,
                     "--service-config", config, expect_rc=0)
        if again["alerts"] != [["Error:", "Evernote service already added!"]]:
            fail("second sign-in: %r" % again)

        # A cancelled publish sends nothing and records nothing.
        out = vorn("publish", "evernote", doc, "--account", "0", "--cancel-after-ms", "100", *common)
        if out["tag"] != 11 or out["record"] is not None:
            fail("cancel: %r" % out)
        if any(call in ("createNote", "updateNote") for call in debug()["calls"]):
            fail("a cancelled publish sent a note: %r" % debug()["calls"])

        # The first publish: a new note of valid markup in Zeta.
        out = vorn("publish", "evernote", doc, "--account", "0", "--set", "notebook=Zeta", "--attachments", "0",
                   *common, expect_rc=0)
        if out["fields"]["notebooks"] != ["Alpha", "Zeta"] or out["fields"]["title"] != "Hello Note":
            fail("fields: %r" % out["fields"])
        notes = debug()["notes"]
        if len(notes) != 1:
            fail("notes: %r" % notes)
        guid, note = next(iter(notes.items()))
        if out["record"]["publishedUUID"] != guid or note["notebookGuid"] != "nb-zeta":
            fail("record or notebook: %r %r" % (out["record"], note["notebookGuid"]))
        content = note["content"]
        if not content.startswith('<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE en-note SYSTEM '
                                  '"http://xml.evernote.com/pub/enml2.dtd"><en-note>'):
            fail("content start: %r" % content[:200])
        root = ElementTree.fromstring(content.encode("utf-8"))
        hashes = [m.get("hash") for m in root.iter("en-media")]
        pngs = [md5(os.path.join(media, "a.png")), md5(os.path.join(media, "b.png"))]
        if hashes != pngs or sorted(r["data"]["bodyHash"] for r in note["resources"]) != sorted(pngs):
            fail("media and resources: %r %r" % (hashes, note["resources"]))
        if [t.get("checked") for t in root.iter("en-todo")] != ["true", None] and \
                [t.get("checked") for t in root.iter("en-todo")] != ["true", "false"]:
            fail("to-dos: %r" % content)
        links = [(a.get("href"), "".join(a.itertext())) for a in root.iter("a")]
        if (None, "the paper") not in links:
            fail("the PDF link: %r" % links)
        for gone in ("script", "iframe", "form", "onclick", "input"):
            if gone in content:
                fail("%s left in the content" % gone)
        listed = subprocess.run([vorn_dev, "accounts", "list", "--data-dir", data], capture_output=True, text=True)
        if "nb-zeta" not in listed.stdout:
            fail("the notebook is not the account's default: %s" % listed.stdout)

        # Again with attachments: the same note, the images as their earlier resources, the PDF new.
        earlier = {r["data"]["bodyHash"]: r["guid"] for r in note["resources"]}
        out = vorn("publish", "evernote", doc, "--account", "0", "--attachments", "1", *common, expect_rc=0)
        answer = debug()
        notes = answer["notes"]
        if len(notes) != 1 or answer["calls"].count("updateNote") != 1 or out["fields"]["update"][:2] != [True, True]:
            fail("update: %r %r" % (answer["calls"], out["fields"]))
        resources = notes[guid]["resources"]
        by_hash = {r["data"]["bodyHash"]: r["guid"] for r in resources}
        pdf = md5(os.path.join(media, "paper.pdf"))
        if len(resources) != 3 or any(by_hash.get(h) != earlier[h] for h in pngs) or pdf not in by_hash:
            fail("resources after the update: %r" % resources)
        if [r.get("mime") for r in resources if r["data"]["bodyHash"] == pdf] != ["application/pdf"]:
            fail("the PDF's type: %r" % resources)

        # A refused note: "Error:" with its code and parameter; the record stays.
        record = out["record"]
        out = vorn("publish", "evernote", doc, "--account", "0", "--set", "title=Refuse me", *common)
        if out["tag"] is not None or out["alerts"] != [["Error:", "BAD_DATA_FORMAT: Note.title"]] \
                or out["record"]["publishedUUID"] != record["publishedUUID"] \
                or out["record"]["lastPublishDateString"] != record["lastPublishDateString"]:
            fail("refused: %r" % out)

        # An SVG data image becomes a resource of that SVG.
        out = vorn("publish", "evernote", svg_doc, "--account", "0", *common, expect_rc=0)
        note = debug()["notes"][out["record"]["publishedUUID"]]
        svgs = [r for r in note["resources"] if r.get("mime") == "image/svg+xml"]
        if len(svgs) != 1 or bytes.fromhex(svgs[0]["data"]["body"]).decode("utf-8") != svg:
            fail("the SVG resource: %r" % note["resources"])
    finally:
        store.stdin.close()
        store.wait(10)
    print("evernote: ok")


if __name__ == "__main__":
    main()
