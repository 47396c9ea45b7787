#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What one page serves: the page itself (from memory, at `pageFileName` inside `baseFolder`, so
// relative links resolve against the base folder), and the folders from which it may load files.
// A file is served only when its canonical path lies inside an allowed root: any file from the
// resource roots (preview resources, style-sheet folders), and from the document root (the
// library's docs folder, the external folder, or else the document's own folder) only files whose
// bytes make them an image or media.
class WebPageSource
{
public:
    enum class Grant {
        Refused,
        AnyFile,     // inside a resource root
        MediaOnly,   // inside the document root only: served when its bytes are an image or media
    };

    struct Resolution {
        Grant grant = Grant::Refused;
        QString canonicalPath; // the file to open (symbolic links resolved)
    };

    QString html;            // the page
    QString baseFolder;      // absolute folder the page lives in
    QStringList resourceRoots;
    QString documentRoot;
    // A part of the page served from memory at `fragmentPath()`, for pages that update themselves
    // in place (the page's own origin fetches it).
    QByteArray fragment;

    // The name the page is served at inside the base folder.
    static QString pageFileName();

    // The absolute path of the page itself ("<baseFolder>/<pageFileName>").
    QString pagePath() const;
    // The absolute path the fragment is served at, beside the page.
    QString fragmentPath() const;

    // Whether and how a requested file-system path may be served. Paths that do not name an
    // existing regular file, or whose canonical path leaves every root, are refused.
    Resolution resolve(const QString &path) const;

    // True when `canonicalPath` is `canonicalRoot` or lies below it (both already canonical).
    static bool isInside(const QString &canonicalPath, const QString &canonicalRoot);
};
