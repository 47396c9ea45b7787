#pragma once

#include "publish/KPLBlogPublishingWindowController.h"
#include "publish/core/BlogPublishJob.h"

#include <QString>
#include <QStringList>

#include <memory>

class MediumClient;
class QComboBox;
class QLabel;
class QLineEdit;

// The sheet that posts the current document to the Medium user of an account (code 18) with the
// account's integration token. Medium posts are always new: every Publish uploads every local image
// of the body (all at once), puts the addresses that came back into the body, then creates the
// post; images that failed keep their local links and one alert lists the failures after the post
// went out. No update record is read or written.
//
// Cancel stops whatever is under way: nothing more of that publish is sent or opened. The window
// that begins the sheet ends it when it emits buttonClicked (tag 11 or 12). Main thread only.
class KPLPublishingToMediumWindowController : public KPLBlogPublishingWindowController
{
    Q_OBJECT
public:
    // The licences the Medium API takes, the first one the default.
    static const QStringList &licenses();
    // Makes the main windows open this sheet for Medium accounts.
    static void registerSheetKind();

    // Tags of the status pop-up's items.
    enum StatusTag { StatusPublic = 1, StatusDraft = 2, StatusUnlisted = 3 };

    explicit KPLPublishingToMediumWindowController(QObject *parent = nullptr);
    ~KPLPublishingToMediumWindowController() override;

    // ---- Steps ----
    void translateUI() override;
    void setupDocumentData(bool reset) override;
    void setupUpdatePublishUI();

    // ---- Actions ----
    Q_INVOKABLE void okButtonAction(QObject *sender = nullptr) override;

    // ---- Controls (made with the window) ----
    QLineEdit *tbCanonicalUrl() const { return m_tbCanonicalUrl; }
    QComboBox *puLicense() const { return m_puLicense; }

protected:
    void windowDidLoad() override;
    void cancelRequests() override;

private:
    void publishFinished(const BlogPublishJob::Result &result);
    void publishFailed(const QString &errorText);

    std::unique_ptr<MediumClient> m_client;
    std::unique_ptr<BlogPublishJob> m_job;

    QLabel *m_tranCanonicalURL = nullptr;
    QLabel *m_tranPublishLicense = nullptr;
    QLineEdit *m_tbCanonicalUrl = nullptr;
    QComboBox *m_puLicense = nullptr;
};
