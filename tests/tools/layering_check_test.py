#!/usr/bin/env python3
"""The layering check on small source trees: it must pass a tree whose includes go down and fail
each kind of fault, so that a check that silently passes everything is caught."""

import os
import subprocess
import sys
import tempfile

CHECKER = sys.argv[1]

CMAKELISTS = """
set(VORN_LIB_DIRS
  platform
  core)
if(NOT VORN_C_ONLY)
  # the shell and the windows
  list(APPEND VORN_LIB_DIRS
    upload/core
    app
    upload)
endif()
"""

BASE = {
    'platform/Files.h': '#pragma once\n',
    'platform/web/Page.h': '#include "platform/Files.h"\n',
    'core/Strings.h': '#include "platform/Files.h"\n#include <QString>\n',
    'upload/core/Accounts.h': '#include "core/Strings.h"\n',
    'app/AppDelegate.h': '#include "upload/core/Accounts.h"\n#include "ui_Generated.h"\n',
    'upload/UploadWindow.cpp': '#include "upload/UploadWindow.h"\n#include "app/AppDelegate.h"\n',
    'upload/UploadWindow.h': '#pragma once\n',
    'launch/Composition.cpp': '#include "upload/UploadWindow.h"\n',
    'tests/app/AppTest.cpp': '#include "upload/UploadWindow.h"\n',
}

# (case, files added to or replacing the base tree, exit status, text the report must hold)
CASES = [
    ('a tree whose includes go down passes', {}, 0, ''),
    ('a lower library including a higher one fails',
     {'core/Strings.h': '#include "app/AppDelegate.h"\n'}, 1,
     'core/Strings.h:1: core includes "app/AppDelegate.h" of app'),
    ('a model library below the shell may not reach its own windows',
     {'upload/core/Accounts.cpp': '#include "upload/UploadWindow.h"\n'}, 1,
     'upload/core includes "upload/UploadWindow.h" of upload'),
    ('the shell may not reach the windows above it',
     {'app/Menus.cpp': '\n#include "upload/UploadWindow.h"\n'}, 1, 'app/Menus.cpp:2:'),
    ('a platform service beside platform is held to its level',
     {'platform/web/Page.h': '#include "core/Strings.h"\n'}, 1, 'platform/web/Page.h:1: platform includes'),
    ('an include that names no folder fails',
     {'upload/UploadWindow.cpp': '#include "UploadWindow.h"\n'}, 1, '"UploadWindow.h" names no folder'),
    ('the composition and the tests may include anything',
     {'launch/Composition.cpp': '#include "upload/UploadWindow.h"\n#include "app/AppDelegate.h"\n'}, 0, ''),
    ('no library may reach the composition above them all',
     {'upload/UploadWindow.cpp': '#include "launch/Composition.h"\n', 'launch/Composition.h': '#pragma once\n'},
     1, 'upload/UploadWindow.cpp:1: upload includes "launch/Composition.h" of launch, which comes later'),
    ('the composition names the folder of what it includes',
     {'launch/Composition.cpp': '#include "Composition.h"\n', 'launch/Composition.h': '#pragma once\n'},
     1, '"Composition.h" names no folder'),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, 'CMakeLists.txt'), 'w') as f:
            f.write(CMAKELISTS)
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        p = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr


failures = 0
for name, changes, status, text in CASES:
    files = dict(BASE)
    files.update(changes)
    code, out = run(files)
    if code != status or text not in out:
        failures += 1
        print('FAIL: %s: exit %d, expected %d with %r\n%s' % (name, code, status, text, out))
    else:
        print('ok: ' + name)
sys.exit(1 if failures else 0)
