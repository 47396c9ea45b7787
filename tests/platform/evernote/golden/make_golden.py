#!/usr/bin/python3
"""Writes the golden messages of the note-store codec tests with the stand-ins' own Thrift binary
codec (tests/standins/thrift_binary.py). Run once; the .bin files are committed:
    python3 tests/platform/evernote/golden/make_golden.py"""

import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "standins"))
from thrift_binary import (BOOL, BYTE, CALL, DOUBLE, EXCEPTION, I16, I32, I64, LIST, MAP, REPLY, SET,  # noqa: E402
                           STRING, STRUCT, Writer, note_fields)

TOKEN = "S=s1:U=1:E=tok"
PNG_BODY = b"\x89PNG\r\n\x1a\n" + bytes(range(24))
PNG_HASH = bytes.fromhex("0123456789abcdef0123456789abcdef")


def call(name, seqid, args):
    return Writer().message(name, CALL, seqid).value(STRUCT, args).bytes()


def reply(name, seqid, result, mtype=REPLY):
    return Writer().message(name, mtype, seqid).value(STRUCT, result).bytes()


# Fields of every type, as a newer service might add them.
UNKNOWN = [
    (90, BOOL, True), (91, BYTE, -3), (92, DOUBLE, 2.5), (93, I16, 7), (94, I32, 70000), (95, I64, 1 << 40),
    (96, STRING, "later"), (97, STRUCT, [(1, STRING, "x"), (2, LIST, (I32, [1, 2]))]),
    (98, MAP, (STRING, I32, [("a", 1), ("b", 2)])), (99, SET, (STRING, ["s"])), (100, LIST, (STRUCT, [[(1, I64, 5)]])),
]

NEW_NOTE = {
    "title": "Hello Note", "content": "<en-note>é</en-note>", "contentLength": 20, "active": True,
    "notebookGuid": "nb-zeta",
    "resources": [{"data": {"bodyHash": PNG_HASH, "size": len(PNG_BODY), "body": PNG_BODY}, "mime": "image/png"}],
    "tagNames": ["one", "two"],
}

UPDATED_NOTE = {
    "guid": "note-1", "title": "Hello Again", "content": "<en-note/>", "contentLength": 10, "active": True,
    "updateSequenceNum": 12, "notebookGuid": "nb-zeta",
    "resources": [{"guid": "res-1", "noteGuid": "note-1", "data": {"bodyHash": PNG_HASH, "size": len(PNG_BODY)},
                   "mime": "image/png", "updateSequenceNum": 11}],
    "tagNames": [],
}

FETCHED_NOTE = note_fields({
    "guid": "note-1", "title": "Hello Again", "contentLength": 10, "created": 1700000000000, "updated": 1700000000001,
    "active": True, "updateSequenceNum": 12, "notebookGuid": "nb-zeta", "tagGuids": ["tag-1"],
    "resources": [{"guid": "res-1", "noteGuid": "note-1", "data": {"bodyHash": PNG_HASH, "size": len(PNG_BODY)},
                   "mime": "image/png", "updateSequenceNum": 11}],
})
# Attributes (kept as read) and unknown fields of every type.
FETCHED_NOTE = FETCHED_NOTE[:13] + [(14, STRUCT, [(1, I64, 5), (14, STRING, "vorn")])] + FETCHED_NOTE[13:] + UNKNOWN

FILES = {
    "call-list-notebooks.bin": call("listNotebooks", 1, [(1, STRING, TOKEN)]),
    "call-get-note.bin": call("getNote", 2, [(1, STRING, TOKEN), (2, STRING, "note-1"), (3, BOOL, False),
                                             (4, BOOL, False), (5, BOOL, False), (6, BOOL, False)]),
    "call-get-note-tag-names.bin": call("getNoteTagNames", 3, [(1, STRING, TOKEN), (2, STRING, "note-1")]),
    "call-create-note.bin": call("createNote", 4, [(1, STRING, TOKEN), (2, STRUCT, note_fields(NEW_NOTE))]),
    "call-update-note.bin": call("updateNote", 5, [(1, STRING, TOKEN), (2, STRUCT, note_fields(UPDATED_NOTE))]),
    "reply-list-notebooks.bin": reply("listNotebooks", 1, [(0, LIST, (STRUCT, [
        [(1, STRING, "nb-zeta"), (2, STRING, "Zeta")] + UNKNOWN,
        UNKNOWN + [(2, STRING, "Alpha"), (1, STRING, "nb-alpha")],
    ]))]),
    "reply-get-note.bin": reply("getNote", 2, [(0, STRUCT, FETCHED_NOTE)]),
    "reply-get-note-tag-names.bin": reply("getNoteTagNames", 3, [(0, LIST, (STRING, ["one", "二"]))]),
    "reply-user-exception.bin": reply("createNote", 4, [(1, STRUCT, [(1, I32, 2), (2, STRING, "Note.content")])]),
    "reply-system-exception.bin": reply("createNote", 4, [(2, STRUCT, [(1, I32, 19), (2, STRING, "slow down"),
                                                                        (3, I32, 30)])]),
    "reply-not-found-exception.bin": reply("getNote", 2, [(3, STRUCT, [(1, STRING, "Note.guid"),
                                                                        (2, STRING, "note-1")])]),
    "reply-application-exception.bin": reply("updateNote", 5, [(1, STRING, "Invalid method name"), (2, I32, 1)],
                                             EXCEPTION),
}

for name, data in FILES.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
print("wrote %d files" % len(FILES))
