#pragma once

#include "KPLBasePublishingWindowController.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class HTTPClient;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
struct HTTPResult;

// The sheet that posts the current document to the Medium user of an account (code 18) with the
// account's integration token. Medium posts are always new: every Publish uploads every local image
// of the body (all at once), puts the addresses that came back into the body, then creates the
// post; images that failed keep their local links and one alert lists the failures after the post
// went out. No update record is read or written.
//
// Cancel stops whatever is under way: nothing more of that publish is sent or opened. The window
// that begins the sheet ends it when it posts kKPLPublishingToMediumWindowControllerButtonClicked
// ("tag" 11 or 12). Main thread only.
class KPLPublishingToMediumWindowController : public KPLBasePublishingWindowController
{
    Q_OBJECT
public:
    static const QString kButtonClickedNotification;
    // The licences the Medium API takes, the first one the default.
    static const QStringList &licenses();
    // Makes the main windows open this sheet for Medium accounts.
    static void registerSheetKind();

    // Tags of the status pop-up's items.
    enum StatusTag { StatusPublic = 1, StatusDraft = 2, StatusUnlisted = 3 };

    explicit KPLPublishingToMediumWindowController(QObject *parent = nullptr);
    ~KPLPublishingToMediumWindowController() override;

    // Stores the account and reads its token.
    void setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item) override;
    // On a loaded window every call fills the fields again from the document.
    void setDoc(KPLDocument *doc) override;

    // ---- Steps ----
    void translateUI();
    void setupDocumentData(bool reset);
    void setupUpdatePublishUI();

    // ---- Actions ----
    Q_INVOKABLE void okButtonAction(QObject *sender = nullptr);
    void cancelButtonAction(QObject *sender = nullptr) override;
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
    QLineEdit *tbCanonicalUrl() const { return m_tbCanonicalUrl; }
    QComboBox *puStatus() const { return m_puStatus; }
    QComboBox *puLicense() const { return m_puLicense; }
    QLineEdit *tbTokenTags() const { return m_tbTokenTags; }
    QCheckBox *checkboxIsOpenBlogURL() const { return m_checkboxIsOpenBlogURL; }
    QCheckBox *checkboxIsUpdate() const { return m_checkboxIsUpdate; }

protected:
    void windowDidLoad() override;

private:
    void doPublishTheDocument();
    void doPublishThePost(const QVariantMap &medias);
    QString describe(const HTTPResult &result) const;

    bool m_isAwaked = false;
    QString m_servicePassword;
    QString m_secretError;
    QString m_accessToken;

    HTTPClient *m_http = nullptr;
    quint64 m_publishRun = 0; // a new one for each Publish; Cancel moves it on too

    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QProgressBar *m_publishProgressIndicator = nullptr;
    QLabel *m_lbPublishTo = nullptr;
    QLabel *m_lbPublishURL = nullptr;
    QLabel *m_tranPublishTitle = nullptr;
    QLabel *m_tranPublishTagsMedium = nullptr;
    QLabel *m_tranCanonicalURL = nullptr;
    QLabel *m_tranPublishStatus = nullptr;
    QLabel *m_tranPublishLicense = nullptr;
    QLineEdit *m_tbTitle = nullptr;
    QLineEdit *m_tbCanonicalUrl = nullptr;
    QComboBox *m_puStatus = nullptr;
    QComboBox *m_puLicense = nullptr;
    QLineEdit *m_tbTokenTags = nullptr;
    QCheckBox *m_checkboxIsOpenBlogURL = nullptr;
    QCheckBox *m_checkboxIsUpdate = nullptr;
};
