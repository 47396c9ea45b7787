#pragma once

#include "render/KPLDocumentPageBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUrl>

// A document as the page builder sees it: the text and the snapshot it hands over, made from
// settable fields, nothing on disk of its own. The folders follow the document's rules in their
// plainest form (the rules themselves are the document's, tested with it).
struct FakePageDocument
{
    QString text;
    QUrl file;
    bool isLibrary = false;
    bool isExternal = false;
    QUrl media;                // the image base folder (mediaSaveURL)
    int mediaType = 0;         // its folder type
    QUrl externalFolder;
    unsigned int newlinesToBR = 0;
    QUrl docsFolder;           // the library's docs folder: a library document's root, the base when
                               // there is no file
    QUrl themesFolder;         // the user's preview style sheets

    KPLDocumentPageSnapshot snapshot() const
    {
        KPLDocumentPageSnapshot s;
        s.imageBaseFolder = path(media);
        s.floderType = mediaType;
        if (mediaType == 10 || mediaType == 11) {
            s.externalNewlinesToBR = newlinesToBR;
        }
        const QString fileFolder = file.isEmpty() ? QString() : QFileInfo(path(file)).absolutePath();
        s.baseFolder = !s.imageBaseFolder.isEmpty() ? s.imageBaseFolder
                       : !fileFolder.isEmpty()      ? fileFolder
                                                    : path(docsFolder);
        s.documentRoot = isLibrary                                ? path(docsFolder)
                         : isExternal && !externalFolder.isEmpty() ? path(externalFolder)
                                                                   : fileFolder;
        s.userStyleSheetFolder = path(themesFolder);
        return s;
    }

private:
    static QString path(const QUrl &url) { return url.isEmpty() ? QString() : QDir::cleanPath(url.toLocalFile()); }
};
