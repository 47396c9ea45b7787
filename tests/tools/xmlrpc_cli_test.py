#!/usr/bin/python3
"""vorn-dev xmlrpc-account and publish xmlrpc against the stand-in blog (tests/standins/xmlrpc_blog.py),
with a keyring of their own (run under tools/with-keyring.sh): the dialog refuses a short address
without calling, adds an account with its password in the keyring and shows the blog's refusal;
a document's two images are uploaded, the post made and then edited; Cancel during the uploads
sends no post. Usage: xmlrpc_cli_test.py VORN_DEV WORK_DIR"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xmlrpc_cli_support import Session, fail, keyring_secret, make_library  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
standins = os.path.join(here, "..", "standins")


def calls(log):
    """The XML-RPC methods the blog received, in the order it answered them."""
    if not os.path.exists(log):
        return []
    with open(log, encoding="utf-8") as handle:
        return [json.loads(line)["xmlrpc"]["method"] for line in handle if '"xmlrpc"' in line]


def main():
    session = Session(sys.argv[1], sys.argv[2])
    work = session.work
    log = os.path.join(work, "blog.log")
    config = os.path.join(work, "blog.json")
    with open(config, "w") as handle:
        handle.write("{}")
    blog = subprocess.Popen([sys.executable, os.path.join(standins, "xmlrpc_blog.py"), "--log", log, "--config", config],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                            env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    try:
        base = "http://127.0.0.1:%d" % int(blog.stdout.readline().split()[1])

        # The dialog: a short address is refused before any call.
        out = session.run("xmlrpc-account", "blogURL=abc", "account=writer", "--password-stdin", "validate",
                          stdin="secret\n", expect_rc=1)
        if out["alerts"] != [["Error:", "Please fill Blog URL!"]] or out["focus"] != "blogURL" or out["tag"] is not None:
            fail("short address: %r" % out)
        if calls(log):
            fail("the short address was sent: %r" % calls(log))

        # A wrong password: the blog's words and code; nothing added.
        out = session.run("xmlrpc-account", "--type", "1", "blogURL=" + base, "account=writer", "--password-stdin", "ok",
                          stdin="wrong\n", expect_rc=1)
        if out["alerts"] != [["Error:", "Incorrect username or password. Error Code:403"]] or session.accounts():
            fail("wrong password: %r" % out)

        # OK adds the account: name and address from the blog, the password in the keyring only.
        out = session.run("xmlrpc-account", "--type", "1", "blogURL=" + base, "account=writer", "--password-stdin", "ok",
                          stdin="secret\n", expect_rc=0)
        added = out.get("added") or fail("no account added: %r" % out)
        if out["tag"] != 12 or added["serviceType"] != 10 or added["blogId"] != 7 \
                or added["name"] != "Stand-in Blog" or added["xmlrpc"] != base + "/xmlrpc.php" \
                or added["serviceKey"] != "writer" or added["secret"] != "present":
            fail("added account: %r" % out)
        if keyring_secret(added["keychainAccount"]) != "secret":
            fail("the password is not in the keyring")
        with open(os.path.join(session.data, "publishingService.data"), "rb") as handle:
            if b"secret" in handle.read():
                fail("the password is in the account list")
        if calls(log) != ["wp.getUsersBlogs", "wp.getUsersBlogs"]:
            fail("dialog calls: %r" % calls(log))

        # An edit keeps the account and its keyring item.
        out = session.run("xmlrpc-account", "--edit", "0", "blogName=Renamed", "ok", expect_rc=0)
        if out.get("edited", {}).get("name") != "Renamed" or len(session.accounts()) != 1:
            fail("edit: %r" % out)

        # A library document with two images: two uploads, then the post with both addresses.
        lib, doc, media = make_library(work, "# Holiday\n\n![one](MEDIA/one.png)\n\n![two](MEDIA/two.png)\n",
                                       ["one.png", "two.png"])
        open(log, "w").close()
        out = session.run("publish", "xmlrpc", doc, "--account", "0", "--library", lib, "--tick", "Local",
                          "--set", "tags=sea,sun", expect_rc=0)
        if out["tag"] != 12 or out["alerts"]:
            fail("publish: %r" % out)
        if sorted(calls(log)) != sorted(["metaWeblog.getCategories", "metaWeblog.newMediaObject",
                                         "metaWeblog.newMediaObject", "metaWeblog.newPost"]):
            fail("publish calls: %r" % calls(log))
        record = out["record"] or fail("no record: %r" % out)
        if record["publishedUUID"] != "101" or sorted(record["medias"]) != [media + "one.png", media + "two.png"]:
            fail("record: %r" % record)
        news = out["categories"][0]
        if news["name"] != "News" or news["children"][0] != {"name": "Local", "checked": True, "children": []}:
            fail("categories: %r" % out["categories"])

        # Again: the post is fetched and edited, nothing uploaded.
        open(log, "w").close()
        out = session.run("publish", "xmlrpc", doc, "--account", "0", "--library", lib, expect_rc=0)
        if sorted(calls(log)) != ["metaWeblog.editPost", "metaWeblog.getCategories", "metaWeblog.getPost"]:
            fail("update calls: %r" % calls(log))
        if not out["fields"]["update"] or out["fields"]["tags"] != "sea,sun" or out["record"]["publishedUUID"] != "101":
            fail("update: %r" % out)

        # Cancel while the images upload: no post, no new record.
        with open(config, "w") as handle:
            json.dump({"delays": {"metaWeblog.newMediaObject": 1.5}}, handle)
        open(log, "w").close()
        out = session.run("publish", "xmlrpc", doc, "--account", "0", "--library", lib, "--no-update",
                          "--cancel-after-ms", "300", expect_rc=0)
        if out["tag"] != 11 or out["alerts"] or out["record"]["publishedUUID"] != "101":
            fail("cancel: %r" % out)
        blog.stdin.close()
        blog.wait(timeout=30)
        if "metaWeblog.newPost" in calls(log):
            fail("a post after Cancel: %r" % calls(log))
        print("xmlrpc: ok")
    finally:
        if blog.poll() is None:
            blog.kill()


if __name__ == "__main__":
    main()
