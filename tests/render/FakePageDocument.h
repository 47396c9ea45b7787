#pragma once

#include "render/KPLDocumentPageSourceInterface.h"

#include <QString>
#include <QUrl>

// A document for the page builder: every field settable, nothing on disk of its own.
class FakePageDocument : public KPLDocumentPageSourceInterface
{
public:
    QString text;
    QUrl file;
    QUrl library;
    bool isLibrary = false;
    bool isExternal = false;
    QUrl media;                // mediaSaveURL
    int mediaType = -1;        // -1: the document sets no folder type
    QUrl externalFolder;
    unsigned int newlinesToBR = 0;
    QUrl docsFolder;           // libraryModeDocsURLByLibURL for any library
    QUrl themesFolder;         // applicationThemesDirectoryPreviewCSS
    int textReads = 0;

    QString textStorageString() const override
    {
        ++const_cast<FakePageDocument *>(this)->textReads;
        return text;
    }
    QUrl fileURL() const override { return file; }
    QUrl libraryURL() const override { return library; }
    bool isLibraryDocument() override { return isLibrary; }
    bool isExternalInnerDocument() override { return isExternal; }
    QUrl mediaSaveURL(QString *mediaFloder, int *floderType) override
    {
        if (mediaFloder && !media.isEmpty()) {
            *mediaFloder = QStringLiteral("media");
        }
        if (floderType && mediaType >= 0) {
            *floderType = mediaType;
        }
        return media;
    }
    QUrl externalFolderURL() override { return externalFolder; }
    unsigned int externalFolderNewlinesToBR() override { return newlinesToBR; }
    QUrl libraryModeDocsURLByLibURL(const QUrl &) override { return docsFolder; }
    QUrl applicationThemesDirectoryPreviewCSS() override { return themesFolder; }
};
