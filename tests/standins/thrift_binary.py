#!/usr/bin/python3
"""Thrift's strict binary protocol in plain Python, for the note-store stand-in and the golden
files of the tests: written from the protocol's wire format (big-endian integers, i32-length
strings, messages starting with the version word 0x8001).

Values are kept generic: a struct is a list of (field id, type, value); a list or set is
(element type, [values]); a map (key type, value type, [(key, value)]); strings are bytes."""

import struct

STOP, BOOL, BYTE, DOUBLE, I16, I32, I64, STRING, STRUCT, MAP, SET, LIST = 0, 2, 3, 4, 6, 8, 10, 11, 12, 13, 14, 15
CALL, REPLY, EXCEPTION, ONEWAY = 1, 2, 3, 4


class Writer:
    def __init__(self):
        self.out = bytearray()

    def message(self, name, mtype, seqid):
        self.out += struct.pack(">I", 0x80010000 | mtype)
        self.value(STRING, name)
        self.out += struct.pack(">i", seqid)
        return self

    def value(self, ttype, v):
        if ttype == BOOL:
            self.out += b"\x01" if v else b"\x00"
        elif ttype == BYTE:
            self.out += struct.pack(">b", v)
        elif ttype == I16:
            self.out += struct.pack(">h", v)
        elif ttype == I32:
            self.out += struct.pack(">i", v)
        elif ttype == I64:
            self.out += struct.pack(">q", v)
        elif ttype == DOUBLE:
            self.out += struct.pack(">d", v)
        elif ttype == STRING:
            data = v.encode("utf-8") if isinstance(v, str) else bytes(v)
            self.out += struct.pack(">i", len(data)) + data
        elif ttype == STRUCT:
            for fid, ftype, fv in v:
                self.out += struct.pack(">bh", ftype, fid)
                self.value(ftype, fv)
            self.out += b"\x00"
        elif ttype in (LIST, SET):
            etype, items = v
            self.out += struct.pack(">bi", etype, len(items))
            for item in items:
                self.value(etype, item)
        elif ttype == MAP:
            ktype, vtype, pairs = v
            self.out += struct.pack(">bbi", ktype, vtype, len(pairs))
            for key, item in pairs:
                self.value(ktype, key)
                self.value(vtype, item)
        else:
            raise ValueError("unknown type %r" % ttype)
        return self

    def bytes(self):
        return bytes(self.out)


class ProtocolError(Exception):
    pass


class Reader:
    MAX_DEPTH = 32
    MAX_ELEMENTS = 100000

    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0
        self.depth = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ProtocolError("truncated")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def message(self):
        word = self.unpack(">I")
        if word & 0xffff0000 != 0x80010000:
            raise ProtocolError("not strict binary")
        name = self.value(STRING).decode("utf-8")
        seqid = self.unpack(">i")
        return name, word & 0xff, seqid

    def value(self, ttype):
        if ttype == BOOL:
            return self.take(1) != b"\x00"
        if ttype == BYTE:
            return self.unpack(">b")
        if ttype == I16:
            return self.unpack(">h")
        if ttype == I32:
            return self.unpack(">i")
        if ttype == I64:
            return self.unpack(">q")
        if ttype == DOUBLE:
            return self.unpack(">d")
        if ttype == STRING:
            return self.take(self.unpack(">i"))
        self.depth += 1
        if self.depth > self.MAX_DEPTH:
            raise ProtocolError("too deep")
        try:
            if ttype == STRUCT:
                fields = []
                while True:
                    ftype = self.unpack(">b")
                    if ftype == STOP:
                        return fields
                    fid = self.unpack(">h")
                    fields.append((fid, ftype, self.value(ftype)))
            if ttype in (LIST, SET):
                etype = self.unpack(">b")
                size = self.unpack(">i")
                if size < 0 or size > self.MAX_ELEMENTS:
                    raise ProtocolError("container size")
                return (etype, [self.value(etype) for _ in range(size)])
            if ttype == MAP:
                ktype = self.unpack(">b")
                vtype = self.unpack(">b")
                size = self.unpack(">i")
                if size < 0 or size > self.MAX_ELEMENTS:
                    raise ProtocolError("container size")
                return (ktype, vtype, [(self.value(ktype), self.value(vtype)) for _ in range(size)])
        finally:
            self.depth -= 1
        raise ProtocolError("unknown type %r" % ttype)


def field(fields, fid, default=None):
    """The value of field `fid` of a generic struct."""
    for i, _t, v in fields:
        if i == fid:
            return v
    return default


# ---- The note records (field ids of the service's published interface) ----

def data_fields(d):
    out = []
    if d.get("bodyHash") is not None:
        out.append((1, STRING, d["bodyHash"]))
    if d.get("size") is not None:
        out.append((2, I32, d["size"]))
    if d.get("body") is not None:
        out.append((3, STRING, d["body"]))
    return out


def data_from(fields):
    return {"bodyHash": field(fields, 1), "size": field(fields, 2), "body": field(fields, 3)}


def resource_fields(r):
    out = []
    for fid, key in ((1, "guid"), (2, "noteGuid")):
        if r.get(key) is not None:
            out.append((fid, STRING, r[key]))
    if r.get("data") is not None:
        out.append((3, STRUCT, data_fields(r["data"])))
    if r.get("mime") is not None:
        out.append((4, STRING, r["mime"]))
    if r.get("active") is not None:
        out.append((8, BOOL, r["active"]))
    if r.get("updateSequenceNum") is not None:
        out.append((12, I32, r["updateSequenceNum"]))
    return out


def resource_from(fields):
    d = field(fields, 3)
    s = lambda v: v.decode("utf-8") if isinstance(v, bytes) else v
    return {"guid": s(field(fields, 1)), "noteGuid": s(field(fields, 2)), "data": data_from(d) if d is not None else None,
            "mime": s(field(fields, 4)), "updateSequenceNum": field(fields, 12)}


def note_fields(n):
    out = []
    for fid, ftype, key in ((1, STRING, "guid"), (2, STRING, "title"), (3, STRING, "content"),
                            (5, I32, "contentLength"), (6, I64, "created"), (7, I64, "updated"),
                            (9, BOOL, "active"), (10, I32, "updateSequenceNum"), (11, STRING, "notebookGuid")):
        if n.get(key) is not None:
            out.append((fid, ftype, n[key]))
    if n.get("tagGuids") is not None:
        out.append((12, LIST, (STRING, n["tagGuids"])))
    if n.get("resources") is not None:
        out.append((13, LIST, (STRUCT, [resource_fields(r) for r in n["resources"]])))
    if n.get("tagNames") is not None:
        out.append((15, LIST, (STRING, n["tagNames"])))
    return out


def note_from(fields):
    s = lambda v: v.decode("utf-8") if isinstance(v, bytes) else v
    note = {}
    for fid, key in ((1, "guid"), (2, "title"), (3, "content"), (11, "notebookGuid")):
        note[key] = s(field(fields, fid))
    for fid, key in ((5, "contentLength"), (6, "created"), (7, "updated"), (9, "active"), (10, "updateSequenceNum")):
        note[key] = field(fields, fid)
    for fid, key in ((12, "tagGuids"), (15, "tagNames")):
        value = field(fields, fid)
        note[key] = [s(v) for v in value[1]] if value is not None else None
    value = field(fields, 13)
    note["resources"] = [resource_from(r) for r in value[1]] if value is not None else None
    note["hasAttributes"] = field(fields, 14) is not None
    return note
