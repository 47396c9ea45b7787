#pragma once

#include "KPLBasePublishingWindowController.h"
#include "KPLTumblrClient.h"

#include <QList>
#include <QString>

#include <memory>

class KPLImagesUploadServiceItem;
class KPLImagesUploadServiceManager;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The sheet that posts the current document to a Tumblr blog as a text post (account code 20), or
// edits the post the same document made before on the same account. The account's name names the
// blog; its keyring secret "<token>-<serviceValue>-<token secret>" holds the OAuth token pair,
// which goes with each request (the shared client's own pair is never used or changed).
//
// Publish uploads the local images not known yet through the image-hosting account picked in the
// sheet (all at once), puts their addresses into the body, then creates the post or edits it
// ("id"), and keeps the post id, the image addresses and the image account's hash in the
// document's update record. Reopening reads the earlier post back into the fields.
//
// Without an image account the user is asked before local image links go out. An image that
// cannot be read or uploaded stops the publish before the post, with one alert naming each. Cancel
// stops whatever is under way: nothing more of that publish is sent or recorded. The window that
// begins the sheet ends it when it posts kKPLPublishingToTumblrWindowControllerButtonClicked ("tag"
// 11 or 12). Main thread only.
class KPLPublishToTumblrWindowController : public KPLBasePublishingWindowController
{
    Q_OBJECT
public:
    static const QString kButtonClickedNotification;
    // Makes the main windows open this sheet for Tumblr accounts.
    static void registerSheetKind();

    // Tags of the status pop-up's items.
    enum StatusTag { StatusPublished = 1, StatusDraft = 2, StatusQueue = 3, StatusPrivate = 4 };
    // The post state sent for a status tag: "private", "queue", "draft", else "published".
    static QString stateForStatusTag(int tag);

    explicit KPLPublishToTumblrWindowController(QObject *parent = nullptr);
    ~KPLPublishToTumblrWindowController() override;

    // The API client; the application's shared one unless one was set (tests, tools).
    void setTumblrClient(KPLTumblrClient *client) { m_client = client; }
    KPLTumblrClient *tumblrClient();
    // The image-hosting accounts offered; the application's manager unless one was set.
    void setImagesUploadServiceManager(KPLImagesUploadServiceManager *manager) { m_imagesManager = manager; }

    // Stores the account and takes the token pair from its secret.
    void setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item) override;
    // On a loaded window every call fills the fields again from the document, its record and the
    // earlier post.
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
    std::shared_ptr<KPLPublishUpdateData> publishedUpdateData() const { return m_publishedUpdateData; }
    QList<std::shared_ptr<KPLImagesUploadServiceItem>> uploadServices() const { return m_uploadServices; }
    std::shared_ptr<KPLImagesUploadServiceItem> autoUploadItem() const { return m_autoUploadItem; }
    // The earlier post is being read back.
    bool isReadingPost() const { return m_readRequest != 0; }

    // ---- Controls (made with the window) ----
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *okButton() const { return m_okButton; }
    QProgressBar *publishProgressIndicator() const { return m_publishProgressIndicator; }
    QLabel *lbPublishTo() const { return m_lbPublishTo; }
    QLabel *lbPublishURL() const { return m_lbPublishURL; }
    QLineEdit *tbTitle() const { return m_tbTitle; }
    QLineEdit *tbCustomURL() const { return m_tbCustomURL; }
    QLineEdit *tbTokenTags() const { return m_tbTokenTags; }
    QDateTimeEdit *dpPublishDate() const { return m_dpPublishDate; }
    QComboBox *puStatus() const { return m_puStatus; }
    QComboBox *puDocumetnsImgUploadTo() const { return m_puDocumetnsImgUploadTo; }
    QCheckBox *checkboxIsUpdate() const { return m_checkboxIsUpdate; }
    QCheckBox *checkboxIsOpenBlogURL() const { return m_checkboxIsOpenBlogURL; }

protected:
    void windowDidLoad() override;

private:
    KPLImagesUploadServiceManager *imagesManager() const;
    void doPublishTheDocument();
    void doPublishTheDocumentToTumblrNow();
    void finishPostBlogAction(const QJsonValue &response, const QString &error);
    bool isUpdating() const;
    void selectStatus(const QString &state);

    bool m_isAwaked = false;
    QString m_servicePassword;
    KPLTumblrClient::TokenPair m_tokens;
    QString m_secretError;
    std::shared_ptr<KPLPublishUpdateData> m_publishedUpdateData;
    QList<std::shared_ptr<KPLImagesUploadServiceItem>> m_uploadServices;
    std::shared_ptr<KPLImagesUploadServiceItem> m_autoUploadItem;

    KPLTumblrClient *m_client = nullptr;
    std::unique_ptr<KPLTumblrClient> m_ownClient;
    KPLImagesUploadServiceManager *m_imagesManager = nullptr;
    quint64 m_publishRun = 0; // a new one for each Publish; Cancel moves it on too
    quint64 m_postRequest = 0;
    quint64 m_readRequest = 0;
    quint64 m_readRun = 0;

    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QProgressBar *m_publishProgressIndicator = nullptr;
    QLabel *m_lbPublishTo = nullptr;
    QLabel *m_lbPublishURL = nullptr;
    QLabel *m_tranPublishTitle = nullptr;
    QLabel *m_tranPublishTags = nullptr;
    QLabel *m_tranPublishCustomURL = nullptr;
    QLabel *m_tranPublishDate = nullptr;
    QLabel *m_tranPublishStatus = nullptr;
    QLabel *m_tranPublishImgUploadTo = nullptr;
    QPushButton *m_tranPublishDateToday = nullptr;
    QLineEdit *m_tbTitle = nullptr;
    QLineEdit *m_tbCustomURL = nullptr;
    QLineEdit *m_tbTokenTags = nullptr;
    QDateTimeEdit *m_dpPublishDate = nullptr;
    QComboBox *m_puStatus = nullptr;
    QComboBox *m_puDocumetnsImgUploadTo = nullptr;
    QCheckBox *m_checkboxIsUpdate = nullptr;
    QCheckBox *m_checkboxIsOpenBlogURL = nullptr;
};
