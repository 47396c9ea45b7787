#pragma once

#include <QString>

class PdfDocument;

// A page shown through the program's own URL scheme is printed with its relative links resolved
// against that scheme: their addresses hold the internal scheme and the author's folders, and no
// reader of the PDF can open them. Every PDF made from a page (exported or printed) gets this
// treatment: a link to a file or folder that exists becomes its file: address (the fragment
// kept); a link to the page itself (a fragment naming nothing the page holds) or to nothing
// becomes text.
class PrintedPageLinks
{
public:
    // Rewrites the links of `pdf` whose address uses `scheme`; `pageFileName` is the file name
    // under which the page itself is served. Answers how many links were rewritten or removed.
    static int replaceSchemeLinks(PdfDocument &pdf, const QString &scheme, const QString &pageFileName);
    // Links to the program's own library notes ("vornlib:") open only inside the program: they
    // become text. Answers how many were removed.
    static int removeNoteLinks(PdfDocument &pdf);
    // What every PDF made from a page gets before it is written: both of the above.
    static void prepareForReaders(PdfDocument &pdf, const QString &scheme, const QString &pageFileName);
};
