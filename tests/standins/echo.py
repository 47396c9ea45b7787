#!/usr/bin/python3
"""Echoes every request back as JSON: {method, path, query, headers, body, form, files, json,
xmlrpc}. Any method, any path. "/status/<n>" answers with status n; "/type/<media type>" with that
content type; "/bytes/<n>" with n bytes of "x" as application/octet-stream. "/RPC2" is an XML-RPC
endpoint of Python's own server: "echo" returns its parameters as an array, "fault" raises the
fault (code, text) it is given, "oauth1" checks the request's OAuth 1.0a signature."""

import os
import sys
import urllib.parse
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn, oauth1_check  # noqa: E402

app = StandIn("echoes requests")


def echo(request):
    record = request.log_record(200)
    if request.files:
        record["files"] = {name: {"filename": f["filename"], "type": f["type"],
                                  "data": f["data"].decode("utf-8", "replace")}
                           for name, f in request.files.items()}
    return record


def xmlrpc_echo(*params):
    return list(params)


def xmlrpc_fault(code, text):
    raise xmlrpc.client.Fault(code, text)


app.xmlrpc_endpoint(r"/RPC2", {"echo": xmlrpc_echo, "fault": xmlrpc_fault})


@app.route("*", r"/oauth1/([^/]*)/([^/]*)/([^/]*)/([^/]*)(/.*)?")
def oauth1(request):
    """/oauth1/<consumer key>/<consumer secret>/<token>/<token secret>/...: 200 {"valid": true} when
    the signature checks out, else 401 with the reason ("-" stands for no token)."""
    key, secret, token, token_secret = (urllib.parse.unquote(g) for g in request.match.groups()[:4])
    reason = oauth1_check(request, key, secret, None if token == "-" else token,
                          "" if token_secret == "-" else token_secret)
    if reason:
        return Response.json({"valid": False, "reason": reason}, 401)
    return {"valid": True}


@app.route("*", r"/status/(\d+)")
def status(request):
    response = Response.json(echo(request), int(request.match.group(1)))
    return response


@app.route("*", r"/type/(.+)")
def typed(request):
    response = Response.json(echo(request))
    response.type = urllib.parse.unquote(request.match.group(1))
    return response


@app.route("*", r"/bytes/(\d+)")
def many_bytes(request):
    return Response(200, b"x" * int(request.match.group(1)), "application/octet-stream")


@app.route("*", r"/.*")
def anything(request):
    return echo(request)


if __name__ == "__main__":
    app.main()
