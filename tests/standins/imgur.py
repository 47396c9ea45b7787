#!/usr/bin/python3
"""Stand-in of Imgur's OAuth 2 token endpoint and image upload.

POST /oauth2/token (form): grant_type "refresh_token" with a refresh token the host gave out
(--refresh-token at the start) and the client pair --client-id / --client-secret. Refresh tokens
rotate: the one used is spent and a new one comes back with a new bearer token that lasts
--expires-in seconds. A wrong client gets 401 {"error": "invalid_client"}, a spent or unknown
refresh token 400 {"error": "invalid_grant"}.

POST /3/image: the image bytes as the whole body, "Authorization: Bearer <token>" of a token that
has not expired (else 403 with Imgur's error shape; with --uses-per-token N a token expires after N
uploads), a "Slug" header and an image content type.
Answers {"data": {"id", "link"}, "success": true, "status": 200}.

POST /_admin/expire lets every bearer token given out so far expire (tests of renewal);
GET /_admin/state shows the live refresh tokens.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("Imgur")
app.parser.add_argument("--client-id", default="imgur-client")
app.parser.add_argument("--client-secret", default="imgur-secret")
app.parser.add_argument("--refresh-token", action="append", default=[], help="a refresh token the host knows")
app.parser.add_argument("--expires-in", type=int, default=3600)
app.parser.add_argument("--link-host", default="https://i.imgur.example")
app.parser.add_argument("--uses-per-token", type=int, default=0, help="a bearer token expires after this many uploads")

state = {"refresh": set(), "access": {}, "uses": {}, "counter": 0, "started": False}


def start():
    if not state["started"]:
        state["refresh"].update(app.args.refresh_token)
        state["started"] = True


def next_number():
    state["counter"] += 1
    return state["counter"]


@app.route("POST", r"/oauth2/token")
def token(request):
    with app.lock:
        start()
        form = request.form
        if form.get("client_id") != app.args.client_id or form.get("client_secret") != app.args.client_secret:
            return Response.json({"error": "invalid_client", "error_description": "Invalid client credentials"}, 401)
        if form.get("grant_type") != "refresh_token":
            return Response.json({"error": "unsupported_grant_type"}, 400)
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
