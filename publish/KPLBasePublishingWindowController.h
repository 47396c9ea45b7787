#pragma once

#include "publish/core/KPLPublishUpdateData.h"
#include "platform/keychain/SecretStore.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class AppDelegate;
struct AppOwners;
class KPLDocument;
class KPLMarkdownToHTMLInfo;
class KPLPublishingServiceItem;
class MyPreferences;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// How a document is rendered for a service.
enum KPLPublishHTMLKind : quint64 {
    KPLPublishHTMLKindPlain = 0,    // XML-RPC, Blogger, Medium, Tumblr
    KPLPublishHTMLKindEvernote = 1, // Evernote
    KPLPublishHTMLKindLatex = 2,    // WordPress.com: math written for blog services
};

// The base of every publish and export sheet: the document and the account a sheet works on, and
// the sheet's window. The window is a dialog made on first use (windowDidLoad() runs then); the
// window that begins the sheet opens it window-modal and ends it when the sheet emits
// buttonClicked. A sheet never closes itself: Escape and the window's close button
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
    // The owners of the application delegate's shared objects (empty without a delegate).
    AppOwners appOwners() const;


    // The sheet's window, made (and windowDidLoad() run) on first use.
    virtual QDialog *window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    // What Cancel does; the sheets emit buttonClicked here.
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
    // written, "linkText": a link's text}. Remote sources are skipped; a relative source is read in
    // the document's image folder, else (a file opened on its own) beside its file, as the preview
    // reads it. A source counts only when its file lies inside the document's root folder (the
    // library's docs folder, the external folder, else the document's own folder) or one of
    // `extraRoots`, and an image only when its bytes are an image.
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

signals:
    // The sheet is done: tag 12 (KPLDialogButtonTagConfirm) when it did its work, 11 (Cancel)
    // otherwise. The window that began the sheet ends it.
    void buttonClicked(int tag);

protected:
    // Runs once, right after the window was made: sheets build their controls here.
    virtual void windowDidLoad();

    // A publish ended, either way: no longer publishing, the buttons back on.
    virtual void finishPublish();
    // The end of a successful publish: buttonClicked with tag 12, then, when the setting
    // isOpenBlogWhenPublished is on and the account has an address, opens `address` (the account's
    // address when empty) in the browser (http and https only).
    void postPublishedAndOpenBlog(const QString &address = QString());
    // buttonClicked with tag 11: the sheet was cancelled.
    void postCancelled();

    // ---- Building a sheet's window ----

    // A busy indicator: an endless bar without text, hidden at first; a `maximumWidth` of 0 leaves
    // its width to the layout.
    static QProgressBar *makeBusyIndicator(QWidget *parent, int maximumWidth = 80);
    // A label that shows what a service or the user wrote as plain text.
    static QLabel *makePlainTextLabel(QWidget *parent);
    // The publish date field: "yyyy-MM-dd HH:mm:ss", with a calendar.
    static QDateTimeEdit *makePublishDateEdit(QWidget *parent);
    // A row of a field grid: `label` in column 0, `field` across `span` columns from column 1.
    static void addFieldRow(QGridLayout *grid, int &row, QWidget *label, QWidget *field, int span);
    // The row of the publish date: its label, the date field and the Today button after it.
    static void addDateRow(QGridLayout *grid, int &row, QWidget *label, QDateTimeEdit *date, QPushButton *today);
    // The row under a sheet's fields: `leading` on the left; the busy indicator, Cancel and OK on
    // the right.
    static QHBoxLayout *makeButtonRow(QWidget *leading, QProgressBar *indicator, QPushButton *cancel, QPushButton *ok);
    // Gives Cancel and OK their dialog tags (11 and 12) and connects their clicks: Cancel to
    // cancelButtonAction, OK to `okAction`, each with its button as the sender.
    void connectCancelAndOK(QPushButton *cancel, QPushButton *ok, std::function<void(QObject *sender)> okAction);
    // The captions of Cancel and OK ("Publish").
    static void translateCancelAndOK(QPushButton *cancel, QPushButton *ok);
    // Tags of the status menu's "Published" and "Draft" items.
    static constexpr int kStatusTagPublished = 1;
    static constexpr int kStatusTagDraft = 2;
    // The status menu's "Published" and "Draft", the first chosen.
    static void fillPublishedDraftStatusMenu(QComboBox *status);
    // The buttons while a publish runs (`busy`): the indicator shows and OK is off, Cancel stays
    // usable; afterwards the indicator hides and both buttons are on.
    static void showPublishing(QProgressBar *indicator, QPushButton *cancel, QPushButton *ok, bool busy);

    // ---- Filling a sheet ----

    // The account's secret: `password` gets it (empty when the keyring has none), `error` the
    // keyring's failure (empty when it answered).
    void readServiceSecret(QString *password, QString *error) const;
    // A library document's categories then tags, comma-separated; empty for any other document.
    QString libraryCategoriesAndTagsText() const;
    // The document's creation date; now when there is none.
    QDateTime documentDateOrNow() const;
    // The account's name and address in the header labels; without an account they keep theirs.
    void showAccount(QLabel *name, QLabel *address) const;
    // Offers to update the post `record` describes: `update` shown, ticked and titled with the
    // date of the last publish; the record's uploaded media are known again.
    void showUpdateRecord(QCheckBox *update, const KPLPublishUpdateData &record);

    // ---- Publishing ----

    // The local images of publishHTML() to upload, each source once, in document order (records
    // of allMediasWithHtml). A source already uploaded for this document is put back in the HTML
    // instead when `reuse(source)` says so.
    QList<QVariantMap> imagesToUpload(const std::function<bool(const QString &source)> &reuse);
    // The record of a post the service accepted: `record` (made when missing) with the document's
    // uploaded media. The caller adds the post's id and fields, then saves it.
    KPLPublishUpdateData &recordWithPublishedMedia(std::shared_ptr<KPLPublishUpdateData> &record);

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
