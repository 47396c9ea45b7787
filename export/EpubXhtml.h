#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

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
    // void elements as "<br />", attribute values quoted, text escaped. Only what XHTML 1.1 has
    // stays, with its content: elements it lacks become ones it has (`mark` and `u` become
    // `<span class="mark">` and `<span class="underline">`, `s` becomes `del`, HTML's sections
    // `div`s and their captions `p`s with their name as class, a video or an object its fallback
    // or a link, a task's check box a check mark, ruby its base with the reading in parentheses),
    // attributes it lacks go (`name` becomes the id, `align` and the like a style), every id is
    // given once as an XML name, and every picture has an `alt`. Tables hold their parts in the
    // order XHTML 1.1 gives them (rows after a head in a body), lists hold items only (other
    // content an item without a marker), and parts of tables and lists outside them give way to
    // their text or get a list of their own; empty lists and tables go. Comments, processing
    // instructions, style sheets and characters XML does not allow are left out.
    static QString wellFormedBody(const QString &html);

    // A formula of a page: its TeX (without delimiters) and whether it stands on a line of its own.
    struct Formula {
        QString tex;
        bool display = false;
        bool operator==(const Formula &other) const { return tex == other.tex && display == other.display; }
    };
    // How a typeset formula shows: its picture (a file of the book) and the CSS that sizes it in the
    // text's own units and aligns it with the line.
    struct FormulaImage {
        QString src;
        QString style;
    };

    // The formulas of a body in reading order, found as MathJax finds them: "\(...\)" inline and
    // "\[...\]" displayed, in text outside code, preformatted text, scripts, styles and text areas.
    static QList<Formula> formulasOf(const QString &html);
    // wellFormedBody() with the n-th formula of formulasOf() shown by images[n]: an <img> whose
    // alternative text is the formula's TeX, inside <span class="math-display"> for a displayed one.
    // A formula without a picture (an empty src, or none at its place) stays as it was written.
    static QString wellFormedBody(const QString &html, const QList<FormulaImage> &images);

    // The text a reader sees of an HTML fragment, on one line: its texts with white space collapsed,
    // each picture's alternative text in its place; scripts and styles left out. With `formulas`,
    // each formula (as formulasOf() finds it) is its TeX, as the picture it becomes shows it.
    static QString plainTextOf(const QString &html, bool formulas);

    // The ids of a body's elements, the targets of its links (the href of each `a`, in order) and
    // the addresses of its pictures (the src of each `img`, in order).
    struct Anchors {
        QSet<QString> ids;
        QStringList hrefs;
        QStringList pictures;
    };
    static Anchors anchorsOf(const QString &body);
    // The body with every link whose target `keeps` refuses made plain text: the `a` element stays
    // with its text and attributes (an id others link to among them) but loses its href. Every
    // picture whose address `keepsPicture` refuses gives way to its alternative text.
    static QString withLinksOnlyTo(const QString &body, const std::function<bool(const QString &href)> &keeps,
                                   const std::function<bool(const QString &src)> &keepsPicture);

    // A typeset formula as a standalone SVG 1.1 file: the elements and attributes of SVG 1.1 that
    // draw it (paths, shapes, text, groups and references inside the file), nothing else: no
    // scripts, styles, links, foreign elements or ARIA attributes. `style` gets the CSS that gives
    // an <img> of it the picture's size and vertical alignment. Empty when `svg` is no SVG.
    static QByteArray standaloneSvg(const QString &svg, QString *style);
};
