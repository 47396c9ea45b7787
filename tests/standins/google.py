#!/usr/bin/python3
"""Stand-in of Google's OAuth 2 token endpoint and the photo-album feed.

POST /oauth2/v3/token (form): grant_type "refresh_token" with a refresh token the host knows
(--refresh-token) and the client pair --client-id / --client-secret; answers a bearer token that
lasts --expires-in seconds ({"access_token", "expires_in", "token_type"}; with --rotate also a new
"refresh_token", the old one spent). A wrong client gets 401 {"error": "invalid_client"}, an unknown
refresh token 400 {"error": "invalid_grant"}.

POST /data/feed/api/user/default/albumid/default?imgmax=d: the image bytes as the whole body,
"Authorization: Bearer <token>" of a live token (else 401), a "Slug" header and an image content
type. Answers an Atom entry whose content element's src is the photo's address.

POST /_admin/expire lets every bearer token given out so far expire.
"""

import os
import sys
import time
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("Google OAuth 2 and photo-album feed")
app.parser.add_argument("--client-id", default="google-client")
app.parser.add_argument("--client-secret", default="google-secret")
app.parser.add_argument("--refresh-token", action="append", default=[], help="a refresh token the host knows")
app.parser.add_argument("--expires-in", type=int, default=3600)
app.parser.add_argument("--rotate", action="store_true", help="give a new refresh token with every refresh")

state = {"refresh": set(), "access": {}, "counter": 0, "started": False}


def start():
    if not state["started"]:
        state["refresh"].update(app.args.refresh_token)
        state["started"] = True


@app.route("POST", r"/oauth2/v3/token")
def token(request):
    with app.lock:
        start()
        form = request.form
        if form.get("client_id") != app.args.client_id or form.get("client_secret") != app.args.client_secret:
            return Response.json({"error": "invalid_client", "error_description": "The OAuth client was not found."}, 401)
        if form.get("grant_type") != "refresh_token":
            return Response.json({"error": "unsupported_grant_type"}, 400)
        old = form.get("refresh_token", "")
        if old not in state["refresh"]:
            return Response.json({"error": "invalid_grant", "error_description": "Token has been expired or revoked."}, 400)
        state["counter"] += 1
        access = "google-access-%d" % state["counter"]
        state["access"][access] = time.time() + app.args.expires_in
        reply = {"access_token": access, "expires_in": app.args.expires_in, "token_type": "Bearer"}
        if app.args.rotate:
            state["refresh"].discard(old)
            fresh = "google-refresh-%d" % state["counter"]
            state["refresh"].add(fresh)
            reply["refresh_token"] = fresh
        return reply


@app.route("POST", r"/data/feed/api/user/default/albumid/default")
def photo(request):
    with app.lock:
        authorization = request.header("authorization", "")
        bearer = authorization[len("Bearer "):] if authorization.startswith("Bearer ") else ""
        expiry = state["access"].get(bearer)
        if expiry is None or expiry <= time.time():
            return Response.text("Token invalid - Invalid token: Token not found", 401)
        if request.query.get("imgmax") != "d":
            return Response.text("imgmax=d expected", 400)
        slug = request.header("slug")
        if not slug or not request.content_type.startswith("image/") or not request.body:
            return Response.text("a Slug, an image content type and the image are required", 400)
        state["counter"] += 1
        src = "https://lh3.googleusercontent.example/photo%d/%s" % (state["counter"], slug)
        entry = ("<?xml version='1.0' encoding='UTF-8'?>"
                 "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:gphoto='http://schemas.google.com/photos/2007'>"
                 "<id>photo%d</id><title type='text'>%s</title>"
                 "<content type=%s src=%s/></entry>") % (state["counter"], escape(slug), quoteattr(request.content_type),
                                                         quoteattr(src))
        return Response(201, entry, "application/atom+xml; charset=UTF-8")


@app.route("POST", r"/_admin/expire")
def expire(request):
    with app.lock:
        for access in state["access"]:
            state["access"][access] = 0
        return {"expired": len(state["access"])}


if __name__ == "__main__":
    app.main()
