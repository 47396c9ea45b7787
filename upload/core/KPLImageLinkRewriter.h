#pragma once

#include <QHash>
#include <QString>

// Puts the remote addresses of uploaded images into a document in place of their local sources.
// Only image targets change: the destinations of Markdown images ("![alt](target)") and of
// reference definitions ("[id]: target"), and the src of img elements, in the Markdown or in
// HTML. A target counts as a source when it is the same text, or the same once percent escapes,
// the few entities HTML writes and Markdown's backslash escapes are read. Prose, links and code
// (fenced blocks, code spans) stay as they are.
class KPLImageLinkRewriter
{
public:
    // Local source (as the rendered HTML writes it) -> remote address.
    using Sources = QHash<QString, QString>;

    // A remote address as it goes into a document: the part between the first "//" and the last
    // "?" has every character a URL path may not hold percent-encoded; escapes already in it
    // ("%20") are kept. No address gives the empty string; one without "//" stays as it is.
    static QString encodedStringWithURLString(const QString &url);

    static QString rewriteMarkdown(const QString &markdown, const Sources &sources);
    static QString rewriteHTML(const QString &html, const Sources &sources);

    // The comparable form of a target or source: entities, backslash escapes and percent escapes
    // read (an escape that does not decode stays as written).
    static QString normalizedTarget(const QString &target);
};
