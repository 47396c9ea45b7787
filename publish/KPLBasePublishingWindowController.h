#pragma once

#include "KPLPublishUpdateData.h"
#include "platform/keychain/SecretStore.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class AppDelegate;
class KPLDocument;
class KPLMarkdownToHTMLInfo;
class KPLPublishingServiceItem;
class MyPreferences;

// How a document is rendered for a service.
enum KPLPublishHTMLKind : quint64 {
    KPLPublishHTMLKindPlain = 0,    // XML-RPC, Blogger, Medium, Tumblr
    KPLPublishHTMLKindEvernote = 1, // Evernote
    KPLPublishHTMLKindLatex = 2,    // WordPress.com: math written for blog services
};

// The base of every publish and export sheet: the document and the account a sheet works on, and
// the sheet's window. The window is a dialog made on first use (windowDidLoad() runs then); the
// window that begins the sheet opens it window-modal and ends it when the sheet posts its
// "ButtonClicked" notification. A sheet never closes itself: Escape and the window's close button
// call cancelButtonAction().
//
// For the publish sheets it also renders the document for a service, finds the local files the
// HTML refers to (only files of the document's own root), and keeps the per-document, per-account
// update record that lets a later publish update the same post.
// Main thread only.
class KPLBasePublishingWindowController : public QObject
{
    Q_OBJECT
public:
    explicit KPLBasePublishingWindowController(QObject *parent = nullptr);
    ~KPLBasePublishingWindowController() override;

    // The settings object; the shared one unless another was set.
    MyPreferences *prfs();
    void setPrfs(MyPreferences *prfs) { m_prfs = prfs; }

    // The account to publish to; the export sheets leave it empty.
    std::shared_ptr<KPLPublishingServiceItem> serviceItem() const { return m_serviceItem; }
    virtual void setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item);

    // The document to publish or export; held weakly, so a closed document leaves it null.
    KPLDocument *doc() const;
    virtual void setDoc(KPLDocument *doc);

    // The application delegate.
    AppDelegate *appDelegate() const;

    // The sheet's window, made (and windowDidLoad() run) on first use.
    virtual QDialog *window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    // What Cancel does; the sheets post their notification here.
    virtual void cancelButtonAction(QObject *sender = nullptr);

    // ---- The document for a service ----

    // The Markdown the last getThePublishHTMLString rendered: a library document's text after its
    // title line (starting with that line's break), any other document's whole text.
    QString markdownStringForPublish() const { return m_markdownStringForPublish; }
    void setMarkdownStringForPublish(const QString &markdown) { m_markdownStringForPublish = markdown; }

    // The document rendered for a service (`kind`: KPLPublishHTMLKind), "<!-- more -->" in any
    // letter case written "<!--more-->". `title` (optional) gets a library document's first line
    // without its heading marks, or a file's name without its extension (else it keeps its value);
    // `info` (optional) learns what the body needs (Evernote and math kinds).
    QString getThePublishHTMLString(quint64 kind, QString *title, KPLMarkdownToHTMLInfo *info);
    // The text without the characters of the categories Cc and Cf, except line feed, carriage
    // return, tab, vertical tab and form feed: what XML can carry.
    static QString stringByRemoveMutableStringNotXMLCharaterSet(const QString &string);

    // The local files the HTML refers to: images (`<img src>`), then, with `isGetAttachments`,
    // linked files (`<a href>`), each in document order, as records {"html": the whole element,
    // "path": the file, "filename": the source percent-decoded, "filenameEncoded": the source as
    // written, "linkText": a link's text}. Remote sources are skipped. A source counts only when its
    // file lies inside the document's root folder (the library's docs folder, the external folder,
    // else the document's own folder) or one of `extraRoots`, and an image only when its bytes are
    // an image.
    QList<QVariantMap> allMediasWithHtml(const QString &html, bool isGetAttachments,
                                         const QStringList &extraRoots = {});

    // The caption of a sheet's "update" check box for a publish made at `date`.
    static QString displayUpdateTitleStringByDate(const QDateTime &date);

    // ---- Update records ----

    // Where the record of the current document and account lives: "<MD5 of '<key>-<account url>'>.data"
    // in the external folder's ".VornMetaData" folder for a document inside an external folder,
    // else in the main library's "metadata" folder (the key: "main-<id>" for a library document,
    // the path inside the external folder, else the file's path). Made when missing. Empty without
    // a document with a file, an account, or a folder for it.
    QString publishedMetaDataPath();
    // The stored record of the current document and account; null when there is none or it is
    // not a JSON object.
    std::shared_ptr<KPLPublishUpdateData> publishUpdateData();
    // Stamps the record with the current local time and writes it (pretty JSON, UTF-8, replacing
    // the earlier one at once). False with `error` set when it could not be written: the sheets
    // tell the user, as the next publish would then create a new post.
    bool savePublishUpdateData(const std::shared_ptr<KPLPublishUpdateData> &data, QString *error = nullptr);

    // The account's secret from the keyring (service "VornPublishingService", account
    // `serviceValue`); not found without an account or a `serviceValue`.
    SecretStore::ReadResult serviceItemSecret() const;

    // ---- A publish under way ----

    // The HTML being published, its local image links replaced by remote ones as they come in.
    QString publishHTML() const { return m_publishHTML; }
    // Local image reference (as the HTML's src holds it) -> remote URL, for this document.
    const QVariantMap &documentAllPublishedMedia() const { return m_documentAllPublishedMedia; }
    bool isPublishing() const { return m_publishing; }
    // Records local -> remote unless the local reference is known already, and writes the remote
    // URL in publishHTML() wherever the local one is an attribute value (="local", any case).
    virtual void replaceLocalMedia(const QString &local, const QString &remote);

    // The sheet's buttons while publishing: the indicator runs and OK is off (Cancel stays on),
    // and back. The publish sheets override both.
    virtual void disableCancelAndOKButton() {}
    virtual void enableCancelAndOKButton() {}

protected:
    // Runs once, right after the window was made: sheets build their controls here.
    virtual void windowDidLoad();

    // A publish ended, either way: no longer publishing, the buttons back on.
    virtual void finishPublish();
    // The end of a successful publish: posts `notification` (object: this sheet) with "tag" 12,
    // then, when the setting isOpenBlogWhenPublished is on and the account has an address, opens
    // `address` (the account's address when empty) in the browser (http and https only).
    void postPublishedAndOpenBlog(const QString &notification, const QString &address = QString());

    QString m_publishHTML;
    QVariantMap m_documentAllPublishedMedia;
    bool m_publishing = false;

private:
    MyPreferences *m_prfs = nullptr;
    std::shared_ptr<KPLPublishingServiceItem> m_serviceItem;
    QPointer<KPLDocument> m_doc;
    QPointer<QDialog> m_window;
    QString m_markdownStringForPublish;
};
