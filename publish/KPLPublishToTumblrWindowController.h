#pragma once

#include "publish/KPLBlogPublishingWindowController.h"
#include "publish/core/KPLTumblrClient.h"
#include "upload/core/ImagesUploadJob.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class KPLImagesUploadServiceItem;
class KPLImagesUploadServiceManager;
class QComboBox;
class QLabel;
class QLineEdit;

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
// begins the sheet ends it when it emits buttonClicked (tag 11 or 12). Main thread only.
class KPLPublishToTumblrWindowController : public KPLBlogPublishingWindowController
{
    Q_OBJECT
public:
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

    // ---- Steps ----
    void translateUI() override;
    void setupDocumentData(bool reset) override;
    void setupUpdatePublishUI();

    // ---- Actions ----
    Q_INVOKABLE void okButtonAction(QObject *sender = nullptr) override;

    // ---- State ----
    std::shared_ptr<KPLPublishUpdateData> publishedUpdateData() const { return m_publishedUpdateData; }
    QList<std::shared_ptr<KPLImagesUploadServiceItem>> uploadServices() const { return m_uploadServices; }
    std::shared_ptr<KPLImagesUploadServiceItem> autoUploadItem() const { return m_autoUploadItem; }
    // The earlier post is being read back.
    bool isReadingPost() const { return m_readRequest != 0; }
    // The images of the publish under way are being uploaded.
    bool isUploadingImages() const { return m_uploadJob && m_uploadJob->isRunning(); }

    // ---- Controls (made with the window) ----
    QLineEdit *tbCustomURL() const { return m_tbCustomURL; }
    QComboBox *puDocumetnsImgUploadTo() const { return m_puDocumetnsImgUploadTo; }

protected:
    void windowDidLoad() override;
    // Takes the token pair from the account's secret.
    void serviceItemDidChange(const SecretStore::ReadResult &secret) override;
    void cancelRequests() override;

private:
    KPLImagesUploadServiceManager *imagesManager() const;
    void doPublishTheDocument();
    void doPublishTheDocumentToTumblrNow();
    void finishPostBlogAction(const QJsonValue &response, const QString &error);
    void selectStatus(const QString &state);

    KPLTumblrClient::TokenPair m_tokens;
    QList<std::shared_ptr<KPLImagesUploadServiceItem>> m_uploadServices;
    std::shared_ptr<KPLImagesUploadServiceItem> m_autoUploadItem;

    KPLTumblrClient *m_client = nullptr;
    std::unique_ptr<KPLTumblrClient> m_ownClient;
    KPLImagesUploadServiceManager *m_imagesManager = nullptr;
    QPointer<ImagesUploadJob> m_uploadJob;
    quint64 m_postRequest = 0;
    quint64 m_readRequest = 0;
    quint64 m_readRun = 0;

    QLabel *m_tranPublishCustomURL = nullptr;
    QLabel *m_tranPublishImgUploadTo = nullptr;
    QLineEdit *m_tbCustomURL = nullptr;
    QComboBox *m_puDocumetnsImgUploadTo = nullptr;
};
