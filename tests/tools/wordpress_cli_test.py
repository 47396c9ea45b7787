#!/usr/bin/python3
"""vorn-dev xmlrpc-account and publish xmlrpc against a real WordPress on 127.0.0.1
(tools/wordpress-standin.sh, started by the test fixture), with a keyring of their own (run under
tools/with-keyring.sh).
  account: the dialog adds the blog with the name and id WordPress gives, the password in the
           keyring; a wrong password shows WordPress's fault.
  publish: a category tree made on the server shows nested; a document with two images is
           published, and its update edits the same post (no second post, no second upload).
Usage: wordpress_cli_test.py account|publish VORN_DEV WORK_DIR WORDPRESS_DIR"""

import os
import sys
import uuid
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xmlrpc_cli_support import Session, fail, keyring_secret, make_library  # noqa: E402


def blog_settings(folder):
    settings = {}
    with open(os.path.join(folder, "env"), encoding="utf-8") as handle:
        for line in handle:
            name, _, value = line.strip().partition("=")
            settings[name] = value
    return settings


def add_account(session, blog):
    return session.run("xmlrpc-account", "--type", "1", "blogURL=" + blog["URL"], "account=" + blog["USER"],
                       "--password-stdin", "ok", stdin=blog["PASSWORD"] + "\n", expect_rc=0)


def check_account(session, blog):
    out = add_account(session, blog)
    added = out.get("added") or fail("no account added: %r" % out)
    server = xmlrpc.client.ServerProxy(blog["ENDPOINT"])
    first = server.wp.getUsersBlogs(blog["USER"], blog["PASSWORD"])[0]
    if added["name"] != first["blogName"] or added["blogId"] != int(first["blogid"]) \
            or added["url"] != blog["URL"] or added["xmlrpc"] != blog["ENDPOINT"] or added["serviceType"] != 10:
        fail("added %r, WordPress lists %r" % (added, first))
    if keyring_secret(added["keychainAccount"]) != blog["PASSWORD"]:
        fail("the password is not in the keyring")

    out = session.run("xmlrpc-account", "--type", "1", "blogURL=" + blog["URL"], "account=" + blog["USER"],
                      "--password-stdin", "ok", stdin="not-the-password\n", expect_rc=1)
    if out["alerts"] != [["Error:", "Incorrect username or password. Error Code:403"]] or "added" in out:
        fail("wrong password: %r" % out)
    if len(session.accounts()) != 1:
        fail("an account was added with a wrong password")


def tags(text):
    """WordPress gives tags back as "a, b"."""
    return sorted(tag.strip() for tag in text.split(","))


def find(categories, name):
    for category in categories:
        if category["name"] == name:
            return category
    return None


def check_publish(session, blog):
    server = xmlrpc.client.ServerProxy(blog["ENDPOINT"])
    user, password = blog["USER"], blog["PASSWORD"]
    add_account(session, blog)

    # A category tree made on the server.
    suffix = uuid.uuid4().hex[:8]
    parent_name, child_name = "Travel " + suffix, "Islands " + suffix
    parent = server.wp.newCategory(1, user, password, {"name": parent_name, "parent_id": 0})
    server.wp.newCategory(1, user, password, {"name": child_name, "parent_id": int(parent)})

    def counts():
        posts = server.metaWeblog.getRecentPosts(1, user, password, 1000)
        media = server.wp.getMediaLibrary(1, user, password, {"number": 1000})
        return len(posts), len(media)
    posts_before, media_before = counts()

    lib, doc, media = make_library(session.work, "# Island hopping\n\n![one](MEDIA/one.png)\n\n![two](MEDIA/two.png)\n",
                                   ["one.png", "two.png"])
    out = session.run("publish", "xmlrpc", doc, "--account", "0", "--library", lib, "--tick", child_name,
                      "--set", "tags=sea,sun", expect_rc=0)
    if out["tag"] != 12 or out["alerts"]:
        fail("publish: %r" % out)
    shown = find(out["categories"], parent_name)
    if not shown or [child["name"] for child in shown["children"]] != [child_name] or not shown["children"][0]["checked"]:
        fail("the category tree is not nested: %r" % out["categories"])
    post_id = out["record"]["publishedUUID"]
    if sorted(out["record"]["medias"]) != [media + "one.png", media + "two.png"]:
        fail("record: %r" % out["record"])
    post = server.metaWeblog.getPost(post_id, user, password)
    uploads = [url for url in out["record"]["medias"].values() if "/wp-content/uploads/" in url]
    if len(uploads) != 2 or not all(url in post["description"] for url in uploads) or media in post["description"]:
        fail("the post's body does not show both uploaded images: %r" % post["description"])
    if post["title"] != "Island hopping" or child_name not in post["categories"] or tags(post["mt_keywords"]) != ["sea", "sun"]:
        fail("post: %r" % post)
    if counts() != (posts_before + 1, media_before + 2):
        fail("one post and two images expected: %r then %r" % ((posts_before, media_before), counts()))

    # The update edits that post: no second post, no second upload.
    out = session.run("publish", "xmlrpc", doc, "--account", "0", "--library", lib, "--set", "title=Island hopping, again",
                      expect_rc=0)
    if out["tag"] != 12 or out["record"]["publishedUUID"] != post_id or not out["fields"]["update"]:
        fail("update: %r" % out)
    if tags(out["fields"]["tags"]) != ["sea", "sun"]:
        fail("the published post's tags were not fetched: %r" % out["fields"])
    if counts() != (posts_before + 1, media_before + 2):
        fail("the update made a post or an upload: %r" % (counts(),))
    if server.metaWeblog.getPost(post_id, user, password)["title"] != "Island hopping, again":
        fail("the post was not edited")


def main():
    mode, vorn_dev, work, folder = sys.argv[1:5]
    session = Session(vorn_dev, work)
    blog = blog_settings(folder)
    {"account": check_account, "publish": check_publish}[mode](session, blog)
    print("wordpress: ok")


if __name__ == "__main__":
    main()
