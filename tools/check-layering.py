#!/usr/bin/env python3
"""Checks that the libraries' includes go down the layer order.

The order is the one CMakeLists.txt builds the libraries in (VORN_LIB_DIRS, lowest first). A file
belongs to the library of the longest folder of that list that holds it; the folders below
platform/ (platform/web, platform/pdf, ...) are libraries beside platform, on its level. Two rules:

- an include names its folder from the source root ("app/AppDelegate.h", not "AppDelegate.h"),
  so that reading it tells where it comes from;
- a library includes only its own files and those of libraries before it in the order.

The composition (launch/, the program's start-up) is the layer above every library: it may
include any of them, and none of them may include it. The developer tools, the tests, the
benchmarks and the fuzzers put the program together and may include anything; they are not checked.

Usage: check-layering.py SOURCE_ROOT    exit status 0 when clean, 1 with one line per fault.
"""

import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cc', '.cpp')
# The composition: above the last library of VORN_LIB_DIRS.
TOP = 'launch'
UNCHECKED = ('tools', 'tests', 'bench', 'fuzz', 'resources', 'build', 'cmake', 'docs')
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)


def layer_order(root):
    """The library folders in the order CMakeLists.txt lists them, lowest first, then the
    composition on top."""
    with open(os.path.join(root, 'CMakeLists.txt'), encoding='utf-8') as f:
        text = re.sub(r'#[^\n]*', '', f.read())
    dirs = []
    for m in re.finditer(r'(?:set|list)\s*\(\s*(?:APPEND\s+)?VORN_LIB_DIRS\b([^)]*)\)', text):
        dirs.extend(m.group(1).split())
    if not dirs:
        raise SystemExit('check-layering: no VORN_LIB_DIRS in %s/CMakeLists.txt' % root)
    return dirs + [TOP]


def library_of(path, dirs):
    """The library folder a source-root-relative path belongs to, or None."""
    best = None
    for d in dirs:
        if path == d or path.startswith(d + '/'):
            if best is None or len(d) > len(best):
                best = d
    return best


def check(root):
    dirs = layer_order(root)
    rank = {d: i for i, d in enumerate(dirs)}
    faults = []
    for top in dirs:
        for folder, subdirs, files in os.walk(os.path.join(root, top)):
            rel_folder = os.path.relpath(folder, root).replace(os.sep, '/')
            if any(rel_folder == u or rel_folder.startswith(u + '/') for u in UNCHECKED):
                subdirs[:] = []
                continue
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                rel = rel_folder + '/' + name
                own = library_of(rel, dirs)
                if own != top:
                    continue  # a nested library's files are checked under its own folder
                with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    target = m.group(1)
                    line = text.count('\n', 0, m.start()) + 1
                    where = '%s:%d' % (rel, line)
                    if not os.path.isfile(os.path.join(root, target)):
                        if os.path.isfile(os.path.join(folder, target)):
                            faults.append('%s: "%s" names no folder (write "%s")'
                                          % (where, target, os.path.normpath(rel_folder + '/' + target)))
                        # else a generated header (moc, ui) or a system one: not ours to check
                        continue
                    theirs = library_of(target, dirs)
                    if theirs is None:
                        faults.append('%s: "%s" is in no library' % (where, target))
                    elif rank[theirs] > rank[own]:
                        faults.append('%s: %s includes "%s" of %s, which comes later in the layer order'
                                      % (where, own, target, theirs))
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print('check-layering: %d include(s) break the layer order %s'
              % (len(faults), ' < '.join(layer_order(argv[1]))))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
