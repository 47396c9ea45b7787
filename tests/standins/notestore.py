#!/usr/bin/python3
"""Stands in for the note service (Evernote): its OAuth 1.0a sign-in and its Thrift note store.

Every OAuth request's HMAC-SHA1 signature is checked with python3-oauthlib; a bad one gets 401.
POST /oauth (consumer only, oauth_callback): "oauth_token=...&oauth_token_secret=...
&oauth_callback_confirmed=true". GET /OAuth.action?oauth_token=<request token>: a user who agrees
at once; 302 to the callback with oauth_token and oauth_verifier. POST /oauth (request token pair,
oauth_verifier): oauth_token (the authentication token), edam_noteStoreUrl, edam_expires, ...

POST /shard/s1/notestore: one Thrift strict binary CALL as "application/x-thrift" (read with our
own codec, thrift_binary.py): listNotebooks, getNote (no content; resources with bodyHash but no
body; an unknown field), getNoteTagNames, createNote, updateNote. The token must be one this
stand-in gave. Every note content is checked against the note markup (XML, DOCTYPE, only its
elements and attributes, en-media hashes naming the note's resources, resource bodies matching
their MD5 and size); a failure is an EDAMUserException ENML_VALIDATION (11) with the reason. A
title equal to --refuse-title is refused with BAD_DATA_FORMAT (2) "Note.title".

GET /debug/notes: {"notes": {guid: note}, "calls": [method names in order]} for the tests."""

import hashlib
import itertools
import json
import os
import re
import sys
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Response, StandIn, oauth1_check  # noqa: E402
import thrift_binary as tb  # noqa: E402

app = StandIn("the note service's sign-in and note store")
app.parser.add_argument("--consumer-key", default="evernote-key")
app.parser.add_argument("--consumer-secret", default="evernote-secret")
app.parser.add_argument("--notebooks", default='[{"guid": "nb-zeta", "name": "Zeta"}, {"guid": "nb-alpha", "name": "Alpha"}]')
app.parser.add_argument("--refuse-title", default="")
app.parser.add_argument("--expires-in", type=int, default=86400, help="seconds the sign-in lasts")
app.parser.add_argument("--token", action="append", default=[], help="an authentication token taken as given")

counter = itertools.count(1)
request_tokens = {}   # token -> {"secret", "callback", "verifier"}
auth_tokens = set()
notes = {}            # guid -> note dict (thrift_binary.note_from form, bytes as hex)
calls = []

ENML_ELEMENTS = set("""a abbr acronym address area b bdo big blockquote br caption center cite code col colgroup dd
del dfn div dl dt em en-media en-todo en-note font h1 h2 h3 h4 h5 h6 hr i img ins kbd li map ol p pre q s samp
small span strike strong sub sup table tbody td tfoot th thead tr tt u ul var xmp""".split())
FORBIDDEN_ATTRIBUTES = {"id", "class", "xmlns", "accesskey", "data", "dynsrc", "tabindex"}
ENML_DOCTYPE = '<!DOCTYPE en-note SYSTEM "http://xml.evernote.com/pub/enml2.dtd">'


def oauth_params(request):
    from oauthlib.oauth1.rfc5849 import utils
    authorization = request.header("authorization", "")
    if not authorization.startswith("OAuth "):
        return {}
    return {name: utils.unescape(value) for name, value in utils.parse_authorization_header(authorization)}


def form_answer(pairs):
    return Response(200, urllib.parse.urlencode(pairs), "application/x-www-form-urlencoded")


@app.route("POST", r"/oauth")
def oauth(request):
    params = oauth_params(request)
    if "oauth_verifier" in params:
        token = params.get("oauth_token", "")
        with app.lock:
            entry = request_tokens.get(token)
        if entry is None:
            return Response.text("unknown request token", 401)
        reason = oauth1_check(request, app.args.consumer_key, app.args.consumer_secret, token, entry["secret"])
        if reason:
            return Response.text(reason, 401)
        if params["oauth_verifier"] != entry["verifier"]:
            return Response.text("wrong verifier", 401)
        n = next(counter)
        auth = "S=s1:U=%d:E=%x:C=tok%d" % (n, n, n)
        with app.lock:
            del request_tokens[token]
            auth_tokens.add(auth)
        expires = int((time.time() + app.args.expires_in) * 1000)
        return form_answer([("oauth_token", auth), ("oauth_token_secret", ""), ("edam_shard", "s1"),
                            ("edam_userId", str(n)), ("edam_expires", str(expires)),
                            ("edam_noteStoreUrl", "http://127.0.0.1:%d/shard/s1/notestore" % request.port),
                            ("edam_webApiUrlPrefix", "http://127.0.0.1:%d/shard/s1/" % request.port)])
    reason = oauth1_check(request, app.args.consumer_key, app.args.consumer_secret)
    if reason or "oauth_token" in params:
        return Response.text(reason or "a request token is asked for with a token", 401)
    callback = params.get("oauth_callback", "")
    if not callback:
        return Response.text("no oauth_callback", 401)
    n = next(counter)
    token, secret = "rt-%d" % n, "rts-%d" % n
    with app.lock:
        request_tokens[token] = {"secret": secret, "callback": callback, "verifier": "v-%d" % n}
    return form_answer([("oauth_token", token), ("oauth_token_secret", secret), ("oauth_callback_confirmed", "true")])


@app.route("GET", r"/OAuth\.action")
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


# ---- The note store ----

class UserError(Exception):
    def __init__(self, code, parameter):
        super().__init__(parameter)
        self.code = code
        self.parameter = parameter


def check_content(note):
    """Raises UserError when the content is not markup the service takes."""
    content = note.get("content") or ""
    if not content.startswith('<?xml version="1.0" encoding="UTF-8"?>' + ENML_DOCTYPE):
        raise UserError(11, "content does not start with the declaration and DOCTYPE")
    try:
        root = ElementTree.fromstring(content.encode("utf-8"))
    except ElementTree.ParseError as error:
        raise UserError(11, "not XML: %s" % error)
    if root.tag != "en-note":
        raise UserError(11, "root is not en-note")
    hashes = {r["data"]["bodyHash"] for r in note.get("resources") or [] if r.get("data")}
    for element in root.iter():
        if element.tag not in ENML_ELEMENTS:
            raise UserError(11, "element %s" % element.tag)
        for name, value in element.attrib.items():
            if name in FORBIDDEN_ATTRIBUTES or name.startswith("on"):
                raise UserError(11, "attribute %s of %s" % (name, element.tag))
            if name == "href" and not re.match(r"(?i)^(https?|mailto):", value):
                raise UserError(11, "href %s" % value)
        if element.tag == "img" and not re.match(r"(?i)^https?:", element.get("src", "")):
            raise UserError(11, "img src %s" % element.get("src"))
        if element.tag == "en-media":
            if not element.get("type") or element.get("hash") not in hashes:
                raise UserError(11, "en-media %s without its resource" % element.get("hash"))
            if len(element) or (element.text or "").strip():
                raise UserError(11, "en-media is not empty")
        if element.tag == "en-todo" and (len(element) or element.get("checked") not in (None, "true", "false")):
            raise UserError(11, "en-todo")


def take_resources(note, earlier):
    """Checks the note's resources and gives new ones a guid; earlier: guid -> resource of the note."""
    out = []
    for r in note.get("resources") or []:
        data = r.get("data") or {}
        if r.get("guid"):
            old = earlier.get(r["guid"])
            if old is None:
                raise UserError(2, "Resource.guid")
            out.append(dict(old))
            continue
        body = data.get("body")
        if body is None or data.get("bodyHash") is None:
            raise UserError(5, "Resource.data.body")
        body = bytes.fromhex(body)
        if hashlib.md5(body).hexdigest() != data["bodyHash"] or len(body) != data.get("size"):
            raise UserError(2, "Resource.data.bodyHash")
        out.append({"guid": "res-%d" % next(counter), "mime": r.get("mime"),
                    "data": {"bodyHash": data["bodyHash"], "size": len(body), "body": data["body"]}})
    return out


def hexed(note):
    """thrift_binary.note_from's bytes as hex text (JSON-friendly)."""
    for r in note.get("resources") or []:
        data = r.get("data") or {}
        for key in ("bodyHash", "body"):
            if isinstance(data.get(key), bytes):
                data[key] = data[key].hex()
    return note


def note_reply_fields(note, with_bodies):
    resources = []
    for r in note.get("resources") or []:
        data = {"bodyHash": bytes.fromhex(r["data"]["bodyHash"]), "size": r["data"]["size"]}
        if with_bodies:
            data["body"] = bytes.fromhex(r["data"]["body"])
        resources.append({"guid": r["guid"], "noteGuid": note["guid"], "data": data, "mime": r.get("mime"),
                          "updateSequenceNum": 1})
    fields = tb.note_fields({"guid": note["guid"], "title": note["title"], "contentLength": note.get("contentLength"),
                             "created": 1700000000000, "updated": 1700000000000, "active": True,
                             "updateSequenceNum": note.get("usn", 1), "notebookGuid": note.get("notebookGuid"),
                             "resources": resources})
    # A field this side does not know yet, and the note's attributes.
    return fields + [(14, tb.STRUCT, [(14, tb.STRING, "vorn")]), (77, tb.MAP, (tb.STRING, tb.I32, [("x", 1)]))]


def store_note(note, update):
    notebooks = {n["guid"] for n in json.loads(app.args.notebooks)}
    if note.get("notebookGuid") is not None and note["notebookGuid"] not in notebooks:
        raise UserError(2, "Note.notebookGuid")
    if app.args.refuse_title and note.get("title") == app.args.refuse_title:
        raise UserError(2, "Note.title")
    if not note.get("title"):
        raise UserError(5, "Note.title")
    with app.lock:
        earlier_note = notes.get(note.get("guid")) if update else None
    if update and earlier_note is None:
        raise LookupError(note.get("guid"))
    earlier = {r["guid"]: r for r in (earlier_note or {}).get("resources") or []}
    resources = take_resources(note, earlier)
    note["resources"] = resources
    check_content(note)
    guid = note["guid"] if update else "note-%d" % next(counter)
    stored = {"guid": guid, "title": note["title"], "content": note["content"],
              "contentLength": note.get("contentLength"), "notebookGuid": note.get("notebookGuid") or "nb-default",
              "tagNames": note.get("tagNames") or [], "tagGuids": note.get("tagGuids"),
              "resources": resources, "usn": (earlier_note or {}).get("usn", 0) + 1,
              "hasAttributes": note.get("hasAttributes")}
    with app.lock:
        notes[guid] = stored
    return stored


def reply(name, seqid, result, mtype=tb.REPLY):
    return Response(200, tb.Writer().message(name, mtype, seqid).value(tb.STRUCT, result).bytes(), "application/x-thrift")


@app.route("POST", r"/shard/s1/notestore")
def notestore(request):
    if not request.content_type.startswith("application/x-thrift"):
        return Response.text("not a Thrift call", 415)
    reader = tb.Reader(request.body)
    try:
        name, mtype, seqid = reader.message()
        args = reader.value(tb.STRUCT)
    except tb.ProtocolError as error:
        return Response.text("bad message: %s" % error, 400)
    with app.lock:
        calls.append(name)
    if mtype != tb.CALL:
        return Response.text("not a CALL", 400)
    token = tb.field(args, 1, b"").decode("utf-8")
    with app.lock:
        known = token in auth_tokens or token in app.args.token
    if not known:
        return reply(name, seqid, [(1, tb.STRUCT, [(1, tb.I32, 8), (2, tb.STRING, "authenticationToken")])])
    try:
        if name == "listNotebooks":
            listed = [[(1, tb.STRING, n["guid"]), (2, tb.STRING, n["name"]), (5, tb.BOOL, False),
                       (99, tb.LIST, (tb.I64, [1, 2]))] for n in json.loads(app.args.notebooks)]
            return reply(name, seqid, [(0, tb.LIST, (tb.STRUCT, listed))])
        if name in ("getNote", "getNoteTagNames"):
            guid = tb.field(args, 2, b"").decode("utf-8")
            with app.lock:
                note = notes.get(guid)
            if note is None:
                return reply(name, seqid, [(3, tb.STRUCT, [(1, tb.STRING, "Note.guid"), (2, tb.STRING, guid)])])
            if name == "getNoteTagNames":
                return reply(name, seqid, [(0, tb.LIST, (tb.STRING, note["tagNames"]))])
            with_bodies = bool(tb.field(args, 4, False))
            return reply(name, seqid, [(0, tb.STRUCT, note_reply_fields(note, with_bodies))])
        if name in ("createNote", "updateNote"):
            note = hexed(tb.note_from(tb.field(args, 2, [])))
            try:
                stored = store_note(note, name == "updateNote")
            except LookupError as missing:
                return reply(name, seqid, [(3, tb.STRUCT, [(1, tb.STRING, "Note.guid"), (2, tb.STRING, str(missing))])])
            return reply(name, seqid, [(0, tb.STRUCT, note_reply_fields(stored, False))])
    except UserError as error:
        return reply(name, seqid, [(1, tb.STRUCT, [(1, tb.I32, error.code), (2, tb.STRING, error.parameter)])])
    return reply(name, seqid, [(1, tb.STRING, "Invalid method name: '%s'" % name), (2, tb.I32, 1)], tb.EXCEPTION)


@app.route("GET", r"/debug/notes")
def debug_notes(request):
    with app.lock:
        return {"notes": notes, "calls": list(calls)}


if __name__ == "__main__":
    app.main()
