#pragma once

#include "KPLBasePublishingWindowController.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>

class HTTPClient;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
struct HTTPResult;

// The sheet that posts the current document to a Blogger blog (account code 17), or replaces the
// post published before from the same document to the same account. Publish first trades the
// account's Google refresh token for an access token, uploads the local images not uploaded yet to
// the Google photo-album feed, puts their addresses into the body, then creates the post (POST) or
// replaces it (PUT), and keeps the post id, the image addresses and the fields sent in the
// document's update record, which the sheet shows again the next time (nothing is read back from
// Blogger).
//
// An image that fails to upload stops the publish before the post, with one alert naming each
// failed image; the images that did upload are reused by the next try. Cancel stops whatever is
// under way: nothing more of that publish is sent, recorded or opened. The window that begins the
// sheet ends it when it posts kKPLPublishingToBloggerWindowControllerButtonClicked ("tag" 11 or 12).
// Main thread only.
class KPLPublishingToBloggerWindowController : public KPLBasePublishingWindowController
{
    Q_OBJECT
public:
    static const QString kButtonClickedNotification;
    // Makes the main windows open this sheet for Blogger accounts.
    static void registerSheetKind();

    // The address of the image in a photo-feed Atom entry (its "content" element's "src"); empty
    // when there is none or the reply is not such XML (documents with a DTD are refused).
    static QString imageAddressInAtomEntry(const QByteArray &xml);

    explicit KPLPublishingToBloggerWindowController(QObject *parent = nullptr);
    ~KPLPublishingToBloggerWindowController() override;

    // Stores the account and reads its refresh token.
    void setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item) override;
    // On a loaded window every call fills the fields again from the document and its record.
    void setDoc(KPLDocument *doc) override;

    // ---- Steps ----
    void translateUI();
    void setupDocumentData(bool reset);
    void setupUpdatePublishUI();

    // ---- Actions ----
    Q_INVOKABLE void okButtonAction(QObject *sender = nullptr);
    void cancelButtonAction(QObject *sender = nullptr) override;
    Q_INVOKABLE void setPublishDateToCurrent(QObject *sender = nullptr);
    Q_INVOKABLE void checkboxOpenBlogURLAction(QObject *sender = nullptr);
    void disableCancelAndOKButton() override;
    void enableCancelAndOKButton() override;

    // ---- State ----

    // ---- Controls (made with the window) ----
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *okButton() const { return m_okButton; }
    QProgressBar *publishProgressIndicator() const { return m_publishProgressIndicator; }
    QLabel *lbPublishTo() const { return m_lbPublishTo; }
    QLabel *lbPublishURL() const { return m_lbPublishURL; }
    QLineEdit *tbTitle() const { return m_tbTitle; }
    QComboBox *puStatus() const { return m_puStatus; }
    QLineEdit *tbTokenTags() const { return m_tbTokenTags; }
    QDateTimeEdit *dpPublishDate() const { return m_dpPublishDate; }
    QCheckBox *checkboxIsOpenBlogURL() const { return m_checkboxIsOpenBlogURL; }
    QCheckBox *checkboxIsUpdate() const { return m_checkboxIsUpdate; }

protected:
    void windowDidLoad() override;

private:
    void doPublishTheDocument();
    void doPublishThePost(const QVariantMap &medias);
    bool isUpdating() const;
    QString describe(const HTTPResult &result) const;
    void sheetAlert(const QString &text);
    void appAlert(const QString &message, const QString &text);

    bool m_isAwaked = false;
    QString m_servicePassword;
    QString m_secretError;
    QString m_accessToken;
    std::shared_ptr<KPLPublishUpdateData> m_publishedUpdateData;
    // Images uploaded since the document was set up: a retry after a failure reuses them.
    QSet<QString> m_uploadedSinceSetup;

    HTTPClient *m_http = nullptr;
    quint64 m_publishRun = 0; // a new one for each Publish; Cancel moves it on too

    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QProgressBar *m_publishProgressIndicator = nullptr;
    QLabel *m_lbPublishTo = nullptr;
    QLabel *m_lbPublishURL = nullptr;
    QLabel *m_tranPublishTitle = nullptr;
    QLabel *m_tranPublishTags = nullptr;
    QLabel *m_tranPublishDate = nullptr;
    QLabel *m_tranPublishStatus = nullptr;
    QPushButton *m_tranPublishDateToday = nullptr;
    QLineEdit *m_tbTitle = nullptr;
    QComboBox *m_puStatus = nullptr;
    QLineEdit *m_tbTokenTags = nullptr;
    QDateTimeEdit *m_dpPublishDate = nullptr;
    QCheckBox *m_checkboxIsOpenBlogURL = nullptr;
    QCheckBox *m_checkboxIsUpdate = nullptr;
};
