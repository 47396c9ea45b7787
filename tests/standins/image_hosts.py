#!/usr/bin/python3
"""Stand-ins of three image hosts, checking what the real hosts check.

Custom multipart endpoint: POST /custom/upload (and /custom/no-url, which answers without an image
address): the headers of --custom-header NAME:VALUE and the form fields of --custom-field NAME=VALUE
must be there, the file in the part named --custom-file (default "file") with a file name and a
content type. Answers {"data": {"url": "https://img.example/custom/<file name>"}}.

Qiniu form upload: POST /qiniu with the fields "key" and "token" and the part "file". The token
"<access key>:<sign>:<policy>" must carry --qiniu-access-key, a sign that is the URL-safe Base64
HMAC-SHA1 of the policy keyed with --qiniu-secret-key, and a policy (URL-safe Base64 JSON, no line
breaks) whose scope is "<--qiniu-bucket>:<key>" and whose deadline is in the future. Answers
{"key", "hash"}; a refused upload gets 401 {"error": ...}.

UpYun form upload: POST /upyun/<bucket> with the fields "policy" and "authorization" and the part
"file". The policy (Base64 JSON) names the bucket of the path (--upyun-bucket), a save-key, an
expiration within the hour and a date; the authorization is "UPYUN <--upyun-operator>:<signature>",
the signature the Base64 HMAC-SHA1 of "POST&/<bucket>&<date>&<policy>" keyed with the hex MD5 of
--upyun-password. Answers {"code": 200, "message": "ok", "url": <the save key filled in>}; a
refused upload gets {"code", "message"} with status 401 or 400.

Every host refuses a file named by --refuse FILE (403, with a message). Uploads are logged as
usual; "/uploads" lists the stored file names and sizes.
"""

import base64
import binascii
import datetime
import hashlib
import hmac
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn  # noqa: E402

app = StandIn("custom, Qiniu and UpYun image hosts")
app.parser.add_argument("--custom-header", action="append", default=[], help="NAME:VALUE the request must carry")
app.parser.add_argument("--custom-field", action="append", default=[], help="NAME=VALUE the form must carry")
app.parser.add_argument("--custom-file", default="file", help="the name of the file part")
app.parser.add_argument("--qiniu-access-key", default="qiniu-ak")
app.parser.add_argument("--qiniu-secret-key", default="qiniu-sk")
app.parser.add_argument("--qiniu-bucket", default="bucket")
app.parser.add_argument("--upyun-bucket", default="bucket")
app.parser.add_argument("--upyun-operator", default="operator")
app.parser.add_argument("--upyun-password", default="password")
app.parser.add_argument("--refuse", action="append", default=[], help="a file name every host refuses")

uploads = []


def stored(host, name, data):
    with app.lock:
        uploads.append({"host": host, "name": name, "size": len(data)})


def refused(filename):
    return filename in (app.args.refuse or [])


@app.route("GET", r"/uploads")
def list_uploads(request):
    with app.lock:
        return {"uploads": list(uploads)}


# ---- the user's own endpoint ----

def custom(request, with_url):
    for pair in app.args.custom_header:
        name, _, value = pair.partition(":")
        if request.header(name) != value:
            return Response.json({"message": "missing header %s" % name}, 400)
    for pair in app.args.custom_field:
        name, _, value = pair.partition("=")
        if request.form.get(name) != value:
            return Response.json({"message": "missing field %s" % name}, 400)
    part = request.files.get(app.args.custom_file)
    if not part or not part["filename"] or not part["data"]:
        return Response.json({"message": "no file part %s" % app.args.custom_file}, 400)
    if not part["type"]:
        return Response.json({"message": "the file part has no content type"}, 400)
    if refused(part["filename"]):
        return Response.json({"message": "%s is not allowed here" % part["filename"]}, 403)
    stored("custom", part["filename"], part["data"])
    if not with_url:
        return {"data": {"size": len(part["data"])}}
    return {"data": {"size": len(part["data"]), "url": "https://img.example/custom/" + part["filename"]}}


@app.route("POST", r"/custom/upload")
def custom_upload(request):
    return custom(request, True)


@app.route("POST", r"/custom/no-url")
def custom_no_url(request):
    return custom(request, False)


# ---- Qiniu ----

def urlsafe_decode(text):
    if "\n" in text or "\r" in text:
        raise ValueError("line breaks in URL-safe Base64")
    return base64.urlsafe_b64decode(text.encode("ascii"))


@app.route("POST", r"/qiniu")
def qiniu(request):
    def refuse(reason, status=401):
        return Response.json({"error": reason}, status)

    key = request.form.get("key")
    token = request.form.get("token", "")
    part = request.files.get("file")
    if not key or not part or not part["data"]:
        return refuse("key and file are required", 400)
    pieces = token.split(":")
    if len(pieces) != 3:
        return refuse("bad token")
    access_key, sign, encoded_policy = pieces
    if access_key != app.args.qiniu_access_key:
        return refuse("bad token: unknown access key")
    expected = base64.urlsafe_b64encode(hmac.new(app.args.qiniu_secret_key.encode(), encoded_policy.encode(),
                                                 hashlib.sha1).digest()).decode()
    if not hmac.compare_digest(expected, sign):
        return refuse("bad token: the sign does not match")
    try:
        policy = json.loads(urlsafe_decode(encoded_policy))
    except (ValueError, binascii.Error) as error:
        return refuse("bad token: policy %s" % error)
    if policy.get("scope") != "%s:%s" % (app.args.qiniu_bucket, key):
        return refuse("bad token: scope %r does not allow key %r" % (policy.get("scope"), key), 403)
    deadline = policy.get("deadline")
    if not isinstance(deadline, int) or deadline <= time.time():
        return refuse("token out of date", 401)
    if refused(part["filename"]):
        return refuse("%s is not allowed here" % part["filename"], 403)
    stored("qiniu", key, part["data"])
    return {"key": key, "hash": hashlib.sha1(part["data"]).hexdigest()}


# ---- UpYun ----

def filled_save_key(pattern, filename, now):
    stem, dot, suffix = filename.rpartition(".")
    if not dot:
        stem, suffix = filename, ""
    values = {"{year}": "%04d" % now.year, "{mon}": "%02d" % now.month, "{day}": "%02d" % now.day,
              "{filename}": stem, "{.suffix}": ("." + suffix) if suffix else "", "{suffix}": suffix}
    for marker, value in values.items():
        pattern = pattern.replace(marker, value)
    return pattern if pattern.startswith("/") else "/" + pattern


@app.route("POST", r"/upyun/([^/]+)")
def upyun(request):
    def refuse(status, code, message):
        return Response.json({"code": code, "message": message}, status)

    bucket = request.match.group(1)
    policy_text = request.form.get("policy", "")
    authorization = request.form.get("authorization", "")
    part = request.files.get("file")
    if bucket != app.args.upyun_bucket:
        return refuse(404, 40400001, "bucket not exist")
    if not policy_text or not part or not part["data"]:
        return refuse(400, 40000006, "policy and file are required")
    try:
        policy = json.loads(base64.b64decode(policy_text.encode("ascii"), validate=True))
    except (ValueError, binascii.Error):
        return refuse(400, 40100005, "policy is not Base64 JSON")
    if policy.get("bucket") != bucket:
        return refuse(401, 40100002, "policy bucket mismatch")
    expiration = policy.get("expiration")
    if not isinstance(expiration, int) or not time.time() < expiration <= time.time() + 3600:
        return refuse(401, 40100003, "policy expiration out of range")
    if not policy.get("save-key"):
        return refuse(400, 40000008, "save-key is required")
    date = policy.get("date", "")
    try:
        datetime.datetime.strptime(date, "%a, %d %b %Y %H:%M:%S GMT")
    except ValueError:
        return refuse(401, 40100004, "date is not an RFC 1123 date")
    prefix = "UPYUN %s:" % app.args.upyun_operator
    if not authorization.startswith(prefix):
        return refuse(401, 40100011, "operator not exist")
    key = hashlib.md5(app.args.upyun_password.encode()).hexdigest().encode()
    message = ("POST&/%s&%s&%s" % (bucket, date, policy_text)).encode()
    expected = base64.b64encode(hmac.new(key, message, hashlib.sha1).digest()).decode()
    if not hmac.compare_digest(expected, authorization[len(prefix):]):
        return refuse(401, 40100016, "sign error")
    if refused(part["filename"]):
        return refuse(403, 40300011, "%s is not allowed here" % part["filename"])
    path = filled_save_key(policy["save-key"], part["filename"], datetime.datetime.now())
    stored("upyun", path, part["data"])
    return {"code": 200, "message": "ok", "url": path, "time": int(time.time()), "mimetype": part["type"]}


if __name__ == "__main__":
    app.main()
