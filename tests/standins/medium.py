#!/usr/bin/python3
"""Stands in for the Medium API v1 on loopback.

    GET  /v1/me                  the token's user: {"data": {"id", "username", "name", "url", "imageUrl"}}
    POST /v1/images              multipart with exactly one file part, "image", of an image type:
                                 201 {"data": {"url", "md5"}}
    POST /v1/users/<id>/posts    JSON with exactly title, contentFormat, content, canonicalUrl, tags,
                                 publishStatus and license: 201 {"data": {"id", "url", ...}}
Every request needs "Authorization: Bearer <token>"; a wrong one gets 401 with Medium's
{"errors": [{"message", "code"}]}. A post for another user gets 403; a malformed one 400.

Options: --token (default "medium-token"), --user-id (default "u-5303d74c"), --name (default
"Jamie Doe"; "" for none), --username (default "jamie"; "" for none), --refuse-image NAME (uploads
of a file of that name get 400).
"""

import hashlib
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("Medium API v1")
app.parser.add_argument("--token", default="medium-token")
app.parser.add_argument("--user-id", default="u-5303d74c")
app.parser.add_argument("--name", default="Jamie Doe")
app.parser.add_argument("--username", default="jamie")
app.parser.add_argument("--refuse-image")

POST_KEYS = {"title", "contentFormat", "content", "canonicalUrl", "tags", "publishStatus", "license"}
LICENSES = {"all-rights-reserved", "cc-40-by", "cc-40-by-sa", "cc-40-by-nd", "cc-40-by-nc", "cc-40-by-nc-nd",
            "cc-40-by-nc-sa", "cc-40-zero", "public-domain"}

lock = threading.Lock()
state = {"next_image": 1, "next_post": 1}


def errors(status, message, code):
    return Response.json({"errors": [{"message": message, "code": code}]}, status)


def refused(request):
    if request.header("authorization", "") != "Bearer " + app.args.token:
        return errors(401, "Token was invalid.", 6003)
    return None


@app.route("GET", r"/v1/me")
def me(request):
    answer = refused(request)
    if answer:
        return answer
    profile = {"id": app.args.user_id, "url": "https://medium.example/@" + (app.args.username or "someone"),
               "imageUrl": "https://images.medium.example/me.png"}
    if app.args.name:
        profile["name"] = app.args.name
    if app.args.username:
        profile["username"] = app.args.username
    return {"data": profile}


@app.route("POST", r"/v1/images")
def images(request):
    answer = refused(request)
    if answer:
        return answer
    if request.form_list or len(request.file_list) != 1 or request.file_list[0][0] != "image":
        return errors(400, "Exactly one file part named image is taken.", 6000)
    upload = request.file_list[0][1]
    if not upload["data"] or not upload["type"].startswith("image/") or not upload["filename"]:
        return errors(400, "Not an image.", 6001)
    if upload["filename"] == app.args.refuse_image:
        return errors(400, "Image type is not supported.", 6002)
    with lock:
        number = state["next_image"]
        state["next_image"] += 1
    extension = os.path.splitext(upload["filename"])[1]
    return Response.json({"data": {"url": "http://127.0.0.1:%d/images/%d%s" % (request.port, number, extension),
                                   "md5": hashlib.md5(upload["data"]).hexdigest()}}, 201)


@app.route("POST", r"/v1/users/([^/]+)/posts")
def posts(request):
    answer = refused(request)
    if answer:
        return answer
    if request.match.group(1) != app.args.user_id:
        return errors(403, "You are not allowed to publish for this user.", 6027)
    body = request.json
    if not isinstance(body, dict) or set(body) != POST_KEYS:
        return errors(400, "post keys: %s" % (sorted(body) if isinstance(body, dict) else body), 6000)
    if body["contentFormat"] != "html" or body["publishStatus"] not in ("public", "draft", "unlisted") \
            or body["license"] not in LICENSES or not isinstance(body["tags"], list):
        return errors(400, "contentFormat, publishStatus, license or tags", 6000)
    with lock:
        number = state["next_post"]
        state["next_post"] += 1
    post_id = "p%d" % number
    return Response.json({"data": {"id": post_id, "title": body["title"], "authorId": app.args.user_id,
                                   "tags": body["tags"], "url": "http://127.0.0.1:%d/p/%s" % (request.port, post_id),
                                   "canonicalUrl": body["canonicalUrl"], "publishStatus": body["publishStatus"],
                                   "license": body["license"]}}, 201)


if __name__ == "__main__":
    app.main()
