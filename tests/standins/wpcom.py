#!/usr/bin/python3
"""Stands in for WordPress.com on loopback: the OAuth 2 sign-in and the REST API (version 1.1).

Sign-in: a user who agrees at once.
    GET  /oauth2/authorize   client_id, redirect_uri, response_type=code, state: 302 to redirect_uri
                             with a fresh code and the state
    POST /oauth2/token       form client_id, redirect_uri, client_secret, code,
                             grant_type=authorization_code (the code once, with the redirect it was
                             issued for): {"access_token", "blog_id", "blog_url", "token_type"}, a new
                             token each time, good for the API below
    GET  /rest/v1.1/sites/<site>/   the site's "ID", "name", "description", "URL" (name and
                             description left out when given empty)

Publishing: a site's categories, media uploads and posts, as the publish sheet uses them.
    GET  /rest/v1.1/sites/<site>/categories/?number=N   {"found", "categories": [{"ID", "name", "parent", ...}]}
    POST /rest/v1.1/sites/<site>/media/new              multipart, file parts "media[]" only: {"media": [{"ID", "URL"}]}
    POST /rest/v1.1/sites/<site>/posts/new              form: a new post
    POST /rest/v1.1/sites/<site>/posts/<id>             form: updates that post (404 when unknown)
    GET  /rest/v1.1/sites/<site>/posts/<id>             the post: title, date, slug, status, tags and
                                                        categories as objects keyed by name
Every API request needs "Authorization: Bearer <token>" (any letter case of "Bearer") with --token
or a token the sign-in handed out; a wrong one gets 401 with WordPress.com's {"error", "message"}. A post form must carry exactly the
fields the service reads; bad ones get 400 with a message.

Options: --token (default "wpcom-token"), --site (the site id, default 7001), --categories FILE
(JSON list of category objects; default: a small tree with a parent loop and a category that only
has a description); for the sign-in --client-id (default "wpcom-client"), --client-secret (default
"wpcom-secret"), --blog-url, --site-name, --site-description.
"""

import itertools
import json
import os
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("WordPress.com REST API")
app.parser.add_argument("--token", default="wpcom-token")
app.parser.add_argument("--site", default="7001")
app.parser.add_argument("--categories")
app.parser.add_argument("--client-id", default="wpcom-client")
app.parser.add_argument("--client-secret", default="wpcom-secret")
app.parser.add_argument("--blog-url", default="https://someone.wordpress.example")
app.parser.add_argument("--site-name", default="Someone's Blog")
app.parser.add_argument("--site-description", default="Notes")

DEFAULT_CATEGORIES = [
    {"ID": 1, "name": "News", "parent": 0},
    {"ID": 2, "name": "Tech", "parent": 0},
    {"ID": 3, "name": "Qt", "parent": 2},
    {"ID": 4, "name": "Loop A", "parent": 5},
    {"ID": 5, "name": "Loop B", "parent": 4},
    {"ID": 6, "name": "", "description": "Described", "parent": 0},
]

POST_FIELDS = {"title", "content", "type", "date", "status", "categories", "tags", "slug"}

lock = threading.Lock()
state = {"posts": {}, "next_post": 101, "next_media": 501}
signin_counter = itertools.count(1)
codes = {}              # code -> redirect_uri (unused codes only)
issued_tokens = set()   # access tokens the sign-in handed out


def error(status, code, message):
    return Response.json({"error": code, "message": message}, status)


def categories():
    if app.args.categories:
        with open(app.args.categories, "r", encoding="utf-8") as handle:
            return json.load(handle)
    return DEFAULT_CATEGORIES


def check(request):
    """None when the request may go on, else the error response."""
    authorization = request.header("authorization", "")
    scheme, _, token = authorization.partition(" ")
    with lock:
        known = token == app.args.token or token in issued_tokens
    if scheme.lower() != "bearer" or not known:
        return error(401, "unauthorized", "An active access token must be used to access this site.")
    if request.match.group(1) != app.args.site:
        return error(404, "unknown_blog", "Unknown blog")
    return None


def post_reply(post, port):
    by_id = {str(c.get("ID")): c for c in categories()}
    names = [by_id[i]["name"] or by_id[i].get("description", "") for i in post["categories"] if i in by_id]
    return {
        "ID": post["ID"],
        "site_ID": int(app.args.site),
        "title": post["title"],
        "content": post["content"],
        "date": post["date"],
        "slug": urllib.parse.quote(post["slug"]),
        "status": post["status"],
        "URL": "http://127.0.0.1:%d/%d/" % (port, post["ID"]),
        "tags": {name: {"name": name} for name in post["tags"]},
        "categories": {name: {"name": name} for name in names},
    }


def save_post(request, post_id):
    form = dict(request.form_list)
    names = set(name for name, _ in request.form_list)
    if names != POST_FIELDS or len(request.form_list) != len(POST_FIELDS):
        return error(400, "invalid_input", "post fields: %s" % sorted(names))
    if form["type"] != "post" or form["status"] not in ("publish", "draft"):
        return error(400, "invalid_input", "type or status")
    post = {
        "ID": post_id,
        "title": form["title"],
        "content": form["content"],
        "date": form["date"],
        "slug": form["slug"],
        "status": form["status"],
        "tags": [t.strip() for t in form["tags"].split(",") if t.strip()],
        "categories": [c for c in form["categories"].split(",") if c],
    }
    state["posts"][post_id] = post
    return post_reply(post, request.port)


def refuse_signin(text, status=400):
    return Response.json({"error": "invalid_request", "error_description": text}, status)


@app.route("GET", r"/oauth2/authorize")
def authorize(request):
    query = request.query
    if query.get("client_id") != app.args.client_id:
        return refuse_signin("unknown client_id")
    if query.get("response_type") != "code" or not query.get("redirect_uri"):
        return refuse_signin("response_type=code and redirect_uri are required")
    code = "wpcom-code-%d" % next(signin_counter)
    with lock:
        codes[code] = query["redirect_uri"]
    pairs = [("code", code)]
    if "state" in query:
        pairs.append(("state", query["state"]))
    redirect = query["redirect_uri"]
    return Response(302, b"", "text/plain",
                    {"Location": redirect + ("&" if "?" in redirect else "?") + urllib.parse.urlencode(pairs)})


@app.route("POST", r"/oauth2/token")
def signin_token(request):
    form = request.form
    if form.get("client_id") != app.args.client_id or form.get("client_secret") != app.args.client_secret:
        return refuse_signin("bad client", 401)
    if form.get("grant_type") != "authorization_code":
        return refuse_signin("grant_type must be authorization_code")
    with lock:
        redirect = codes.pop(form.get("code", ""), None)
    if redirect is None or redirect != form.get("redirect_uri"):
        return refuse_signin("unknown code or another redirect_uri")
    access = "wpcom-token-%d" % next(signin_counter)
    with lock:
        issued_tokens.add(access)
    return {"access_token": access, "token_type": "bearer", "blog_id": app.args.site,
            "blog_url": app.args.blog_url, "scope": ""}


@app.route("GET", r"/rest/v1\.1/sites/([^/]+)/?")
def site(request):
    refused = check(request)
    if refused:
        return refused
    answer = {"ID": int(app.args.site), "URL": app.args.blog_url}
    if app.args.site_name:
        answer["name"] = app.args.site_name
    if app.args.site_description:
        answer["description"] = app.args.site_description
    return answer


@app.route("GET", r"/rest/v1\.1/sites/([^/]+)/categories/?")
def list_categories(request):
    refused = check(request)
    if refused:
        return refused
    if request.query.get("number") is None:
        return error(400, "invalid_input", "number")
    listed = categories()[:int(request.query["number"])]
    return {"found": len(listed), "categories": listed}


@app.route("POST", r"/rest/v1\.1/sites/([^/]+)/media/new")
def new_media(request):
    refused = check(request)
    if refused:
        return refused
    if request.form_list or not request.file_list or any(name != "media[]" for name, _ in request.file_list):
        return error(400, "invalid_input", "only media[] file parts are taken")
    media = []
    with lock:
        for _, upload in request.file_list:
            if not upload["data"] or not upload["type"].startswith("image/"):
                return error(400, "invalid_input", "not an image: %s" % upload["filename"])
            media_id = state["next_media"]
            state["next_media"] += 1
            media.append({"ID": media_id, "file": upload["filename"], "mime_type": upload["type"],
                          "URL": "http://127.0.0.1:%d/files/%d/%s" % (request.port, media_id,
                                                                       urllib.parse.quote(upload["filename"]))})
    return {"media": media}


@app.route("POST", r"/rest/v1\.1/sites/([^/]+)/posts/new")
def new_post(request):
    refused = check(request)
    if refused:
        return refused
    with lock:
        post_id = state["next_post"]
        state["next_post"] += 1
        return save_post(request, post_id)


@app.route("*", r"/rest/v1\.1/sites/([^/]+)/posts/(\d+)")
def one_post(request):
    refused = check(request)
    if refused:
        return refused
    post_id = int(request.match.group(2))
    with lock:
        if post_id not in state["posts"]:
            return error(404, "unknown_post", "Unknown post")
        if request.method == "GET":
            return post_reply(state["posts"][post_id], request.port)
        if request.method == "POST":
            return save_post(request, post_id)
    return error(405, "invalid_method", request.method)


if __name__ == "__main__":
    app.main()
