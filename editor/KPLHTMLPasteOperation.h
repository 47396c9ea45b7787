#pragma once

#include "app/KPLMediaFilePlacement.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QUrl>

class KPLMDTextView;
class QNetworkAccessManager;
class QNetworkReply;

// One "Paste Markdown from HTML" into a text view: relative links made absolute against the
// page's address, the images of a library or external-folder document downloaded into its media
// folder (http and https only, each at most 20 MB and 30 s, all at once) with their sources pointed
// at the stored files, then the HTML converted by the shared converter page and the Markdown put
// where the selection was when the paste began (a cursor that follows edits made meanwhile).
//
// Stored images keep a cleaned name of their address's last segment with the extension their bytes
// show; bytes that are no image are dropped and the source stays remote, as it does for a failed
// download. A source is rewritten only once its file is stored. The operation deletes itself when
// done.
class KPLHTMLPasteOperation : public QObject
{
    Q_OBJECT
public:
    // Largest image accepted, and the longest a download may stall.
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;
    static constexpr int kDownloadTimeoutMs = 30000;

    KPLHTMLPasteOperation(KPLMDTextView *view, const QString &html, const QUrl &baseURL);
    ~KPLHTMLPasteOperation() override;

    void start();

    // Image sources of the HTML in document order, duplicates included (attribute values as
    // written, in either kind of quotes).
    static QStringList imageSources(const QString &html);
    // The HTML with every relative link target (href) made absolute against `baseURL`, the page's
    // folder; root-relative targets go against its scheme, host and port.
    static QString makeLinksAbsolute(const QString &html, const QUrl &baseURL);
    // The folder of a page's address: the address itself when it ends in "/", else without its
    // last path segment (query and fragment dropped).
    static QUrl pageFolderURL(const QUrl &pageURL);
    // Every `="source"` and `='source'` (ignoring case) pointed at `target`.
    static QString rewriteSource(const QString &html, const QString &source, const QString &target);
    // The converter's answer made final: leftover tags removed, then the angle-bracket marks
    // turned back into "<" and ">".
    static QString finishMarkdown(const QString &converted);
    // HTML with each lone no-break-space span of the clipboard ("Apple-converted-space") as a space.
    static QString replaceConvertedSpaces(const QString &html);
    // The address to download for `source`, or an invalid URL (not http or https, or relative
    // without a base).
    static QUrl downloadURL(const QString &source, const QUrl &baseURL);

signals:
    // At the end: whether Markdown went in, the Markdown, and how many sources were stored.
    void finished(bool inserted, const QString &markdown, int downloaded);

private:
    void download(const QString &source, const QUrl &url);
    void downloadDone(QNetworkReply *reply, const QString &source);
    void storeImage(const QString &source, const QUrl &url, const QByteArray &data);
    void convertAndInsert();
    void finish(bool inserted, const QString &markdown);

    QPointer<KPLMDTextView> m_view;
    QTextCursor m_cursor;
    QString m_html;
    QUrl m_baseURL;
    KPLMediaFilePlacement::Location m_media;
    QNetworkAccessManager *m_network = nullptr;
    int m_pending = 0;
    QHash<QString, QString> m_downloaded; // source -> link of the stored file
    QStringList m_downloadOrder;
    bool m_showedMessage = false;
};
