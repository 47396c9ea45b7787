#pragma once

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>

// The link and image targets of a Markdown text, and the ways a document's local targets are
// given remote addresses. One scanner finds every target the way the Markdown engine reads them:
// inline links and images ("![alt](target "title")", "[text](<target>)", brackets nested,
// backslash escapes read), reference definitions ("[id]: target") and the attribute values of raw
// HTML elements ("<img src=...>", "<a href=...>"). Code never holds a target: fenced code blocks
// and code spans are passed over, and a blank line ends an unclosed bracket.
class MarkdownLinkTargets
{
public:
    enum class Kind {
        Link,          // [text](target)
        Image,         // ![alt](target)
        Definition,    // [id]: target
        HtmlAttribute, // <element attribute="target">
    };

    // One target as written in the text.
    struct Target {
        Kind kind = Kind::Link;
        qsizetype start = 0;  // the target's first character (inside angle brackets or quotes)
        qsizetype length = 0; // without angle brackets or quotes
        bool bracketed = false; // Markdown: written in angle brackets
        QChar quote;            // HTML: '"' or '\'', null when the value is unquoted
        QString element;        // HTML: the element's name, lower case
        QString attribute;      // HTML: the attribute's name, lower case
    };

    // Every target of a Markdown text, in the order of the text.
    static QList<Target> targets(const QString &markdown);
    // The attribute values of the elements of an HTML text (no Markdown read), in order.
    static QList<Target> htmlTargets(const QString &html);

    // ---- One source replaced by one address (publishing to a blog) ----

    // The text with every target that names `source` replaced by `remote`: Markdown links, images
    // and definitions, and the double-quoted src and href of HTML elements. Everything else
    // (plain text, longer names that merely contain `source`, code) stays as it is. A Markdown
    // target names `source` when it is written exactly so, or when the engine writes it so into
    // the HTML (backslash escapes removed, then percent- and entity-escaped as a link address).
    // `remote` is written so that the target stays one target (angle brackets kept, spaces and
    // brackets escaped; entities in HTML).
    static QString replaceTarget(const QString &markdown, const QString &source, const QString &remote);

    // How the engine writes a Markdown link target into the HTML's src or href.
    static QString htmlFormOfTarget(const QString &target);

    // ---- Uploaded images (local source -> remote address) ----

    // Local source (as the rendered HTML writes it) -> remote address.
    using Sources = QHash<QString, QString>;

    // A remote address as it goes into a document: the part between the first "//" and the last
    // "?" has every character a URL path may not hold percent-encoded; escapes already in it
    // ("%20") are kept. No address gives the empty string; one without "//" stays as it is.
    static QString encodedStringWithURLString(const QString &url);

    // Only image targets change: Markdown images and reference definitions, and the first src of
    // each img element. A target counts as a source when it is the same text, or the same once
    // percent escapes, the few entities HTML writes and Markdown's backslash escapes are read.
    // Prose, links and code stay as they are.
    static QString rewriteMarkdown(const QString &markdown, const Sources &sources);
    static QString rewriteHTML(const QString &html, const Sources &sources);

    // The comparable form of a target or source: entities, backslash escapes and percent escapes
    // read (an escape that does not decode stays as written).
    static QString normalizedTarget(const QString &target);
};
