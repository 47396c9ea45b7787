#!/usr/bin/python3
"""Stands in for Tumblr's OAuth 1.0a sign-in and user information.

Every request's HMAC-SHA1 signature is checked with python3-oauthlib; a bad one gets 401.
POST /oauth/request_token (consumer only, oauth_callback): "oauth_token=...&oauth_token_secret=...
&oauth_callback_confirmed=true". GET /oauth/authorize?oauth_token=<request token>: a user who
agrees at once; 302 to the callback with oauth_token and oauth_verifier. POST /oauth/access_token
(request token pair, oauth_verifier): the access token pair, new each time. GET /v2/user/info
(access token pair): {"meta", "response": {"user": {"name", "blogs": [...]}}}."""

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

counter = itertools.count(1)
request_tokens = {}   # token -> {"secret", "callback", "verifier"}
access_tokens = {}    # token -> secret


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


if __name__ == "__main__":
    app.main()
