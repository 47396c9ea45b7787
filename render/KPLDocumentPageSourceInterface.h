#pragma once

#include <QString>
#include <QUrl>

// What the page builder (KPLDocumentPageBuilder) reads of a document and of the application
// delegate. KPLDocument implements it and owns one KPLDocumentPageBuilder made with itself; the
// builder's operations stand for the document's page operations (makeHTMLWithString...,
// markdownPreviewHtml, isReRenderMarkdownPreviewHtml, previewMarkdownBaseURL,
// previewAssetFullPath), so the document forwards those to it.
//
// The builder calls these members on the main thread only: it takes a snapshot of everything a page
// needs there and hands workers copies.
class KPLDocumentPageSourceInterface
{
public:
    virtual ~KPLDocumentPageSourceInterface();

    // The document's whole text as it stands (the text storage's string, a copy).
    virtual QString textStorageString() const = 0;
    // The same copied as cheaply as can be, for a worker to finish: paragraphs may still be joined
    // by U+2029 (the paragraph separator), which the worker turns into newlines.
    virtual QString textStorageRawString() const { return textStorageString(); }
    // The document's file; empty for a document without one.
    virtual QUrl fileURL() const = 0;
    // The folder of the library that holds the file; empty when none.
    virtual QUrl libraryURL() const = 0;
    // Whether this is a library document (libraryURL set and an id above 9999).
    virtual bool isLibraryDocument() = 0;
    // Whether the file lies inside one of the user's external folders (externalCateroryItem set).
    virtual bool isExternalInnerDocument() = 0;
    // The base folder of the document's images; sets `mediaFloder` and `floderType` as the
    // document's media location rule says (either may be null; `floderType` is left untouched when
    // the document sets no type). Empty when the document has no image base folder.
    virtual QUrl mediaSaveURL(QString *mediaFloder, int *floderType) = 0;
    // The external folder that holds the document (the root of externalCateroryItem); empty when
    // the document is not an external document.
    virtual QUrl externalFolderURL() = 0;
    // The `newlinesToBR` field of that external folder's settings: 1 a newline inside a paragraph
    // becomes a line break, 2 it does not, anything else (0 without settings) follows the setting
    // isTranslateNewlineToBRtags.
    virtual unsigned int externalFolderNewlinesToBR() = 0;

    // Of the application delegate: the docs folder of a library (the main library for an empty
    // URL), empty when there is no library.
    virtual QUrl libraryModeDocsURLByLibURL(const QUrl &libURL) = 0;
    // Of the application delegate: the folder of the user's preview style sheets.
    virtual QUrl applicationThemesDirectoryPreviewCSS() = 0;
};
