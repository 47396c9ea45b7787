#!/usr/bin/python3
"""Stands in for Imgur's OAuth 2 sign-in, its token endpoint and its image upload.

GET /oauth2/authorize (client_id, response_type=code, state): a user who agrees at once; 302 to
the application's registered callback (--redirect, else "/imgur-callback" of the stand-in) with a
fresh code and the state. With --lose-response-type N the first N such requests are sent back to
the authorization address without response_type first, as the service's login page once did.
Without response_type the address shows a page that leads nowhere.

POST /oauth2/token (form, with the client pair --client-id / --client-secret; a wrong client gets
401 {"error": "invalid_client"}):
- grant_type=authorization_code with a code (once): {"access_token", "refresh_token", "expires_in",
  "token_type", "account_id", "account_username"} (the user name left out when given empty).
- grant_type=refresh_token with a refresh token the host gave out (--refresh-token at the start, or
  one of its answers). Refresh tokens rotate: the one used is spent and a new one comes back with a
  new bearer token that lasts --expires-in seconds. A spent or unknown refresh token gets 400
  {"error": "invalid_grant"}.

POST /3/image: the image bytes as the whole body, "Authorization: Bearer <token>" of a token that
has not expired (else 403 with Imgur's error shape; with --uses-per-token N a token expires after N
uploads), a "Slug" header and an image content type.
Answers {"data": {"id", "link"}, "success": true, "status": 200}.

POST /_admin/expire lets every bearer token given out so far expire (tests of renewal);
GET /_admin/state shows the live refresh tokens.
"""

import itertools
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("Imgur")
app.parser.add_argument("--client-id", default="imgur-client")
app.parser.add_argument("--client-secret", default="imgur-secret")
app.parser.add_argument("--refresh-token", action="append", default=[], help="a refresh token the host knows")
app.parser.add_argument("--expires-in", type=int, default=3600)
app.parser.add_argument("--link-host", default="https://i.imgur.example")
app.parser.add_argument("--uses-per-token", type=int, default=0, help="a bearer token expires after this many uploads")
app.parser.add_argument("--redirect", default="",
                        help="the application's registered callback address (default: /imgur-callback here)")
app.parser.add_argument("--user-name", default="someone")
app.parser.add_argument("--lose-response-type", type=int, default=0)

state = {"refresh": set(), "access": {}, "uses": {}, "counter": 0, "started": False}
codes = set()
lost = itertools.count(1)


def start():
    if not state["started"]:
        state["refresh"].update(app.args.refresh_token)
        state["started"] = True


def next_number():
    state["counter"] += 1
    return state["counter"]


def refuse(text, status=400):
    return Response.json({"data": {"error": text}, "success": False, "status": status}, status)


@app.route("GET", r"/oauth2/authorize")
def authorize(request):
    query = request.query
    if query.get("client_id") != app.args.client_id:
        return refuse("unknown client_id")
    if "response_type" not in query:
        return Response.text("<html><head><title>Nowhere</title></head><body>Signed in, but nowhere to go.</body></html>",
                             200, "text/html")
    if query["response_type"] != "code":
        return refuse("response_type must be code")
    with app.lock:
        lose = next(lost) <= app.args.lose_response_type
    if lose:
        address = "/oauth2/authorize?" + urllib.parse.urlencode([("client_id", query["client_id"])])
        return Response(302, b"", "text/plain", {"Location": address})
    with app.lock:
        code = "imgur-code-%d" % next_number()
        codes.add(code)
    pairs = [("code", code)]
    if "state" in query:
        pairs.append(("state", query["state"]))
    redirect = app.args.redirect or "http://127.0.0.1:%d/imgur-callback" % request.port
    return Response(302, b"", "text/plain",
                    {"Location": redirect + ("&" if "?" in redirect else "?") + urllib.parse.urlencode(pairs)})


def code_token(form):
    with app.lock:
        start()
        known = form.get("code", "") in codes
        codes.discard(form.get("code", ""))
        if not known:
            return refuse("unknown code")
        number = next_number()
        access, fresh = "imgur-access-%d" % number, "imgur-refresh-%d" % number
        state["refresh"].add(fresh)
        state["access"][access] = time.time() + 315360000
    answer = {"access_token": access, "refresh_token": fresh, "expires_in": 315360000, "token_type": "bearer",
              "account_id": 4242}
    if app.args.user_name:
        answer["account_username"] = app.args.user_name
    return answer


@app.route("POST", r"/oauth2/token")
def token(request):
    form = request.form
    if form.get("client_id") != app.args.client_id or form.get("client_secret") != app.args.client_secret:
        return Response.json({"error": "invalid_client", "error_description": "Invalid client credentials"}, 401)
    if form.get("grant_type") == "authorization_code":
        return code_token(form)
    if form.get("grant_type") != "refresh_token":
        return Response.json({"error": "unsupported_grant_type"}, 400)
    with app.lock:
        start()
        old = form.get("refresh_token", "")
        if old not in state["refresh"]:
            return Response.json({"error": "invalid_grant", "error_description": "Invalid refresh token"}, 400)
        state["refresh"].discard(old)
        number = next_number()
        fresh = "imgur-refresh-%d" % number
        access = "imgur-access-%d" % number
        state["refresh"].add(fresh)
        state["access"][access] = time.time() + app.args.expires_in
        return {"access_token": access, "expires_in": app.args.expires_in, "token_type": "bearer",
                "scope": None, "refresh_token": fresh, "account_id": 42, "account_username": "someone"}


def imgur_error(status, message):
    return Response.json({"data": {"error": message, "request": "/3/image", "method": "POST"},
                          "success": False, "status": status}, status)


@app.route("POST", r"/3/image")
def image(request):
    with app.lock:
        start()
        authorization = request.header("authorization", "")
        bearer = authorization[len("Bearer "):] if authorization.startswith("Bearer ") else ""
        expiry = state["access"].get(bearer)
        if expiry is None or expiry <= time.time():
            return imgur_error(403, "The access token provided is invalid.")
        state["uses"][bearer] = state["uses"].get(bearer, 0) + 1
        if app.args.uses_per_token and state["uses"][bearer] >= app.args.uses_per_token:
            state["access"][bearer] = 0
        slug = request.header("slug")
        if not slug:
            return imgur_error(400, "No Slug header")
        if not request.content_type.startswith("image/"):
            return imgur_error(400, "File type invalid (1)")
        if not request.body:
            return imgur_error(400, "No image data was sent to the upload api")
        number = next_number()
        extension = slug.rpartition(".")[2] if "." in slug else "png"
        return {"data": {"id": "img%d" % number, "link": "%s/img%d.%s" % (app.args.link_host, number, extension),
                         "size": len(request.body)}, "success": True, "status": 200}


@app.route("POST", r"/_admin/expire")
def expire(request):
    with app.lock:
        for access in state["access"]:
            state["access"][access] = 0
        return {"expired": len(state["access"])}


@app.route("GET", r"/_admin/state")
def show_state(request):
    with app.lock:
        start()
        return {"refresh": sorted(state["refresh"]), "access": len(state["access"])}


if __name__ == "__main__":
    app.main()
