#!/usr/bin/python3
"""Stands in for Tumblr's OAuth 1.0a sign-in and user information.

Every request's HMAC-SHA1 signature is checked with python3-oauthlib; a bad one gets 401.
POST /oauth/request_token (consumer only, oauth_callback): "oauth_token=...&oauth_token_secret=...
&oauth_callback_confirmed=true". GET /oauth/authorize?oauth_token=<request token>: a user who
agrees at once; 302 to the callback with oauth_token and oauth_verifier. POST /oauth/access_token
(request token pair, oauth_verifier): the access token pair, new each time. GET /v2/user/info
(access token pair): {"meta", "response": {"user": {"name", "blogs": [...]}}}.

Posts (access token pair; --access-token TOKEN:SECRET makes a pair known from the start): POST
/v2/blog/<blog>/post (a form; "type" must be "text") stores the post under a new id (ids start at
--first-post-id, larger than a double holds exactly) and answers {"response": {"id": <number>}};
POST /v2/blog/<blog>/post/edit needs the "id" of a post of that blog and replaces its fields;
GET /v2/blog/<blog>/posts/text?id=<id> answers {"response": {"posts": [{"id", "slug", "state",
"tags" (a list), "title", ...}]}}, no posts for an unknown id."""

import itertools
import json
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn, oauth1_check  # noqa: E402

app = StandIn("Tumblr sign-in and user information")
app.parser.add_argument("--consumer-key", default="tumblr-key")
app.parser.add_argument("--consumer-secret", default="tumblr-secret")
app.parser.add_argument("--user-name", default="someone")
app.parser.add_argument("--blogs", default="[]", help="JSON list of {name, url, ...}")
app.parser.add_argument("--access-token", action="append", default=[], help="TOKEN:SECRET known from the start")
app.parser.add_argument("--first-post-id", type=int, default=723456789012345678)

counter = itertools.count(1)
request_tokens = {}   # token -> {"secret", "callback", "verifier"}
access_tokens = {}    # token -> secret
posts = {}            # (blog, id) -> fields
post_ids = None


def oauth_params(request):
    from oauthlib.oauth1.rfc5849 import utils
    authorization = request.header("authorization", "")
    if not authorization.startswith("OAuth "):
        return {}
    return {name: utils.unescape(value) for name, value in utils.parse_authorization_header(authorization)}


def unauthorized(reason):
    return Response.json({"meta": {"status": 401, "msg": "Unauthorized"}, "reason": reason}, 401)


def form_answer(pairs):
    return Response(200, urllib.parse.urlencode(pairs), "application/x-www-form-urlencoded")


@app.route("POST", r"/oauth/request_token")
def request_token(request):
    reason = oauth1_check(request, app.args.consumer_key, app.args.consumer_secret)
    params = oauth_params(request)
    if reason or "oauth_token" in params:
        return unauthorized(reason or "a request token is asked for without a token")
    callback = params.get("oauth_callback", "")
    if not callback:
        return unauthorized("no oauth_callback")
    n = next(counter)
    token, secret = "rt-%d" % n, "rts-%d" % n
    with app.lock:
        request_tokens[token] = {"secret": secret, "callback": callback, "verifier": "v-%d" % n}
    return form_answer([("oauth_token", token), ("oauth_token_secret", secret),
                        ("oauth_callback_confirmed", "true")])


@app.route("GET", r"/oauth/authorize")
def authorize(request):
    token = request.query.get("oauth_token", "")
    with app.lock:
        entry = request_tokens.get(token)
    if entry is None:
        return Response.text("unknown request token", 400)
    pairs = [("oauth_token", token), ("oauth_verifier", entry["verifier"])]
    callback = entry["callback"]
    return Response(302, b"", "text/plain",
                    {"Location": callback + ("&" if "?" in callback else "?") + urllib.parse.urlencode(pairs)})


@app.route("POST", r"/oauth/access_token")
def access_token(request):
    params = oauth_params(request)
    token = params.get("oauth_token", "")
    with app.lock:
        entry = request_tokens.get(token)
    if entry is None:
        return unauthorized("unknown request token")
    reason = oauth1_check(request, app.args.consumer_key, app.args.consumer_secret, token, entry["secret"])
    if reason:
        return unauthorized(reason)
    if params.get("oauth_verifier") != entry["verifier"]:
        return unauthorized("wrong verifier")
    n = next(counter)
    access, secret = "at-%d" % n, "ats-%d" % n
    with app.lock:
        del request_tokens[token]
        access_tokens[access] = secret
    return form_answer([("oauth_token", access), ("oauth_token_secret", secret)])


@app.route("GET", r"/v2/user/info")
def user_info(request):
    token = oauth_params(request).get("oauth_token", "")
    with app.lock:
        secret = access_tokens.get(token)
    if secret is None:
        return unauthorized("unknown access token")
    reason = oauth1_check(request, app.args.consumer_key, app.args.consumer_secret, token, secret)
    if reason:
        return unauthorized(reason)
    user = {"name": app.args.user_name, "likes": 0, "following": 0, "default_post_format": "html",
            "blogs": json.loads(app.args.blogs)}
    return {"meta": {"status": 200, "msg": "OK"}, "response": {"user": user}}


def signed_with_access_token(request):
    token = oauth_params(request).get("oauth_token", "")
    with app.lock:
        for pair in app.args.access_token:
            known, _, secret = pair.partition(":")
            access_tokens.setdefault(known, secret)
        secret = access_tokens.get(token)
    if secret is None:
        return "unknown access token"
    return oauth1_check(request, app.args.consumer_key, app.args.consumer_secret, token, secret)


def post_fields(request):
    fields = dict(request.form)
    fields["tags"] = [tag for tag in fields.get("tags", "").split(",") if tag]
    return fields


@app.route("POST", r"/v2/blog/(?P<blog>[^/]+)/post")
def create_post(request):
    global post_ids
    reason = signed_with_access_token(request)
    if reason:
        return unauthorized(reason)
    if request.form.get("type") != "text":
        return Response.json({"meta": {"status": 400, "msg": "Bad Request"}}, 400)
    with app.lock:
        if post_ids is None:
            post_ids = itertools.count(app.args.first_post_id)
        post_id = next(post_ids)
        posts[(request.match.group("blog"), post_id)] = post_fields(request)
    return Response.json({"meta": {"status": 201, "msg": "Created"}, "response": {"id": post_id}}, 201)


@app.route("POST", r"/v2/blog/(?P<blog>[^/]+)/post/edit")
def edit_post(request):
    reason = signed_with_access_token(request)
    if reason:
        return unauthorized(reason)
    key = (request.match.group("blog"), int(request.form.get("id", "0") or 0))
    with app.lock:
        if key not in posts:
            return Response.json({"meta": {"status": 404, "msg": "Not Found"}}, 404)
        posts[key] = post_fields(request)
    return {"meta": {"status": 200, "msg": "OK"}, "response": {"id": key[1]}}


@app.route("GET", r"/v2/blog/(?P<blog>[^/]+)/posts/text")
def read_posts(request):
    reason = signed_with_access_token(request)
    if reason:
        return unauthorized(reason)
    try:
        key = (request.match.group("blog"), int(request.query.get("id", "")))
    except ValueError:
        key = None
    with app.lock:
        fields = posts.get(key)
    found = [] if fields is None else [dict(fields, id=key[1], id_string=str(key[1]))]
    return {"meta": {"status": 200, "msg": "OK"}, "response": {"posts": found, "total_posts": len(found)}}


if __name__ == "__main__":
    app.main()
