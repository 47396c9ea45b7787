#!/usr/bin/python3
"""A WordPress or MetaWeblog blog over XML-RPC, dispatched by Python's own xmlrpc.server.

Methods: wp.getUsersBlogs, blogger.getUsersBlogs, metaWeblog.getCategories,
metaWeblog.newMediaObject, metaWeblog.newPost, metaWeblog.editPost, metaWeblog.getPost. Every call
checks the user name and password (--user, --password) and answers a wrong pair with WordPress's
fault 403 "Incorrect username or password.".

Endpoints: any path ending in "/xmlrpc.php" and "/RPC2". "/html/xmlrpc.php" answers every POST with
an HTML page (no XML-RPC), "/latin1/xmlrpc.php" with bytes that are not UTF-8. GET /state gives
the blog's posts and media as JSON; GET /uploads/<file> a stored image.

--config FILE is read afresh for every call (JSON, every key optional):
  "categories": "nested" (default: News > Local, Travel > Local, Empty), "loop" (parents that loop,
      a category its own parent, a repeated id), "description" (rows with only a description),
      or a list of category structs as they are to be sent
  "blogs": the list wp.getUsersBlogs answers (default: one blog, id 7)
  "faults": {"method": [code, "text"]}: that method answers with the fault
  "failImages": ["name.png"]: newMediaObject of those file names answers a fault
  "delays": {"method": seconds}: that method answers late
"""

import datetime
import json
import os
import sys
import threading
import time
import xmlrpc.client
import xmlrpc.server

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("a WordPress or MetaWeblog blog over XML-RPC")
app.parser.add_argument("--user", default="writer")
app.parser.add_argument("--password", default="secret")
app.parser.add_argument("--config", help="JSON file of categories, blogs, faults and delays")

blog_lock = threading.Lock()
posts = {}    # id -> post struct as stored
media = []    # {"id", "name", "type", "size", "url"}
images = {}   # stored file name -> bytes

NESTED = [
    {"categoryId": "1", "parentId": "0", "categoryName": "News", "description": "News"},
    {"categoryId": "2", "parentId": "1", "categoryName": "Local", "description": "Local"},
    {"categoryId": "3", "parentId": "0", "categoryName": "Travel", "description": "Travel"},
    {"categoryId": "4", "parentId": "3", "categoryName": "Local", "description": "Local"},
    {"categoryId": "5", "parentId": "0", "categoryName": "Empty", "description": "Empty"},
]
LOOP = [
    {"categoryId": "10", "parentId": "11", "categoryName": "Ping"},
    {"categoryId": "11", "parentId": "10", "categoryName": "Pong"},
    {"categoryId": "12", "parentId": "12", "categoryName": "Self"},
    {"categoryId": "10", "parentId": "0", "categoryName": "Ping again"},
    {"categoryId": "13", "parentId": "0", "categoryName": "Plain"},
]
DESCRIPTION_ONLY = [
    {"description": "Alpha"},
    {"description": "Beta", "htmlUrl": "http://blog.example/beta"},
    {"categoryName": "", "description": "Gamma"},
]


def config():
    if not app.args.config:
        return {}
    try:
        with open(app.args.config, "r", encoding="utf-8") as handle:
            return json.load(handle)
    except (OSError, ValueError):
        return {}


def check_login(user, password):
    if user != app.args.user or password != app.args.password:
        raise xmlrpc.client.Fault(403, "Incorrect username or password.")


def make_methods(request):
    base = "http://127.0.0.1:%d" % request.port

    def users_blogs(user, password):
        check_login(user, password)
        return config().get("blogs", [{"isAdmin": True, "url": base + "/", "blogid": "7",
                                       "blogName": "Stand-in Blog", "xmlrpc": base + "/xmlrpc.php"}])

    def get_users_blogs(user, password):
        return users_blogs(user, password)

    def blogger_get_users_blogs(appkey, user, password):
        return users_blogs(user, password)

    def get_categories(blog_id, user, password):
        check_login(user, password)
        kind = config().get("categories", "nested")
        if isinstance(kind, list):
            return kind
        return {"loop": LOOP, "description": DESCRIPTION_ONLY}.get(kind, NESTED)

    def new_media_object(blog_id, user, password, struct):
        check_login(user, password)
        name = struct.get("name", "")
        if name in config().get("failImages", []):
            raise xmlrpc.client.Fault(500, "Could not write file %s" % name)
        data = struct.get("bits", b"")
        with blog_lock:
            number = len(media) + 1
            stored = "%d-%s" % (number, name)
            images[stored] = bytes(data)
            record = {"id": str(number), "name": name, "type": struct.get("type", ""), "size": len(data),
                      "overwrite": struct.get("overwrite"), "url": base + "/uploads/" + stored}
            media.append(record)
        return {"id": record["id"], "file": stored, "url": record["url"], "type": record["type"]}

    def new_post(blog_id, user, password, struct, publish):
        check_login(user, password)
        with blog_lock:
            post_id = str(100 + len(posts) + 1)
            posts[post_id] = dict(struct, publish=publish, edits=0)
        return post_id

    def edit_post(post_id, user, password, struct, publish):
        check_login(user, password)
        with blog_lock:
            if str(post_id) not in posts:
                raise xmlrpc.client.Fault(404, "Invalid post ID.")
            edits = posts[str(post_id)]["edits"] + 1
            posts[str(post_id)] = dict(struct, publish=publish, edits=edits)
        return True

    def get_post(post_id, user, password):
        check_login(user, password)
        with blog_lock:
            post = posts.get(str(post_id))
        if post is None:
            raise xmlrpc.client.Fault(404, "Invalid post ID.")
        created = post.get("dateCreated")
        if not isinstance(created, datetime.datetime):
            created = datetime.datetime(2020, 1, 2, 3, 4, 5)
        return {"postid": str(post_id), "title": post.get("title", ""), "description": post.get("description", ""),
                "categories": post.get("categories", []), "mt_keywords": post.get("mt_keywords", ""),
                "wp_slug": post.get("wp_slug", ""), "post_status": post.get("post_status", "publish"),
                "dateCreated": created, "date_created_gmt": created}

    return {
        "wp.getUsersBlogs": get_users_blogs,
        "blogger.getUsersBlogs": blogger_get_users_blogs,
        "metaWeblog.getCategories": get_categories,
        "metaWeblog.newMediaObject": new_media_object,
        "metaWeblog.newPost": new_post,
        "metaWeblog.editPost": edit_post,
        "metaWeblog.getPost": get_post,
    }


def xmlrpc_reply(request):
    methods = make_methods(request)
    dispatcher = xmlrpc.server.SimpleXMLRPCDispatcher(allow_none=True, encoding="utf-8", use_builtin_types=True)

    def dispatch(method, params):
        settings = config()
        delay = settings.get("delays", {}).get(method)
        if delay:
            time.sleep(float(delay))
        fault = settings.get("faults", {}).get(method)
        if fault:
            raise xmlrpc.client.Fault(int(fault[0]), str(fault[1]))
        if method not in methods:
            raise xmlrpc.client.Fault(-32601, "server error. requested method %s does not exist." % method)
        return methods[method](*params)

    return Response(200, dispatcher._marshaled_dispatch(request.body, dispatch), "text/xml")


@app.route("POST", r"/html/xmlrpc\.php")
def html_page(request):
    page = ("<!DOCTYPE html>\n<html><head><title>Welcome</title></head><body>"
            + "<p>This server has no XML-RPC endpoint here. " * 8 + "</p></body></html>\n")
    return Response(200, page, "text/html; charset=utf-8")


@app.route("POST", r"/latin1/xmlrpc\.php")
def latin1_page(request):
    return Response(200, "<html><body>caf\xe9 ferm\xe9</body></html>".encode("latin-1"), "text/html")


@app.route("POST", r"(?:/.*)?/xmlrpc\.php|/RPC2")
def endpoint(request):
    return xmlrpc_reply(request)


@app.route("GET", r"/state")
def state(request):
    with blog_lock:
        shown = {post_id: {key: (value.strftime("%Y-%m-%dT%H:%M:%S") if isinstance(value, datetime.datetime)
                                 else value) for key, value in post.items()}
                 for post_id, post in posts.items()}
        return {"posts": shown, "media": list(media)}


@app.route("GET", r"/uploads/(.+)")
def uploaded(request):
    with blog_lock:
        data = images.get(request.match.group(1))
    if data is None:
        return Response.text("not found", 404)
    return Response(200, data, "application/octet-stream")


if __name__ == "__main__":
    app.main()
