#!/usr/bin/python3
"""Stands in for Google's sign-in, user profile and Blogger blog list.

GET /o/oauth2/auth (client_id, redirect_uri on 127.0.0.1, response_type=code, scope,
access_type=offline, state): a user who agrees at once; 302 to redirect_uri with a fresh code and
the state. POST /oauth2/v3/token (form: client_id, redirect_uri, client_secret, code,
grant_type=authorization_code; the code once, with the redirect it was issued for):
{"access_token", "refresh_token", "expires_in", "token_type"}, new tokens each time.
With "Authorization: Bearer <an access token it issued>": GET /plus/v1/people/me {"id",
"displayName"}; GET /blogger/v3/users/self/blogs {"kind", "items": [{"id", "name", "url"}...]}."""

import itertools
import json
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("Google sign-in, profile and Blogger")
app.parser.add_argument("--client-id", default="google-client")
app.parser.add_argument("--client-secret", default="google-secret")
app.parser.add_argument("--user-id", default="104200")
app.parser.add_argument("--display-name", default="Someone")
app.parser.add_argument("--blogs", default="[]", help="JSON list of {id, name, url}")

counter = itertools.count(1)
codes = {}       # code -> redirect_uri (unused codes only)
access_tokens = set()


def refuse(text, status=400):
    return Response.json({"error": "invalid_request", "error_description": text}, status)


def authorized(request):
    authorization = request.header("authorization", "")
    with app.lock:
        return authorization.startswith("Bearer ") and authorization[7:] in access_tokens


@app.route("GET", r"/o/oauth2/auth")
def authorize(request):
    query = request.query
    if query.get("client_id") != app.args.client_id:
        return refuse("unknown client_id")
    redirect = query.get("redirect_uri", "")
    if not redirect.startswith("http://127.0.0.1:"):
        return refuse("redirect_uri must be a loopback address")
    if query.get("response_type") != "code" or not query.get("scope") or query.get("access_type") != "offline":
        return refuse("response_type=code, scope and access_type=offline are required")
    code = "google-code-%d" % next(counter)
    with app.lock:
        codes[code] = redirect
    pairs = [("code", code)]
    if "state" in query:
        pairs.append(("state", query["state"]))
    return Response(302, b"", "text/plain", {"Location": redirect + "?" + urllib.parse.urlencode(pairs)})


@app.route("POST", r"/oauth2/v3/token")
def token(request):
    form = request.form
    if form.get("client_id") != app.args.client_id or form.get("client_secret") != app.args.client_secret:
        return refuse("bad client", 401)
    if form.get("grant_type") != "authorization_code":
        return refuse("grant_type must be authorization_code")
    with app.lock:
        redirect = codes.pop(form.get("code", ""), None)
    if redirect is None or redirect != form.get("redirect_uri"):
        return refuse("unknown code or another redirect_uri")
    n = next(counter)
    access = "google-access-%d" % n
    with app.lock:
        access_tokens.add(access)
    return {"access_token": access, "refresh_token": "google-refresh-%d" % n, "expires_in": 3600,
            "token_type": "Bearer"}


@app.route("GET", r"/plus/v1/people/me")
def profile(request):
    if not authorized(request):
        return Response.json({"error": {"code": 401, "message": "Invalid Credentials"}}, 401)
    answer = {"kind": "plus#person", "id": app.args.user_id}
    if app.args.display_name:
        answer["displayName"] = app.args.display_name
    return answer


@app.route("GET", r"/blogger/v3/users/self/blogs")
def blogs(request):
    if not authorized(request):
        return Response.json({"error": {"code": 401, "message": "Invalid Credentials"}}, 401)
    return {"kind": "blogger#blogList", "items": json.loads(app.args.blogs)}


if __name__ == "__main__":
    app.main()
