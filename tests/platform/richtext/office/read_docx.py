"""Prints what python-docx finds in a DOCX file, as JSON."""
import json
import sys

import docx
from docx.oxml.ns import qn
from docx.text.run import Run

document = docx.Document(sys.argv[1])
paragraphs = document.paragraphs


def borders(cell):
    """The cell's own borders as "side style size", sides named as in the file."""
    found = cell._tc.find(qn("w:tcPr") + "/" + qn("w:tcBorders"))
    if found is None:
        return []
    return sorted(f"{side.tag.split('}')[1]} {side.get(qn('w:val'))} {side.get(qn('w:sz'))}" for side in found)


body = document.element.body
print(json.dumps({
    "styles": [p.style.name for p in paragraphs],
    "bold": [r.text for p in paragraphs for r in p.runs if r.bold],
    "pictures": len(document.inline_shapes),
    "tables": [[[c.text for c in row.cells] for row in t.rows] for t in document.tables],
    "numbered": [p.text for p in paragraphs if p._p.pPr is not None and p._p.pPr.numPr is not None],
    "cell_borders": [[borders(c) for row in t.rows for c in row.cells] for t in document.tables],
    # Every run in the body (tables and links included) with its own bold and font.
    "runs": [[r.text, bool(r.bold), r.font.name or ""] for r in (Run(e, None) for e in body.iter(qn("w:r")))],
    "bookmarks": [b.get(qn("w:name")) for b in body.iter(qn("w:bookmarkStart"))],
    "internal_links": [h.get(qn("w:anchor")) for h in body.iter(qn("w:hyperlink")) if h.get(qn("w:anchor"))],
}))
