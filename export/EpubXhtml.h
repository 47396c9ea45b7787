#pragma once

#include <QString>

// Markup helpers of the EPUB book: XML escaping and the pass that turns a rendered HTML body into
// well-formed XHTML. Any thread.
class EpubXhtml
{
public:
    // `text` with &, <, >, " and ' written as entities: safe in element content and in attribute
    // values of either quote. Characters XML does not allow (most control characters) are left
    // out. A null string gives an empty one.
    static QString escape(const QString &text);

    // The HTML body read with an HTML parser (as a browser would: unclosed elements are closed,
    // named entities become their characters) and written back as XHTML: every element closed,
    // void elements as "<br />", attribute values quoted, text escaped. `mark` and `u`, which
    // XHTML 1.1 lacks, become `<span class="mark">` and `<span class="underline">`. Comments, processing
    // instructions and characters XML does not allow are left out.
    static QString wellFormedBody(const QString &html);
};
