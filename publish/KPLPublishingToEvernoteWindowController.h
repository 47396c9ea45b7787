#pragma once

#include "publish/KPLBasePublishingWindowController.h"
#include "publish/EvernoteSessions.h"
#include "platform/evernote/EDAMNote.h"
#include "platform/evernote/EDAMNotebook.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class EvernoteNoteStore;
class EvernoteSession;
class KPLMarkdownToHTMLInfo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class WebPage;

// The sheet that posts the current document as a note to Evernote (account code 15) or Evernote
// China (16), or updates the note published earlier from the same document to the same account.
//
// Publish renders the document for the service, loads the conversion page in a web page that is
// never shown and asks its "theVornToEvernoteHtmlString" every 0.4 s (one call at a time) for the
// converted body; inline data images of that body become files of the "evernote" cache folder.
// After 30 empty answers the unconverted body is used. Local images (and, with attachments on,
// other linked local files) become the note's resources, each shown by an en-media element with the
// MD5 of its bytes; an update reuses the earlier resource of the same MD5. Every body is cut down
// to the elements and attributes the service takes before it is sent.
//
// Cancel stops the poll and the request under way: nothing of that publish is sent afterwards,
// recorded or posted. The window that begins the sheet ends it when it emits
// buttonClicked (tag 11 or 12). Main thread only.
class KPLPublishingToEvernoteWindowController : public KPLBasePublishingWindowController
{
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 400;
    static constexpr int kMaximumEmptyPolls = 30;
    static constexpr const char *kENMLDocType = "http://xml.evernote.com/pub/enml2.dtd";
    static constexpr const char *kENMLTagMedia = "en-media";
    static constexpr const char *kENMIMETypeOctetStream = "application/octet-stream";

    // Makes the main windows open this sheet for accounts of codes 15 and 16, signed in through
    // `sessions`.
    static void registerSheetKind(EvernoteSessions *sessions);
    // The conversion without a web page (the body published as rendered, class and id attributes
    // removed): kept for platforms whose web view can't run the page; off unless switched on.
    static void setUseLegacyConversion(bool legacy);
    static bool useLegacyConversion();

    explicit KPLPublishingToEvernoteWindowController(QObject *parent = nullptr);
    ~KPLPublishingToEvernoteWindowController() override;

    // The run's note-service sessions the sheet publishes through (none: it is not signed in).
    void setEvernoteSessions(EvernoteSessions *sessions) { m_sessions = sessions; }
    void setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item) override;
    void setDoc(KPLDocument *doc) override;

    // ---- Steps ----
    void translateUI();
    void setupDataWithClearInput(bool clear);
    void setupNotebookData();
    void setupCategoriesState();
    void setupUpdatePublishUI();
    QUrl previewMarkdownBaseURL();
    // The emptied "evernote" cache folder; empty when it could not be made.
    QUrl clearAndFetchCacheImageStoreURL();
    // Inline data images of publishHTML to files of the cache folder, their sources pointed at them.
    void savePublishContentBase64ImgToDisk();
    // Removes class (kind 1) or id (kind 2) attributes from publishHTML.
    void clearEvernoteUnsupportedHTMLAttr(int kind);
    void doFetchEvernoteEnmlHtml();
    void doPublishToEvernote();

    static QString theImgStyleWithHtml(const QString &html);
    static QString mediaTagWithDataHash(const QByteArray &hash, const QString &mime, const QString &style);
    // The bytes of a "data:" address as it declares them (";base64" or percent-encoding) and the
    // file extension of its MIME type; empty bytes when it is not a data image.
    static QByteArray decodeDataImage(const QString &source, QString *extension);
    // The note content around a body: XML declaration, DOCTYPE, en-note and the font div.
    static QString noteContentWithBody(const QString &body);

    // ---- Actions ----
    Q_INVOKABLE void refrechNotebookDataAction(QObject *sender = nullptr);
    Q_INVOKABLE void notbookSelectedDidChangeAction(QObject *sender = nullptr);
    Q_INVOKABLE void checkboxIsPublishWithAttachmentsAction(QObject *sender = nullptr);
    Q_INVOKABLE void btnOKAction(QObject *sender = nullptr);
    Q_INVOKABLE void btnCancelAction(QObject *sender = nullptr) { cancelButtonAction(sender); }
    void cancelButtonAction(QObject *sender = nullptr) override;
    void disableCancelAndOKButton() override;
    void enableCancelAndOKButton() override;
    void alertWithMessage(const QString &text);

    // ---- State ----
    const QList<EDAMNotebook> &notebookList() const { return m_notebookList; }
    const std::optional<EDAMNote> &updateNote() const { return m_updateNote; }
    int evernoteTimerTime() const { return m_evernoteTimerTime; }
    bool isLoadingNotebooks() const { return m_loadingNotebooks; }
    bool isFetchingNote() const { return m_fetchingNote > 0; }
    bool isPolling() const;
    // The account's session: Evernote for code 15, Evernote China otherwise.
    EvernoteSession *session() const;

    // ---- Controls ----
    QLabel *lbBlogName() const { return m_lbBlogName; }
    QLabel *lbBlogURL() const { return m_lbBlogURL; }
    QLineEdit *tbTitle() const { return m_tbTitle; }
    QLineEdit *tbTags() const { return m_tbTags; }
    QComboBox *puNotebook() const { return m_puNotebook; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *okButton() const { return m_okButton; }
    QCheckBox *checkboxIsUpdate() const { return m_checkboxIsUpdate; }
    QCheckBox *checkboxIsPublishWithAttachments() const { return m_checkboxIsPublishWithAttachments; }

protected:
    void windowDidLoad() override;

private:
    void startConversion(KPLMarkdownToHTMLInfo *info);
    void startPolling();
    void stopPolling();
    void takeConvertedBody(const QString &result);
    void finishPublish() override;

    QPointer<EvernoteSessions> m_sessions;
    bool m_isAwaked = false;
    QList<EDAMNotebook> m_notebookList;
    QPointer<EvernoteNoteStore> m_noteStore;
    EvernoteNoteStore *m_publishStore = nullptr;
    quint64 m_currentServiceType = 0;
    std::shared_ptr<KPLPublishUpdateData> m_publishedUpdateData;
    std::optional<EDAMNote> m_updateNote;
    int m_evernoteTimerTime = 0;
    QString m_cacheFolder;

    WebPage *m_evernoteWebView = nullptr;
    QTimer *m_evernoteGetEnmlTimer = nullptr;
    bool m_callInFlight = false;
    quint64 m_publishRun = 0;
    quint64 m_setupRun = 0;
    bool m_loadingNotebooks = false;
    int m_fetchingNote = 0;

    QLabel *m_lbBlogName = nullptr;
    QLabel *m_lbBlogURL = nullptr;
    QLabel *m_tranPublishTitle = nullptr;
    QLabel *m_tranPublishTags = nullptr;
    QLabel *m_tranEvernoteNotebook = nullptr;
    QLineEdit *m_tbTitle = nullptr;
    QLineEdit *m_tbTags = nullptr;
    QComboBox *m_puNotebook = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QProgressBar *m_progressIndicatorGetNotebook = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QCheckBox *m_checkboxIsUpdate = nullptr;
    QCheckBox *m_checkboxIsPublishWithAttachments = nullptr;
};
