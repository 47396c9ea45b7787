#!/usr/bin/python3
"""Loopback stand-ins of web services for the tests.

A stand-in script builds a StandIn, adds routes and calls main():

    from standin import StandIn, Response
    app = StandIn("what it stands in for")

    @app.route("GET", r"/v2/user/info")
    def user_info(request):
        return {"response": {"user": {"name": "someone"}}}   # JSON, status 200

    if __name__ == "__main__":
        app.main()

main() serves HTTP on 127.0.0.1 (or --host, another loopback address) at a free port (threads, one per request), prints "PORT <n>" as
the first line of standard output and runs until standard input closes.

Options: --tls CERT KEY (the port answers TLS too: a connection that opens with a TLS handshake is
served over TLS with that certificate and key, and its requests are logged with "secure": true),
--log FILE (each request as one JSON line, written before it is answered), --scenario FILE
(read afresh for every request: {"routes": [{"method": "GET", "path": "/regex", "status": 500,
"body": "text", "json": {...}, "type": "text/plain", "headers": {...}, "delay": 0.5}]}; the first
entry whose method ("*" for any) and path pattern match a request may delay it and replace the
status, body or type of the route's answer). Scripts may add their own options to app.parser
before main(); they read them from app.args.

A handler gets a Request: method, path, query (name -> first value), query_list, headers (lower-case
names), body (bytes), form (name -> first value, form_list), files (multipart: name -> {"filename",
"type", "data"}), file_list (every file part in order, as (name, file); logged as "fileList" when
there are several), json (parsed JSON or None), xmlrpc ((method, params) or None), match (the path's
regular-expression match). It returns a Response, a dict or list (JSON), a str (text/plain) or
bytes. Only Debian's python3 and its packages are used (python3-oauthlib for oauth1_check).
"""

import argparse
import base64
import datetime
import email.parser
import email.policy
import hashlib
import json
import re
import socket
import ssl
import sys
import threading
import time
import urllib.parse
import xmlrpc.client
import xmlrpc.server
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Response:
    def __init__(self, status=200, body=b"", type="text/plain; charset=utf-8", headers=None):
        self.status = status
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.type = type
        self.headers = dict(headers or {})

    @staticmethod
    def json(value, status=200, type="application/json"):
        return Response(status, json.dumps(value).encode("utf-8"), type)

    @staticmethod
    def text(text, status=200, type="text/plain; charset=utf-8"):
        return Response(status, text, type)

    @staticmethod
    def xmlrpc(value):
        body = xmlrpc.client.dumps((value,), methodresponse=True, allow_none=True)
        return Response(200, body, "text/xml")

    @staticmethod
    def xmlrpc_fault(code, text):
        body = xmlrpc.client.dumps(xmlrpc.client.Fault(code, text), methodresponse=True, allow_none=True)
        return Response(200, body, "text/xml")


class Request:
    def __init__(self, handler, body):
        self.method = handler.command
        parts = urllib.parse.urlsplit(handler.path)
        self.raw_path = handler.path
        self.path = parts.path
        self.raw_query = parts.query
        self.query_list = urllib.parse.parse_qsl(parts.query, keep_blank_values=True)
        self.query = {}
        for name, value in self.query_list:
            self.query.setdefault(name, value)
        self.headers = {name.lower(): value for name, value in handler.headers.items()}
        self.secure = isinstance(handler.connection, ssl.SSLSocket)
        self.body = body
        self.port = handler.server.server_address[1]
        self.content_type = self.headers.get("content-type", "")
        media_type = self.content_type.split(";")[0].strip().lower()
        self.form_list = []
        self.form = {}
        self.files = {}
        self.file_list = []
        self.json = None
        self.xmlrpc = None
        self.xmlrpc_error = None
        self.match = None
        if media_type == "application/x-www-form-urlencoded":
            self.form_list = urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)
        elif media_type == "multipart/form-data":
            self._parse_multipart()
        elif media_type in ("application/json", "text/json"):
            try:
                self.json = json.loads(body.decode("utf-8"))
            except ValueError:
                self.json = None
        elif media_type == "text/xml" or body.lstrip().startswith(b"<?xml"):
            try:
                params, method = xmlrpc.client.loads(body, use_builtin_types=True)
                self.xmlrpc = (method, list(params))
            except Exception as error:  # not XML-RPC: kept as the reason
                self.xmlrpc_error = str(error)
        for name, value in self.form_list:
            self.form.setdefault(name, value)

    def _parse_multipart(self):
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + self.content_type.encode("latin-1") + b"\r\n\r\n" + self.body)
        for part in message.iter_parts():
            name = part.get_param("name", header="content-disposition")
            filename = part.get_param("filename", header="content-disposition")
            data = part.get_payload(decode=True) or b""
            if filename is None:
                self.form_list.append((name, data.decode("utf-8", "replace")))
            else:
                self.files[name] = {"filename": filename, "type": part.get_content_type(), "data": data}
                self.file_list.append((name, self.files[name]))

    def header(self, name, default=None):
        return self.headers.get(name.lower(), default)

    def url(self):
        """The request's full URL as the client addressed it."""
        return "http://127.0.0.1:%d%s" % (self.port, self.raw_path)

    def log_record(self, status):
        record = {"method": self.method, "path": self.path, "rawQuery": self.raw_query,
                  "query": self.query, "headers": self.headers, "status": status}
        if self.secure:
            record["secure"] = True
        try:
            record["body"] = self.body.decode("utf-8")
        except UnicodeDecodeError:
            record["bodyBase64"] = base64.b64encode(self.body).decode("ascii")
        if self.form_list:
            record["form"] = self.form
            record["formList"] = [list(pair) for pair in self.form_list]
        if self.files:
            record["files"] = {name: {"filename": f["filename"], "type": f["type"], "size": len(f["data"]),
                                      "sha256": hashlib.sha256(f["data"]).hexdigest()}
                               for name, f in self.files.items()}
        if len(self.file_list) > 1:
            record["fileList"] = [{"name": name, "filename": f["filename"], "type": f["type"], "size": len(f["data"]),
                                   "sha256": hashlib.sha256(f["data"]).hexdigest()} for name, f in self.file_list]
        if self.json is not None:
            record["json"] = self.json
        if self.xmlrpc is not None:
            record["xmlrpc"] = {"method": self.xmlrpc[0], "params": to_json(self.xmlrpc[1])}
        if self.xmlrpc_error is not None:
            record["xmlrpcError"] = self.xmlrpc_error
        return record


def to_json(value):
    """XML-RPC values as JSON: bytes as {"$base64"}, dates as {"$dateTime"}."""
    if isinstance(value, (bytes, bytearray)):
        return {"$base64": base64.b64encode(bytes(value)).decode("ascii")}
    if isinstance(value, datetime.datetime):
        return {"$dateTime": value.strftime("%Y-%m-%dT%H:%M:%S")}
    if isinstance(value, xmlrpc.client.DateTime):
        return {"$dateTime": datetime.datetime.strptime(value.value, "%Y%m%dT%H:%M:%S").strftime("%Y-%m-%dT%H:%M:%S")}
    if isinstance(value, dict):
        return {key: to_json(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [to_json(item) for item in value]
    return value


def oauth1_check(request, consumer_key, consumer_secret, token=None, token_secret=""):
    """Checks the OAuth 1.0a HMAC-SHA1 signature of a request with python3-oauthlib.

    Returns None when it is valid, else the reason."""
    from oauthlib.common import Request as OAuthRequest
    from oauthlib.oauth1.rfc5849 import signature, utils

    authorization = request.header("authorization", "")
    if not authorization.startswith("OAuth "):
        return "no OAuth Authorization header"
    params = {name: utils.unescape(value) for name, value in utils.parse_authorization_header(authorization)}
    if params.get("oauth_consumer_key") != consumer_key:
        return "wrong consumer key"
    if token is not None and params.get("oauth_token") != token:
        return "wrong token"
    if params.get("oauth_signature_method") != "HMAC-SHA1":
        return "not HMAC-SHA1"
    body = request.body.decode("utf-8") if request.form_list else None
    headers = {"Authorization": authorization}
    if body is not None:
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    oauth_request = OAuthRequest(request.url(), http_method=request.method, body=body, headers=headers)
    oauth_request.params = signature.collect_parameters(uri_query=request.raw_query, body=body, headers=headers,
                                                        exclude_oauth_signature=True)
    oauth_request.signature = params.get("oauth_signature", "")
    if not signature.verify_hmac_sha1(oauth_request, consumer_secret, token_secret or ""):
        return "signature does not verify"
    return None


class StandIn:
    def __init__(self, description=""):
        self.description = description
        self.routes = []
        self.parser = argparse.ArgumentParser(description=description)
        self.parser.add_argument("--log", help="append each request as a JSON line to this file")
        self.parser.add_argument("--scenario", help="JSON file of per-route statuses, bodies, types, delays")
        self.parser.add_argument("--host", default="127.0.0.1", help="the loopback address to serve on")
        self.parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"),
                                 help="answer TLS on the same port with this certificate and key")
        self.args = None
        self.state = {}
        self.lock = threading.Lock()
        self._log_lock = threading.Lock()
        self._server = None

    def route(self, method, pattern):
        compiled = re.compile(pattern)

        def register(handler):
            self.routes.append((method.upper(), compiled, handler))
            return handler
        return register

    def xmlrpc_endpoint(self, path, functions):
        """Answers XML-RPC calls POSTed to `path` with Python's own dispatcher (nil allowed, bytes
        and datetimes as Python types); `functions` maps method names to callables."""
        dispatcher = xmlrpc.server.SimpleXMLRPCDispatcher(allow_none=True, encoding="utf-8",
                                                          use_builtin_types=True)
        for name, function in functions.items():
            dispatcher.register_function(function, name)

        @self.route("POST", path)
        def dispatch(request):
            return Response(200, dispatcher._marshaled_dispatch(request.body), "text/xml")
        return dispatcher

    # ---- serving ----

    def _scenario_for(self, method, path):
        if not self.args or not self.args.scenario:
            return None
        try:
            with open(self.args.scenario, "r", encoding="utf-8") as handle:
                scenario = json.load(handle)
        except (OSError, ValueError):
            return None
        for entry in scenario.get("routes", []):
            wanted = entry.get("method", "*").upper()
            if wanted not in ("*", method):
                continue
            if re.fullmatch(entry.get("path", ".*"), path):
                return entry
        return None

    def _answer(self, request):
        for method, pattern, handler in self.routes:
            if method not in ("*", request.method):
                continue
            match = pattern.fullmatch(request.path)
            if match:
                request.match = match
                return self._as_response(handler(request))
        return Response.json({"error": "no route for %s %s" % (request.method, request.path)}, 404)

    @staticmethod
    def _as_response(result):
        if isinstance(result, Response):
            return result
        if isinstance(result, (dict, list)):
            return Response.json(result)
        if isinstance(result, str):
            return Response.text(result)
        if isinstance(result, (bytes, bytearray)):
            return Response(200, bytes(result), "application/octet-stream")
        if result is None:
            return Response(204, b"", "")
        raise TypeError("a handler returned %r" % type(result))

    def _apply_scenario(self, entry, response):
        if "status" in entry:
            response.status = int(entry["status"])
        if "json" in entry:
            response.body = json.dumps(entry["json"]).encode("utf-8")
            response.type = "application/json"
        if "body" in entry:
            response.body = entry["body"].encode("utf-8")
        if "type" in entry:
            response.type = entry["type"]
        response.headers.update(entry.get("headers", {}))
        return response

    def _log(self, record):
        if not self.args or not self.args.log:
            return
        line = json.dumps(record, ensure_ascii=False)
        with self._log_lock:
            with open(self.args.log, "a", encoding="utf-8") as handle:
                handle.write(line + "\n")

    def _handler_class(self):
        app = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length > 0 else b""
                request = Request(self, body)
                entry = app._scenario_for(request.method, request.path)
                if entry and entry.get("delay"):
                    time.sleep(float(entry["delay"]))
                try:
                    response = app._answer(request)
                except Exception as error:  # the stand-in's own fault: tell the test
                    response = Response.json({"error": "stand-in failed: %r" % error}, 500)
                if entry:
                    response = app._apply_scenario(entry, response)
                app._log(request.log_record(response.status))
                try:
                    self.send_response(response.status)
                    if response.type:
                        self.send_header("Content-Type", response.type)
                    for name, value in response.headers.items():
                        self.send_header(name, value)
                    self.send_header("Content-Length", str(len(response.body)))
                    self.end_headers()
                    if self.command != "HEAD":
                        self.wfile.write(response.body)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the client gave up (cancelled or timed out)

            do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = _serve

        return Handler

    def main(self, argv=None):
        self.args = self.parser.parse_args(argv)
        server_class = ThreadingHTTPServer
        if self.args.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*self.args.tls)

            class EitherServer(ThreadingHTTPServer):
                def finish_request(self, request, client_address):
                    # A TLS connection opens with a handshake record (0x16); plain HTTP with a method.
                    request.settimeout(10)
                    secure = None
                    try:
                        if request.recv(1, socket.MSG_PEEK) == b"\x16":
                            request = secure = context.wrap_socket(request, server_side=True)
                        request.settimeout(None)
                        super().finish_request(request, client_address)
                    except (OSError, ssl.SSLError):
                        pass  # a client that went, or spoke no TLS after all
                    finally:
                        if secure is not None:
                            secure.close()
            server_class = EitherServer
        self._server = server_class((self.args.host, 0), self._handler_class())
        self._server.daemon_threads = True
        thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        thread.start()
        sys.stdout.write("PORT %d\n" % self._server.server_address[1])
        sys.stdout.flush()
        # Runs until the test closes our standard input.
        while sys.stdin.buffer.read(4096):
            pass
        self._server.shutdown()
        self._server.server_close()
