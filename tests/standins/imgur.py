#!/usr/bin/python3
"""Stands in for Imgur's OAuth 2 sign-in.

GET /oauth2/authorize (client_id, response_type=code, state): a user who agrees at once; 302 to
the application's registered callback (--redirect, else "/imgur-callback" of the stand-in) with a fresh code and the state. With
--lose-response-type N the first N such requests are sent back to the authorization address
without response_type first, as the service's login page once did. Without response_type the
address shows a page that leads nowhere. POST /oauth2/token (form: client_id, client_secret, code,
grant_type=authorization_code; the code once): {"access_token", "refresh_token", "expires_in",
"token_type", "account_id", "account_username"} (the user name left out when given empty)."""

import itertools
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("Imgur sign-in")
app.parser.add_argument("--client-id", default="imgur-client")
app.parser.add_argument("--client-secret", default="imgur-secret")
app.parser.add_argument("--redirect", default="",
                        help="the application's registered callback address (default: /imgur-callback here)")
app.parser.add_argument("--user-name", default="someone")
app.parser.add_argument("--lose-response-type", type=int, default=0)

counter = itertools.count(1)
codes = set()
lost = itertools.count(1)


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
    code = "imgur-code-%d" % next(counter)
    with app.lock:
        codes.add(code)
    pairs = [("code", code)]
    if "state" in query:
        pairs.append(("state", query["state"]))
    redirect = app.args.redirect or "http://127.0.0.1:%d/imgur-callback" % request.port
    return Response(302, b"", "text/plain",
                    {"Location": redirect + ("&" if "?" in redirect else "?") + urllib.parse.urlencode(pairs)})


@app.route("POST", r"/oauth2/token")
def token(request):
    form = request.form
    if form.get("client_id") != app.args.client_id or form.get("client_secret") != app.args.client_secret:
        return refuse("bad client", 401)
    if form.get("grant_type") != "authorization_code":
        return refuse("grant_type must be authorization_code")
    with app.lock:
        known = form.get("code", "") in codes
        codes.discard(form.get("code", ""))
    if not known:
        return refuse("unknown code")
    n = next(counter)
    answer = {"access_token": "imgur-access-%d" % n, "refresh_token": "imgur-refresh-%d" % n,
              "expires_in": 315360000, "token_type": "bearer", "account_id": 4242}
    if app.args.user_name:
        answer["account_username"] = app.args.user_name
    return answer


if __name__ == "__main__":
    app.main()
