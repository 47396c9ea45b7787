"""Prints what python-docx finds in a DOCX file, as JSON."""
import json
import sys

import docx

document = docx.Document(sys.argv[1])
paragraphs = document.paragraphs
print(json.dumps({
    "styles": [p.style.name for p in paragraphs],
    "bold": [r.text for p in paragraphs for r in p.runs if r.bold],
    "pictures": len(document.inline_shapes),
    "tables": [[[c.text for c in row.cells] for row in t.rows] for t in document.tables],
    "numbered": [p.text for p in paragraphs if p._p.pPr is not None and p._p.pPr.numPr is not None],
}))
