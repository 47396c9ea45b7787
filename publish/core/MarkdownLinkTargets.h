#pragma once

#include <QString>

// The link and image targets of a Markdown text, found the way the Markdown engine finds them:
// inline targets ("![alt](target "title")", "[text](<target>)"), reference definitions
// ("[id]: target") and the src and href attributes of raw HTML. Text in fenced code blocks is
// never a target.
namespace MarkdownLinkTargets {

// The text with every target that names `source` replaced by `remote`; everything else (plain
// text, longer names that merely contain `source`, code) stays as it is. A target names `source`
// when it is written exactly so, or when the engine writes it so into the HTML (backslash
// escapes removed, then percent- and entity-escaped as a link address). `remote` is written so
// that the target stays one target (angle brackets kept, spaces and brackets escaped).
QString replaceTarget(const QString &markdown, const QString &source, const QString &remote);

// How the engine writes a Markdown link target into the HTML's src or href.
QString htmlFormOfTarget(const QString &target);

} // namespace MarkdownLinkTargets
