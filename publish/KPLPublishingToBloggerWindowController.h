#pragma once

#include "publish/KPLBlogPublishingWindowController.h"
#include "publish/core/BlogPublishJob.h"

#include <QByteArray>
#include <QString>

#include <memory>

class BloggerClient;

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
// sheet ends it when it emits buttonClicked (tag 11 or 12).
// Main thread only.
class KPLPublishingToBloggerWindowController : public KPLBlogPublishingWindowController
{
    Q_OBJECT
public:
    // Makes the main windows open this sheet for Blogger accounts.
    static void registerSheetKind();

    // The address of the image in a photo-feed Atom entry (its "content" element's "src"); empty
    // when there is none or the reply is not such XML (documents with a DTD are refused).
    static QString imageAddressInAtomEntry(const QByteArray &xml);

    explicit KPLPublishingToBloggerWindowController(QObject *parent = nullptr);
    ~KPLPublishingToBloggerWindowController() override;

    // ---- Steps ----
    void translateUI() override;
    void setupDocumentData(bool reset) override;
    void setupUpdatePublishUI();

    // ---- Actions ----
    Q_INVOKABLE void okButtonAction(QObject *sender = nullptr) override;

protected:
    void windowDidLoad() override;
    void cancelRequests() override;

private:
    void publishFinished(const BlogPublishJob::Result &result);
    void publishFailed(const QString &errorText);
    void sheetAlert(const QString &text);

    std::unique_ptr<BloggerClient> m_client;
    std::unique_ptr<BlogPublishJob> m_job;
};
