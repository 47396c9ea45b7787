#!/usr/bin/env python3
"""Copies the published web libraries of resources/node_modules into share/vorn/PreviewAsset.

Run by the build on every invocation; it returns at once when neither the installed packages nor
this script changed since the last run. Files are copied only when their size or time differs;
prism/prism.js is assembled from Prism's core, the language components below (with the components
they need, in dependency order) and the line-numbers plugin, and chart/all-min.js (the chart bundle
of built sites) from the chart libraries.
"""
import argparse
import hashlib
import json
import os
import shutil
import sys

# Prism language components bundled into prism/prism.js: the languages the editor knows for fenced
# code, the class names the renderer writes for its aliases, and the fences people commonly use.
PRISM_LANGUAGES = [
    # editor's fenced-code languages
    "actionscript", "ada", "apacheconf", "applescript", "nasm", "aspnet", "visual-basic", "vbnet",
    "awk", "batch", "c", "cobol", "cfscript", "cpp", "csharp", "css", "d", "eiffel", "erlang",
    "fortran", "fsharp", "gedcom", "go", "haskell", "markup", "java", "javascript", "latex",
    "lilypond", "lisp", "lua", "matlab", "mel", "sql", "objectivec", "ocaml", "pascal", "perl",
    "php", "prolog", "python", "r", "erb", "ruby", "rust", "scala", "sml", "stata",
    "supercollider", "swift", "tcl", "verilog", "vhdl",
    # renderer's alias targets
    "coffeescript", "julia", "bash",
    # common fences
    "shell-session", "json", "json5", "yaml", "toml", "ini", "properties", "diff", "markdown",
    "typescript", "jsx", "tsx", "kotlin", "dart", "docker", "makefile", "cmake", "powershell",
    "nginx", "graphql", "scss", "less", "sass", "groovy", "gradle", "clojure", "elixir",
    "protobuf", "http", "regex", "git", "scheme", "racket", "nim", "zig", "solidity", "wasm",
    "csv", "django", "handlebars", "twig", "haml", "pug", "vim", "llvm", "glsl", "hlsl",
    "arduino", "processing", "vala", "crystal", "elm", "hcl", "nix", "puppet", "plsql", "log",
]

# (source under node_modules, destination under PreviewAsset); a trailing slash copies a tree.
FILES = [
    ("flowchart.js/release/flowchart.min.js", "flowseq/flowchart.min.js"),
    ("raphael/raphael.min.js", "flowseq/raphael.min.js"),
    ("underscore/underscore-min.js", "flowseq/underscore-min.js"),
    ("@rokt33r/js-sequence-diagrams/dist/sequence-diagram-raphael-min.js",
     "flowseq/sequence-diagram-min.js"),
    ("@rokt33r/js-sequence-diagrams/dist/danielbd.woff", "flowseq/danielbd.woff"),
    ("@rokt33r/js-sequence-diagrams/dist/danielbd.woff2", "flowseq/danielbd.woff2"),
    ("font-awesome/css/", "font-awesome/css/"),
    ("font-awesome/fonts/", "font-awesome/fonts/"),
    ("mermaid/dist/mermaid.min.js", "mermaid/mermaid.min.js"),
    ("viz.js/viz.js", "viz/viz.js"),
    ("viz.js/full.render.js", "viz/full.render.js"),
    ("echarts/dist/echarts.min.js", "echarts/echarts.min.js"),
    ("@highlightjs/cdn-assets/highlight.min.js", "highlightjs/highlight.pack.js"),
    ("jquery/dist/jquery.min.js", "vornjs/jquery.min.js"),
    ("to-markdown/dist/to-markdown.js", "other/to-markdown.js"),
    ("mathjax/MathJax.js", "MathJax/MathJax.js"),
    ("mathjax/LICENSE", "MathJax/LICENSE"),
    ("mathjax/config/", "MathJax/config/"),
    ("mathjax/extensions/", "MathJax/extensions/"),
    ("mathjax/fonts/", "MathJax/fonts/"),
    ("mathjax/jax/", "MathJax/jax/"),
    ("mathjax/localization/", "MathJax/localization/"),
]

# The chart bundle a built site loads as asset/chart/all-min.js: the DOM library its inline chart
# script calls, then the drawing library, the helpers and the two chart libraries, each after what
# it needs. The sequence diagrams' font files lie beside it.
CHART_BUNDLE = [
    "jquery/dist/jquery.min.js",
    "raphael/raphael.min.js",
    "underscore/underscore-min.js",
    "@rokt33r/js-sequence-diagrams/dist/sequence-diagram-raphael-min.js",
    "flowchart.js/release/flowchart.min.js",
]
FILES += [
    ("@rokt33r/js-sequence-diagrams/dist/danielbd.woff", "chart/danielbd.woff"),
    ("@rokt33r/js-sequence-diagrams/dist/danielbd.woff2", "chart/danielbd.woff2"),
]

# Parts of copied trees that a page never loads (old-browser font formats, bitmap fonts).
SKIP_PARTS = ("/eot/", "/png/")

STAMP = ".vorn-assets-stamp"


def fingerprint(modules):
    h = hashlib.sha256()
    with open(os.path.abspath(__file__), "rb") as f:
        h.update(f.read())
    with open(os.path.join(modules, ".package-lock.json"), "rb") as f:
        h.update(f.read())
    return h.hexdigest()


def copy_if_changed(src, dst):
    st = os.stat(src)
    try:
        dt = os.stat(dst)
        if dt.st_size == st.st_size and int(dt.st_mtime) == int(st.st_mtime):
            return False
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    tmp = dst + ".tmp"
    shutil.copy2(src, tmp)
    os.replace(tmp, dst)
    return True


def copy_tree(src, dst):
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            s = os.path.join(root, name)
            rel = os.path.relpath(s, src)
            if any(part in "/" + rel.replace(os.sep, "/") for part in SKIP_PARTS):
                continue
            copy_if_changed(s, os.path.join(dst, rel))


def as_list(value):
    if value is None:
        return []
    return value if isinstance(value, list) else [value]


def prism_order(components, wanted):
    """The wanted components and everything they require, each after the components it
    requires, optionally uses or modifies (when those are included too)."""
    langs = components["languages"]
    included = set()

    def include(name):
        if name in included:
            return
        if name not in langs:
            raise SystemExit(f"assemble-preview-assets: Prism has no component '{name}'")
        included.add(name)
        for dep in as_list(langs[name].get("require")):
            include(dep)

    for name in wanted:
        include(name)

    order, done, active = [], set(), set()

    def visit(name):
        if name in done:
            return
        if name in active:
            raise SystemExit(f"assemble-preview-assets: dependency cycle at '{name}'")
        active.add(name)
        entry = langs[name]
        deps = as_list(entry.get("require"))
        deps += [d for d in as_list(entry.get("optional")) + as_list(entry.get("modify"))
                 if d in included]
        for dep in sorted(set(deps)):
            visit(dep)
        active.discard(name)
        done.add(name)
        order.append(name)

    for name in sorted(included):
        visit(name)
    return order


def build_prism(modules):
    base = os.path.join(modules, "prismjs")
    with open(os.path.join(base, "components.json"), encoding="utf-8") as f:
        components = json.load(f)
    parts = []

    def add(rel):
        with open(os.path.join(base, rel), encoding="utf-8") as f:
            parts.append(f.read().strip() + "\n")

    add("components/prism-core.min.js")
    for name in prism_order(components, PRISM_LANGUAGES):
        add(f"components/prism-{name}.min.js")
    add("plugins/line-numbers/prism-line-numbers.min.js")
    return "".join(parts).encode("utf-8")


def build_chart_bundle(modules):
    """The chart libraries joined into one script, without their source-map comments (the maps
    are not shipped)."""
    parts = []
    for rel in CHART_BUNDLE:
        with open(os.path.join(modules, rel), encoding="utf-8") as f:
            lines = [line for line in f.read().splitlines()
                     if not line.startswith("//# sourceMappingURL=")]
        parts.append("\n".join(lines).strip() + "\n;\n")
    return "".join(parts).encode("utf-8")


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--modules", required=True, help="resources/node_modules")
    ap.add_argument("--out", required=True, help="share/vorn/PreviewAsset")
    args = ap.parse_args()

    if not os.path.isfile(os.path.join(args.modules, ".package-lock.json")):
        print("assemble-preview-assets: resources/node_modules is not installed; "
              "run tools/setup.sh to get the preview libraries", file=sys.stderr)
        return 0

    stamp = os.path.join(args.out, STAMP)
    fp = fingerprint(args.modules)
    try:
        with open(stamp, encoding="utf-8") as f:
            if (f.read().strip() == fp and os.path.isfile(os.path.join(args.out, "prism/prism.js"))
                    and os.path.isfile(os.path.join(args.out, "chart/all-min.js"))):
                return 0
    except FileNotFoundError:
        pass

    for src, dst in FILES:
        s = os.path.join(args.modules, src)
        d = os.path.join(args.out, dst)
        if src.endswith("/"):
            copy_tree(s, d)
        else:
            copy_if_changed(s, d)
    write_if_changed(os.path.join(args.out, "prism/prism.js"), build_prism(args.modules))
    write_if_changed(os.path.join(args.out, "chart/all-min.js"), build_chart_bundle(args.modules))

    with open(stamp + ".tmp", "w", encoding="utf-8") as f:
        f.write(fp + "\n")
    os.replace(stamp + ".tmp", stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
