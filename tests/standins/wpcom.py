#!/usr/bin/python3
"""Stands in for WordPress.com: the OAuth 2 sign-in and the site information.

GET /oauth2/authorize (client_id, redirect_uri, response_type=code, state): a user who agrees at
once; 302 to redirect_uri with a fresh code and the state. POST /oauth2/token (form: client_id,
redirect_uri, client_secret, code, grant_type=authorization_code; the code once, with the redirect
it was issued for): {"access_token", "blog_id", "blog_url", "token_type"}, a new token each time.
GET /rest/v1.1/sites/<id>/ with "Authorization: Bearer <a token it issued>": the site's "ID",
"name", "description", "URL" (name and description left out when given empty)."""

import itertools
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("WordPress.com sign-in and sites")
app.parser.add_argument("--client-id", default="wpcom-client")
app.parser.add_argument("--client-secret", default="wpcom-secret")
app.parser.add_argument("--blog-id", type=int, default=7)
app.parser.add_argument("--blog-url", default="https://someone.wordpress.example")
app.parser.add_argument("--site-name", default="Someone's Blog")
app.parser.add_argument("--site-description", default="Notes")

counter = itertools.count(1)
codes = {}      # code -> redirect_uri (unused codes only)
tokens = set()


def refuse(text, status=400):
    return Response.json({"error": "invalid_request", "error_description": text}, status)


def with_query(address, pairs):
    return address + ("&" if "?" in address else "?") + urllib.parse.urlencode(pairs)


@app.route("GET", r"/oauth2/authorize")
def authorize(request):
    query = request.query
    if query.get("client_id") != app.args.client_id:
        return refuse("unknown client_id")
    if query.get("response_type") != "code" or not query.get("redirect_uri"):
        return refuse("response_type=code and redirect_uri are required")
    code = "wpcom-code-%d" % next(counter)
    with app.lock:
        codes[code] = query["redirect_uri"]
    pairs = [("code", code)]
    if "state" in query:
        pairs.append(("state", query["state"]))
    return Response(302, b"", "text/plain", {"Location": with_query(query["redirect_uri"], pairs)})


@app.route("POST", r"/oauth2/token")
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
    access = "wpcom-token-%d" % next(counter)
    with app.lock:
        tokens.add(access)
    return {"access_token": access, "token_type": "bearer", "blog_id": str(app.args.blog_id),
            "blog_url": app.args.blog_url, "scope": ""}


@app.route("GET", r"/rest/v1\.1/sites/(\d+)/")
def site(request):
    authorization = request.header("authorization", "")
    with app.lock:
        known = authorization.startswith("Bearer ") and authorization[7:] in tokens
    if not known:
        return Response.json({"error": "authorization_required"}, 403)
    if int(request.match.group(1)) != app.args.blog_id:
        return Response.json({"error": "unknown_blog"}, 404)
    answer = {"ID": app.args.blog_id, "URL": app.args.blog_url}
    if app.args.site_name:
        answer["name"] = app.args.site_name
    if app.args.site_description:
        answer["description"] = app.args.site_description
    return answer


if __name__ == "__main__":
    app.main()
