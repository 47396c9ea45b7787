#!/usr/bin/env python3
"""The application object is reached without a downcast.

Qt's `qApp` is `static_cast<X *>(QCoreApplication::instance())`, where X is the application class of
the header included last: QApplication in a file that includes <QApplication>. Files are compiled a
few to a unit, so a file that includes only <QGuiApplication> may still get QApplication's form,
and a program whose application object is a QGuiApplication (the developer command's searches) then
calls through a pointer to a class its object is not. The source tree uses
QCoreApplication::instance(), and qobject_cast where it needs a QApplication.

Usage: application_object_check.py SOURCE_ROOT    exit status 0 when clean, 1 with one line per use.
"""

import os
import re
import sys

SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')
SKIPPED = {'build', 'node_modules', '.git'}
DOWNCAST = re.compile(r'\bqApp\b|static_cast\s*<\s*Q(Gui)?Application\s*\*\s*>')


def main(root):
    faults = []
    for folder, subdirs, files in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs if d not in SKIPPED and not d.startswith('build'))
        for name in sorted(files):
            if not name.endswith(SUFFIXES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    if DOWNCAST.search(line.split('//')[0]):
                        faults.append('%s:%d: %s' % (os.path.relpath(path, root), number, line.strip()))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
