#!/usr/bin/python3
"""vorn-dev signin against loopback stand-ins of the services and a keyring of the test's own (run
under tools/with-keyring.sh): accounts are added once, tokens live in the keyring and in no file
under HOME, a second sign-in only refreshes them, a forged answer adds nothing, callback addresses
never load, the Google redirect is a loopback address, Tumblr's requests carry signatures that
python3-oauthlib accepts. Usage: signin_cli_test.py VORN_DEV WORK_DIR"""

import json
import os
import shutil
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
standins = os.path.join(here, "..", "standins")
vorn_dev, work = sys.argv[1], sys.argv[2]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class StandIn:
    def __init__(self, script, *args):
        self.log = os.path.join(work, script + ".log")
        self.scenario = os.path.join(work, script + ".scenario.json")
        with open(self.scenario, "w") as handle:
            handle.write("{}")
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        self.process = subprocess.Popen([sys.executable, os.path.join(standins, script), "--log", self.log,
                                         "--scenario", self.scenario, *args],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
        self.base = "http://127.0.0.1:%d" % int(self.process.stdout.readline().split()[1])

    def requests(self, method=None, path=None):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as handle:
            records = [json.loads(line) for line in handle if line.strip()]
        return [r for r in records if (method is None or r["method"] == method) and (path is None or r["path"] == path)]

    def set_scenario(self, scenario):
        with open(self.scenario, "w") as handle:
            json.dump(scenario, handle)

    def stop(self):
        self.process.stdin.close()
        self.process.wait(10)


home = os.path.join(work, "home")
data = os.path.join(work, "data")
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
           XDG_CACHE_HOME=home + "/.cache", QT_QPA_PLATFORM="offscreen")


def signin(service, config, *args):
    config_path = os.path.join(work, "services.json")
    with open(config_path, "w") as handle:
        json.dump(config, handle)
    result = subprocess.run([vorn_dev, "signin", service, "--data-dir", data, "--service-config", config_path,
                             "--timeout", "60", *args], capture_output=True, text=True, timeout=120, env=env)
    lines = [line for line in result.stdout.splitlines() if line.startswith("{")]
    if result.returncode != 0 or len(lines) != 1:
        fail("signin %s: exit %d, %s %s" % (service, result.returncode, result.stdout, result.stderr[-2000:]))
    answer = json.loads(lines[0])
    if answer["timedOut"]:
        fail("signin %s timed out" % service)
    return answer


def accounts():
    result = subprocess.run([vorn_dev, "accounts", "list", "--data-dir", data], capture_output=True, text=True,
                            timeout=60, env=env)
    if result.returncode != 0:
        fail("accounts list: %s" % result.stderr)
    return [json.loads(line) for line in result.stdout.splitlines() if line.strip()]


def keyring(service, account):
    result = subprocess.run(["secret-tool", "lookup", "server", service, "user", account], capture_output=True,
                            text=True, timeout=30)
    return result.stdout if result.returncode == 0 else None


def files_holding(text):
    found = []
    for folder, _, names in os.walk(home):
        for name in names:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as handle:
                    if text.encode() in handle.read():
                        found.append(path)
            except OSError:
                pass
    return found


def add_account(fields, secret):
    result = subprocess.run([vorn_dev, "accounts", "add", "publishing", "--data-dir", data, *fields, "--secret-stdin"],
                            input=secret, capture_output=True, text=True, timeout=60, env=env)
    if result.returncode != 0:
        fail("accounts add: %s" % result.stderr)


def main():
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(home)
    # The data folder lives in HOME too, so "no file under HOME" covers the account lists.
    global data
    data = os.path.join(home, "data")

    # WordPress.com in the sheet's web view.
    wp = StandIn("wpcom.py", "--site", "11", "--blog-url", "https://notes.wp.example")
    wp_config = {"wpcom": {"authorizeURL": wp.base + "/oauth2/authorize", "tokenURL": wp.base + "/oauth2/token",
                           "apiHost": wp.base, "clientId": "wpcom-client", "clientSecret": "wpcom-secret"}}
    answer = signin("wpcom", wp_config)
    if answer != {"callbacks": 1, "caught": 0, "alerts": [], "timedOut": False}:
        fail("first WordPress.com sign-in: %r" % answer)
    if len(wp.requests("POST", "/oauth2/token")) != 1:
        fail("one token request expected: %r" % wp.requests())
    listed = [a for a in accounts() if a.get("serviceType") == 11]
    if len(listed) != 1 or listed[0].get("blogId") != 11 or listed[0].get("name") != "Someone's Blog":
        fail("the WordPress.com account: %r" % listed)
    account = listed[0]["keychainAccount"]
    if keyring("VornPublishingService", account) != "wpcom-token-2":
        fail("the token is not in the keyring")
    if files_holding("wpcom-token-2"):
        fail("the token is in %r" % files_holding("wpcom-token-2"))

    answer = signin("wpcom", wp_config)
    if answer["alerts"] != [["Error:", "https://notes.wp.example already added!"]] or answer["callbacks"] != 1:
        fail("second WordPress.com sign-in: %r" % answer)
    if len([a for a in accounts() if a.get("serviceType") == 11]) != 1:
        fail("a second WordPress.com account was added")
    if keyring("VornPublishingService", account) != "wpcom-token-4":
        fail("the account does not hold the new token")

    # A forged state: "Error:", and the code never reaches the token address.
    wp.set_scenario({"routes": [{"method": "GET", "path": "/oauth2/authorize", "status": 302,
                                 "headers": {"Location": "vorn://response?code=stolen&state=forged"}}]})
    before = len(wp.requests("POST", "/oauth2/token"))
    answer = signin("wpcom", wp_config)
    if len(answer["alerts"]) != 1 or answer["alerts"][0][0] != "Error:" or answer["caught"] != 0:
        fail("forged state: %r" % answer)
    if len(wp.requests("POST", "/oauth2/token")) != before:
        fail("a forged answer reached the token address")
    wp.stop()

    # Imgur: its callback address (on the stand-in) is caught, never loaded.
    imgur = StandIn("imgur.py", "--user-name", "ann")
    imgur_config = {"imgur": {"apiHost": imgur.base, "webHost": "imgur.example", "redirectURL": imgur.base + "/imgur-callback",
                              "clientId": "imgur-client", "clientSecret": "imgur-secret"}}
    answer = signin("imgur", imgur_config)
    if answer != {"callbacks": 1, "caught": 0, "alerts": [], "timedOut": False}:
        fail("Imgur sign-in: %r" % answer)
    if imgur.requests(path="/imgur-callback"):
        fail("the Imgur callback address was loaded")
    listed = [a for a in accounts() if a.get("serviceType") == 201]
    if len(listed) != 1 or listed[0].get("apiURL") != "https://ann.imgur.example/":
        fail("the Imgur account: %r" % listed)
    if keyring("VornImagesUploadService", listed[0]["keychainAccount"]) != "imgur-refresh-2":
        fail("the Imgur token is not in the keyring")
    imgur.stop()

    # Blogger in the browser: three blogs, one present.
    blogs = [{"id": "201", "name": "One", "url": "https://one.blogger.example/"},
             {"id": "202", "name": "Two", "url": "https://two.blogger.example/"},
             {"id": "203", "name": "Three", "url": "https://three.blogger.example/"}]
    google = StandIn("google.py", "--user-id", "u-7", "--blogs", json.dumps(blogs))
    add_account(["serviceType=17", "blogId=202", "serviceKey=u-7", "name=Two", "url=https://two.blogger.example/"],
                "old-refresh")
    google_config = {"google": {"authorizeURL": google.base + "/o/oauth2/auth", "apiHost": google.base,
                                "clientId": "google-client", "clientSecret": "google-secret"}}
    answer = signin("blogger", google_config, "--browser", "fetch")
    if answer != {"callbacks": 1, "caught": 0, "timedOut": False,
                  "alerts": [["Error:", "https://two.blogger.example/  already added!"]]}:
        fail("Blogger sign-in: %r" % answer)
    authorize = google.requests("GET", "/o/oauth2/auth")
    token = google.requests("POST", "/oauth2/v3/token")
    if len(authorize) != 1 or len(token) != 1:
        fail("Blogger requests: %r" % google.requests())
    redirect = authorize[0]["query"]["redirect_uri"]
    if not redirect.startswith("http://127.0.0.1:") or token[0]["form"]["redirect_uri"] != redirect:
        fail("the Google redirect is %r, the token request's %r" % (redirect, token[0]["form"]["redirect_uri"]))
    listed = [a for a in accounts() if a.get("serviceType") == 17]
    if sorted(a.get("blogId") for a in listed) != [201, 202, 203]:
        fail("Blogger accounts: %r" % listed)
    for account in listed:
        if keyring("VornPublishingService", account["keychainAccount"]) != "google-refresh-2":
            fail("Blogger account %r does not hold the new refresh token" % account)
    google.stop()

    # Tumblr in the browser, OAuth 1.0a.
    tumblr_blogs = [{"name": "ann-notes", "url": "https://ann-notes.tumblr.example/"},
                    {"name": "ann-pics", "url": "https://ann-pics.tumblr.example/"}]
    tumblr = StandIn("tumblr.py", "--user-name", "ann", "--blogs", json.dumps(tumblr_blogs))
    tumblr_config = {"tumblr": {"oauthBase": tumblr.base, "apiBase": tumblr.base, "consumerKey": "tumblr-key",
                                "consumerSecret": "tumblr-secret"}}
    answer = signin("tumblr", tumblr_config, "--browser", "fetch")
    if answer["callbacks"] != 1 or len(answer["alerts"]) != 1 or answer["alerts"][0][0] != "Result:":
        fail("Tumblr sign-in: %r" % answer)
    # Each request of the client was signed; the stand-in answers 401 to a bad signature.
    # A browser may load the authorize page again (a reused connection reset under load); that
    # changes nothing, so repeats of one page in a row count once.
    statuses = []
    for r in tumblr.requests():
        if not statuses or statuses[-1] != (r["path"], r["status"]) or r["path"] != "/oauth/authorize":
            statuses.append((r["path"], r["status"]))
    if statuses != [("/oauth/request_token", 200), ("/oauth/authorize", 302), ("/oauth/access_token", 200),
                    ("/v2/user/info", 200)]:
        fail("Tumblr requests: %r" % statuses)
    listed = [a for a in accounts() if a.get("serviceType") == 20]
    if sorted(a.get("name") for a in listed) != ["ann-notes", "ann-pics"]:
        fail("Tumblr accounts: %r" % listed)
    for account in listed:
        value = account["keychainAccount"]
        if keyring("VornPublishingService", value) != "at-2-%s-ats-2" % value:
            fail("Tumblr secret of %r" % account)
    tumblr.stop()

    for secret in ("wpcom-token-4", "google-refresh-2", "imgur-refresh-2", "ats-2"):
        if files_holding(secret):
            fail("%s is in %r" % (secret, files_holding(secret)))
    print("signin: ok")


if __name__ == "__main__":
    main()
