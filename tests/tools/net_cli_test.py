#!/usr/bin/python3
"""vorn-dev net against loopback stand-ins: Python's own XML-RPC server and python3-oauthlib agree
with what the network kit writes and signs. Usage: net_cli_test.py VORN_DEV"""

import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
standins = os.path.join(here, "..", "standins")
vorn_dev = sys.argv[1]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(*args, expect_rc=0):
    result = subprocess.run([vorn_dev, "net", *args], capture_output=True, text=True, timeout=60)
    if result.returncode != expect_rc:
        fail("vorn-dev net %s: exit %d, %s %s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return json.loads(result.stdout) if result.stdout.strip().startswith("{") else result.stdout


def main():
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    server = subprocess.Popen([sys.executable, os.path.join(standins, "echo.py")], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True, env=env)
    try:
        port = int(server.stdout.readline().split()[1])
        base = "http://127.0.0.1:%d" % port

        # XML-RPC: every type through Python's server and back.
        params = [7, -2147483648, 2.5, "Tom & <Jerry> ☺", True, None, {"$base64": "AAEC/w=="},
                  {"$dateTime": "2024-01-02T03:04:05"}, [1, [2, "x"]], {"post_status": "publish", "n": {}}]
        answer = run("xmlrpc", base + "/RPC2", "echo", *[json.dumps(p) for p in params])
        if answer != {"value": params}:
            fail("echo gave %r" % answer)
        answer = run("xmlrpc", base + "/RPC2", "fault", "403", '"Incorrect username or password."')
        if answer != {"faultCode": 403, "faultString": "Incorrect username or password."}:
            fail("fault gave %r" % answer)
        answer = run("xmlrpc", base + "/status/404", "echo", expect_rc=1)
        if "error" not in answer:
            fail("a 404 gave %r" % answer)

        # HTTP bodies as the server parses them.
        answer = run("http", "POST", base + "/form", "--form", "title=Tom & Jerry", "--header", "X-Test: yes")
        if answer["status"] != 200 or answer["json"]["form"] != {"title": "Tom & Jerry"} \
                or answer["json"]["headers"]["x-test"] != "yes":
            fail("form gave %r" % answer)
        with tempfile.NamedTemporaryFile(suffix=".png") as image:
            image.write(b"\x89PNG\r\n\x1a\n")
            image.flush()
            answer = run("http", "POST", base + "/upload", "--form", "album=a", "--file", "image=" + image.name)
            upload = answer["json"]["files"]["image"]
            if upload["filename"] != os.path.basename(image.name) or upload["type"] != "image/png" \
                    or answer["json"]["form"] != {"album": "a"}:
                fail("multipart gave %r" % answer)
        answer = run("http", "PUT", base + "/json", "--json", '{"a": [1, 2]}')
        if answer["json"]["json"] != {"a": [1, 2]}:
            fail("json gave %r" % answer)
        answer = run("http", "GET", base + "/status/500", expect_rc=1)
        if answer["status"] != 500 or answer["errorCode"] != -1011:
            fail("a 500 gave %r" % answer)

        # OAuth 1.0a: the same header oauthlib makes, and a signature the stand-in verifies.
        from oauthlib.oauth1 import Client
        url = base + "/oauth1/ck/cs/tok/ts/post?type=text"
        header = run("oauth1", "POST", url, "--consumer", "ck:cs", "--token", "tok:ts", "--form", "body=a b&c",
                     "--nonce", "n0nce", "--timestamp", "1700000000").strip()
        client = Client("ck", client_secret="cs", resource_owner_key="tok", resource_owner_secret="ts",
                        nonce="n0nce", timestamp="1700000000")
        _, signed, _ = client.sign(url, http_method="POST", body="body=a%20b%26c",
                                   headers={"Content-Type": "application/x-www-form-urlencoded"})
        ours = dict(part.split("=", 1) for part in header[len("OAuth "):].split(", "))
        theirs = dict(part.split("=", 1) for part in signed["Authorization"][len("OAuth "):].split(", "))
        if ours != theirs:
            fail("oauth1: ours %r, oauthlib %r" % (ours, theirs))
    finally:
        server.stdin.close()
        server.wait(timeout=10)
    print("net: ok")


main()
