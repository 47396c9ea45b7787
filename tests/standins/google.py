#!/usr/bin/python3
"""Stands in for Google's sign-in and OAuth 2 token endpoint, the user profile, the Blogger API v3
and the photo-album feed on loopback.

    GET  /o/oauth2/auth                                      client_id, redirect_uri on 127.0.0.1,
                                                             response_type=code, scope, access_type=offline,
                                                             state: a user who agrees at once; 302 to
                                                             redirect_uri with a fresh code and the state
    POST /oauth2/v3/token                                    form grant_type=refresh_token, refresh_token,
                                                             client_id, client_secret: {"access_token", ...};
                                                             or grant_type=authorization_code, code (once,
                                                             with the redirect_uri it was issued for):
                                                             {"access_token", "refresh_token", ...}, new
                                                             tokens each time
    GET  /plus/v1/people/me                                  {"id", "displayName"}
    GET  /blogger/v3/users/self/blogs                        {"kind", "items": [{"id", "name", "url"}...]}
    POST /data/feed/api/user/default/albumid/default?imgmax=d  image bytes with "Slug" and an image
                                                             Content-Type: an Atom entry whose
                                                             <content src="..."> is the photo's address
    POST /blogger/v3/blogs/<blog>/posts/?fetchImages=true&isDraft=true|false    JSON post: a new post
    PUT  /blogger/v3/blogs/<blog>/posts/<id>?fetchImages=true&publish=..&revert=..  replaces that post
    POST /_admin/expire                                      every access token the refresh handed out expires
A wrong client gets 401 {"error": "invalid_client"}, an unknown refresh token or code 400 {"error":
"invalid_grant" or "invalid_request", "error_description"}; the profile, the feed and the Blogger
API need "Authorization: Bearer <an access token handed out>", not expired, and answer 401 in
Google's {"error": {"code", "message"}} otherwise; malformed posts get 400.

Options: --refresh-token (repeatable; default "google-refresh"), --client-id (default
"google-client"), --client-secret (default "google-secret"), --access-token (default
"google-access"), --expires-in SECONDS (default 3599), --rotate (each refresh spends its refresh
token and hands out a new one), --refuse-slug-once NAME (the first upload of a file of that name
gets 500); for the sign-in --user-id, --display-name (left out when empty), --blogs (JSON list of
{id, name, url}).
"""

import itertools
import json
import os
import sys
import threading
import time
import urllib.parse
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("Google OAuth 2, Blogger API v3 and photo feed")
app.parser.add_argument("--refresh-token", action="append", default=[])
app.parser.add_argument("--client-id", default="google-client")
app.parser.add_argument("--client-secret", default="google-secret")
app.parser.add_argument("--access-token", default="google-access")
app.parser.add_argument("--expires-in", type=int, default=3599)
app.parser.add_argument("--rotate", action="store_true")
app.parser.add_argument("--refuse-slug-once")
app.parser.add_argument("--user-id", default="104200")
app.parser.add_argument("--display-name", default="Someone")
app.parser.add_argument("--blogs", default="[]", help="JSON list of {id, name, url}")

POST_KEYS = {"title", "content", "kind", "labels", "published", "blog"}

lock = threading.Lock()
state = {"posts": {}, "next_post": 9001, "next_photo": 1, "refused": False, "refresh": None, "expires": float("inf"),
         "next_refresh": 1}
signin_counter = itertools.count(1)
codes = {}              # code -> redirect_uri (unused codes only)
issued_tokens = set()   # access tokens the sign-in handed out


def refresh_tokens():
    if state["refresh"] is None:
        state["refresh"] = set(app.args.refresh_token or ["google-refresh"])
    return state["refresh"]


def api_error(status, message):
    return Response.json({"error": {"code": status, "message": message, "errors": [{"message": message}]}}, status)


def bearer_refused(request):
    authorization = request.header("authorization", "")
    with lock:
        refreshed = authorization == "Bearer " + app.args.access_token and state["expires"] > time.time()
        known = refreshed or (authorization.startswith("Bearer ") and authorization[7:] in issued_tokens)
    if not known:
        return api_error(401, "Invalid Credentials")
    return None


def refuse_signin(text, status=400):
    return Response.json({"error": "invalid_request", "error_description": text}, status)


@app.route("GET", r"/o/oauth2/auth")
def authorize(request):
    query = request.query
    if query.get("client_id") != app.args.client_id:
        return refuse_signin("unknown client_id")
    redirect = query.get("redirect_uri", "")
    if not redirect.startswith("http://127.0.0.1:"):
        return refuse_signin("redirect_uri must be a loopback address")
    if query.get("response_type") != "code" or not query.get("scope") or query.get("access_type") != "offline":
        return refuse_signin("response_type=code, scope and access_type=offline are required")
    code = "google-code-%d" % next(signin_counter)
    with lock:
        codes[code] = redirect
    pairs = [("code", code)]
    if "state" in query:
        pairs.append(("state", query["state"]))
    return Response(302, b"", "text/plain", {"Location": redirect + "?" + urllib.parse.urlencode(pairs)})


def code_token(form):
    with lock:
        redirect = codes.pop(form.get("code", ""), None)
    if redirect is None or redirect != form.get("redirect_uri"):
        return refuse_signin("unknown code or another redirect_uri")
    n = next(signin_counter)
    access = "google-access-%d" % n
    with lock:
        issued_tokens.add(access)
    return {"access_token": access, "refresh_token": "google-refresh-%d" % n, "expires_in": 3600,
            "token_type": "Bearer"}


@app.route("GET", r"/plus/v1/people/me")
def profile(request):
    refused = bearer_refused(request)
    if refused:
        return refused
    answer = {"kind": "plus#person", "id": app.args.user_id}
    if app.args.display_name:
        answer["displayName"] = app.args.display_name
    return answer


@app.route("GET", r"/blogger/v3/users/self/blogs")
def blogs(request):
    refused = bearer_refused(request)
    if refused:
        return refused
    return {"kind": "blogger#blogList", "items": json.loads(app.args.blogs)}


@app.route("POST", r"/oauth2/v3/token")
def token(request):
    form = request.form
    if form.get("grant_type") not in ("refresh_token", "authorization_code"):
        return Response.json({"error": "unsupported_grant_type", "error_description": "Invalid grant_type"}, 400)
    if form.get("client_id") != app.args.client_id or form.get("client_secret") != app.args.client_secret:
        return Response.json({"error": "invalid_client", "error_description": "The OAuth client was not found."}, 401)
    if form.get("grant_type") == "authorization_code":
        return code_token(form)
    with lock:
        tokens = refresh_tokens()
        old = form.get("refresh_token")
        if old not in tokens:
            return Response.json({"error": "invalid_grant", "error_description": "Token has been expired or revoked."}, 400)
        state["expires"] = time.time() + app.args.expires_in
        reply = {"access_token": app.args.access_token, "expires_in": app.args.expires_in, "token_type": "Bearer"}
        if app.args.rotate:
            tokens.discard(old)
            reply["refresh_token"] = "google-refresh-%d" % state["next_refresh"]
            state["next_refresh"] += 1
            tokens.add(reply["refresh_token"])
        return reply


@app.route("POST", r"/data/feed/api/user/default/albumid/default")
def photo(request):
    refused = bearer_refused(request)
    if refused:
        return refused
    slug = request.header("slug", "")
    content_type = request.header("content-type", "")
    if request.query.get("imgmax") != "d" or not slug or not content_type.startswith("image/") or not request.body:
        return Response.text("Bad photo upload: imgmax, Slug, Content-Type and bytes are needed", 400)
    with lock:
        if urllib.parse.unquote(slug) == app.args.refuse_slug_once and not state["refused"]:
            state["refused"] = True
            return Response.text("Internal error while storing the photo", 500)
        number = state["next_photo"]
        state["next_photo"] += 1
    address = "http://127.0.0.1:%d/photos/%d/%s" % (request.port, number, urllib.parse.quote(urllib.parse.unquote(slug)))
    entry = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<entry xmlns="http://www.w3.org/2005/Atom" xmlns:gphoto="http://schemas.google.com/photos/2007">'
             '<id>photo-%d</id><title>%s</title><content type=%s src=%s/></entry>'
             % (number, escape(slug), quoteattr(content_type), quoteattr(address)))
    return Response(201, entry, "application/atom+xml; charset=UTF-8")


def check_post(request, blog):
    body = request.json
    if not isinstance(body, dict) or set(body) != POST_KEYS:
        return api_error(400, "post keys: %s" % (sorted(body) if isinstance(body, dict) else body))
    if body["kind"] != "blogger#post" or not isinstance(body["labels"], list) \
            or body["blog"] != {"id": int(blog)} or not isinstance(body["blog"]["id"], int):
        return api_error(400, "kind, labels or blog")
    if request.query.get("fetchImages") != "true":
        return api_error(400, "fetchImages")
    return None


def post_reply(request, blog, post_id, post):
    return {"kind": "blogger#post", "id": post_id, "blog": {"id": blog}, "title": post["title"],
            "url": "http://127.0.0.1:%d/%s.html" % (request.port, post_id), "labels": post["labels"],
            "published": post["published"], "status": post["status"]}


@app.route("POST", r"/blogger/v3/blogs/(\d+)/posts/?")
def new_post(request):
    refused = bearer_refused(request) or check_post(request, request.match.group(1))
    if refused:
        return refused
    draft = request.query.get("isDraft")
    if draft not in ("true", "false"):
        return api_error(400, "isDraft")
    with lock:
        post_id = str(state["next_post"])
        state["next_post"] += 1
        post = dict(request.json, status="DRAFT" if draft == "true" else "LIVE")
        state["posts"][post_id] = post
    return post_reply(request, request.match.group(1), post_id, post)


@app.route("PUT", r"/blogger/v3/blogs/(\d+)/posts/([^/]+)")
def put_post(request):
    refused = bearer_refused(request) or check_post(request, request.match.group(1))
    if refused:
        return refused
    pair = (request.query.get("publish"), request.query.get("revert"))
    if pair not in (("true", "false"), ("false", "true")):
        return api_error(400, "publish and revert")
    post_id = request.match.group(2)
    with lock:
        if post_id not in state["posts"]:
            return api_error(404, "Not Found")
        post = dict(request.json, status="LIVE" if pair[0] == "true" else "DRAFT")
        state["posts"][post_id] = post
    return post_reply(request, request.match.group(1), post_id, post)


@app.route("POST", r"/_admin/expire")
def expire(request):
    with lock:
        state["expires"] = 0
    return {"expired": True}


if __name__ == "__main__":
    app.main()
