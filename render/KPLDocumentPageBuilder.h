#pragma once

#include "platform/TextSnapshot.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class PreviewPage;

class KPLMarkdownToHTMLInfo;

// Everything a page build reads of its document, filled by the document on the main thread and
// handed to the builder, so that a worker never touches the document itself.
struct KPLDocumentPageSnapshot
{
    QString imageBaseFolder;   // the document's image base folder (mediaSaveURL), empty when none
    int floderType = 0;        // 10/11: external document whose images resolve against its folder/root
    unsigned int externalNewlinesToBR = 0; // the external folder's newlinesToBR (0 when none)
    QString baseFolder;        // previewMarkdownBaseURL as a path, empty when there is none
    QString documentRoot;      // the folder local images may come from: the library's docs folder,
                               // the external folder, else the document's own folder
    QString userStyleSheetFolder; // the user's preview style sheets
    bool darkPreview = false;     // a live preview in dark appearance (exports never are)
};

// Wraps a rendered body into a complete page for a document: preview pages for the program's own
// web views (style sheet linked, libraries from the preview resources), export pages that stand
// alone (style sheet and code highlighter inlined, libraries from the content-delivery network,
// local images inlined), Evernote pages (Evernote's style sheet, the scripts that turn math and
// charts into images and the page into note markup). It also keeps the document's last preview
// page.
//
// KPLDocument owns one. The document hands it, for every page, the text and a snapshot of itself;
// the builder never reads the document. The static operations and the cache accessors may run on
// any thread.
class KPLDocumentPageBuilder : public QObject
{
    Q_OBJECT
public:
    explicit KPLDocumentPageBuilder(QObject *parent = nullptr);
    ~KPLDocumentPageBuilder() override;

    // The preview style sheet a page gets: the chosen one, except that a live preview in dark
    // appearance shows the built-in light sheets as the built-in dark one ("vorn-dark"). The
    // user's own sheets are shown as they are.
    static QString previewStyleSheetName(const QString &chosen, bool darkPreview);

    // Any thread. Builds a page of `document` from `string` (Markdown, or a body already rendered
    // when `info` is given: its flags are honoured and nothing is rendered). Every page printed
    // wraps long code lines and fits tables to the paper; `isShowCode` makes a page for paper
    // (full width, no background, collapsed sections open).
    static QString makeHTML(const KPLDocumentPageSnapshot &document, const QString &string, const QString &title,
                            KPLMarkdownToHTMLInfo *info, bool isShowCode, bool isEvernote, bool isPreview);

    // Any thread. `page` (a page of makeHTML) made for a picture of a fixed width, as pages for
    // paper are: code wraps its long lines, tables fit the width, collapsed sections show open.
    // Other text is returned as it is.
    static QString fixedWidthPage(const QString &page);
    // What such a page gets in its head: the rules, and the paper layout script run once the page
    // is there and again once it has loaded.
    static QString fixedWidthHead();
    // A script that lays a shown page out for paper: the rules of pages for paper apply, collapsed
    // sections open, and a table wider than its column even with its cells wrapped is scaled down
    // to the column. The undo script puts the page back as it was shown.
    static QString paperLayoutScript();
    static QString paperLayoutUndoScript();

    // The path of the preview resources folder.
    QString previewAssetFullPath() const;

    // --- The document's preview page ---

    // Main thread. The cached preview page; when it is stale or absent, builds it now from `text`
    // and `document`, stores it and clears the stale flag.
    QString markdownPreviewHtml(const QString &text, const KPLDocumentPageSnapshot &document);
    // Main thread. The same built on a worker: `text` (whose paragraphs may still be joined by
    // U+2029, the paragraph separator, which the worker turns into newlines; pieces of it are
    // joined there too) and `document` are the document as it is at the request; the page is
    // built on the global queue and `done` runs on the main thread with it. A result that arrives
    // after the result of a later request is dropped (`done` does not run for it). When the cached
    // page is fresh, `done` gets it at once.
    void markdownPreviewHtmlAsync(TextSnapshot text, const KPLDocumentPageSnapshot &document,
                                  std::function<void(const QString &html)> done);
    // Main thread. The same, with the page taken apart for updating a shown page in place; that
    // work is done on the worker too. With `document.darkPreview` the page is the dark
    // appearance's (the stored page serves only requests of its own appearance).
    void markdownPreviewPageAsync(TextSnapshot text, const KPLDocumentPageSnapshot &document,
                                  std::function<void(const std::shared_ptr<const PreviewPage> &page)> done);
    // Any thread. The stored page as it stands (empty before the first build).
    QString cachedMarkdownPreviewHtml() const;

    // Any thread. Set by whoever changes the text or a setting that changes rendering.
    bool isReRenderMarkdownPreviewHtml() const;
    void setIsReRenderMarkdownPreviewHtml(bool stale);

    // Stores a page built for request `sequence` unless a later request's page is stored already;
    // returns whether it was stored. The worker's results go through here.
    bool storePreviewHtml(const QString &html, quint64 sequence);
    bool storePreviewPage(const std::shared_ptr<const PreviewPage> &page, quint64 sequence, bool darkPreview = false);
    // Main thread. A new request number.
    quint64 nextPreviewSequence();

private:
    mutable QMutex m_cacheLock;
    QString m_markdownPreviewHtml;
    std::shared_ptr<const PreviewPage> m_markdownPreviewPage; // the same page taken apart
    bool m_isReRenderMarkdownPreviewHtml = false;
    bool m_hasCache = false;
    bool m_cacheIsDark = false; // the stored page is a dark-appearance preview
    quint64 m_lastRequested = 0;
    quint64 m_lastStored = 0;
};
