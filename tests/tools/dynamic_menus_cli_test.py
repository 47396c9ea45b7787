#!/usr/bin/python3
"""vorn-dev menus, off-screen: the submenus built from files and settings (Publish with and without
accounts, editor themes, preview style sheets, List Style) and their check marks following the
settings. Usage: dynamic_menus_cli_test.py VORN_DEV WORK_DIR"""

import os
import shutil
import subprocess
import sys

vorn_dev, work = sys.argv[1], sys.argv[2]
env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
           XDG_DATA_HOME=os.path.join(work, ".local/share"), QT_QPA_PLATFORM="offscreen")
themes = os.path.join(work, ".local/share/com.fenwold.Vorn3/Data/Documents/themes")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(*args):
    result = subprocess.run([vorn_dev, *args], capture_output=True, text=True, timeout=120, env=env)
    if result.returncode != 0:
        fail("vorn-dev %s: exit %d\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result.stdout


def submenu(out, path):
    """The rows (tag, checked, enabled, action, title) of the submenu at `path`, in order."""
    rows = []
    for line in out.splitlines():
        if "\t" not in line:
            continue
        tag, checked, enabled, action, item = line.split("\t")
        if item.startswith(path + "/") and "/" not in item[len(path) + 1:]:
            rows.append((tag, checked == "1", enabled == "1", action, item[len(path) + 1:]))
    return rows


def titles(rows):
    return [row[4] for row in rows]


def marked(rows):
    return [row[4] for row in rows if row[1]]


def touch(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("x")


def main():
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    # Publish: eleven commands tagged 5400-5410 without an account, the forwarding ones disabled
    # without a main window; with two accounts twelve tagged 5400-5411, four separators, the last
    # at the end.
    publish = submenu(run("menus", "dump"), "Actions/Publish")
    items = [row for row in publish if row[0] != "sep"]
    if [row[0] for row in items] != [str(tag) for tag in range(5400, 5411)]:
        fail("Publish without accounts %s" % publish)
    disabled = {row[3] for row in items if not row[2]}
    forwarding = {"publishMenuCopyRichText:", "publishMenuExportAsRTF:", "publishMenuExportAsDocx:",
                  "publishMenuUploadLocalImagesToRemote:", "publishMenuPublishToServicesSettings:"}
    if not forwarding <= disabled:
        fail("enabled without a main window: %s" % sorted(forwarding - disabled))
    publish = submenu(run("menus", "dump", "--accounts", "2"), "Actions/Publish")
    items = [row for row in publish if row[0] != "sep"]
    if [row[0] for row in items] != [str(tag) for tag in range(5400, 5412)] or \
            titles(items)[-2:] != ["Account 1", "Account 2"]:
        fail("Publish with two accounts %s" % publish)
    if [row[0] for row in publish].count("sep") != 4 or publish[-1][0] != "sep":
        fail("Publish separators %s" % publish)

    # Folders: theme files of any letter case, style sheets built in, then the user's.
    touch(os.path.join(themes, "EditorThemes", "Solarized.STYLE"))
    touch(os.path.join(themes, "EditorThemes", "notes.txt"))
    touch(os.path.join(themes, "PreviewCSS", "a.css"))
    touch(os.path.join(themes, "PreviewCSS", "readme.md"))
    os.makedirs(os.path.join(themes, "PreviewCSS", "my.theme"))
    run("prefs", "set", "documentListDisplayType", "3")
    out = run("menus", "dump", "--set", "editorDarkThemeName=Solarized", "--set", "isDarkThemes=true")
    for path in ("View/Editor Dark Themes", "View/Editor Light Themes"):
        if titles(submenu(out, path)) != ["Solarized"]:
            fail("%s %s" % (path, submenu(out, path)))
    if marked(submenu(out, "View/Editor Dark Themes")) != ["Solarized"]:
        fail("dark theme mark %s" % submenu(out, "View/Editor Dark Themes"))
    css = titles(submenu(out, "View/Preview CSS"))
    if "-" not in css or "vorn-default" not in css[:css.index("-")] or css[css.index("-") + 1:] != ["a", "my.theme"]:
        fail("Preview CSS %s" % css)
    if marked(submenu(out, "View/List Style")) != []:
        fail("List Style marks with 3: %s" % submenu(out, "View/List Style"))
    if not [row for row in submenu(out, "View") if row[4] == "Dark Mode"][0][1]:
        fail("Dark Mode unmarked after isDarkThemes=true")

    # Choosing items stores the setting and moves the mark.
    out = run("menus", "trigger", "--get", "documentListDisplayType", "--get", "editorThemeName",
              "View/List Style/Two Line Style", "View/Editor Light Themes/Solarized")
    if marked(submenu(out, "View/List Style")) != ["Two Line Style"] or "documentListDisplayType=1" not in out:
        fail("Two Line Style:\n" + out)
    if marked(submenu(out, "View/Editor Light Themes")) != ["Solarized"] or "editorThemeName=Solarized" not in out:
        fail("light theme:\n" + out)
    print("dynamic menus: ok")


main()
