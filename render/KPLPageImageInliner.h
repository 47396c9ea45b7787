#pragma once

#include <QByteArray>
#include <QString>

// Puts a page's local images into the page itself as data URLs, so an exported page stands alone.
//
// Only files that are safe to hand out are inlined: a source is resolved against the image base
// folder, and its canonical path (symbolic links resolved) must lie inside the document's root
// folder; the file must be an image by its leading bytes (PNG, GIF, JPEG, WebP or SVG) and no
// larger than kMaxImageBytes. Every other source stays as written.
class KPLPageImageInliner
{
public:
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;

    // Returns `body` with every `="<source>"` of each inlinable `<img src>` replaced by
    // `="data:<type>;base64,<Base64 in 64-character lines>"`, anywhere in the body.
    static QString inlineLocalImages(const QString &body, const QString &imageBaseFolder, const QString &documentRoot);

    // "data:image/png", "data:image/gif", "data:image/jpeg", "data:image/webp" or
    // "data:image/svg+xml" after the file's leading bytes; empty when they are none of these.
    static QString dataURLMediaTypeForBytes(const QByteArray &head);

    // Decodes %XX escapes of a source as UTF-8; false for a malformed escape or invalid UTF-8.
    static bool percentDecode(const QString &source, QString *decoded);
};
