#include "publish/KPLPublishingToBloggerWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/BloggerClient.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/KPLPublishingSheets.h"
#include "app/KPLDocument.h"
#include "core/DateExt.h"
#include "core/LocalizedStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

using Support = KPLPublishSheetSupport;

// What is left to do of one group of image uploads.
struct UploadGroup {
    int pending = 0;
    QVariantMap medias;
    QStringList failures; // one line per image, in document order
};

} // namespace

const QString KPLPublishingToBloggerWindowController::kButtonClickedNotification =
    QStringLiteral("kKPLPublishingToBloggerWindowControllerButtonClicked");

void KPLPublishingToBloggerWindowController::registerSheetKind()
{
    KPLPublishingSheets::registerSheetKind({QStringLiteral("blogger"),
                                            {KPLPublishingServiceTypeBlogger},
                                            [] { return new KPLPublishingToBloggerWindowController; },
                                            kButtonClickedNotification});
}

QString KPLPublishingToBloggerWindowController::imageAddressInAtomEntry(const QByteArray &xml)
{
    return BloggerClient::imageAddressInAtomEntry(xml);
}

KPLPublishingToBloggerWindowController::KPLPublishingToBloggerWindowController(QObject *parent)
    : KPLBlogPublishingWindowController(kButtonClickedNotification, parent), m_client(std::make_unique<BloggerClient>())
{
}

KPLPublishingToBloggerWindowController::~KPLPublishingToBloggerWindowController() = default;

// ---- Service errors ----------------------------------------------------------------------------------

void KPLPublishingToBloggerWindowController::sheetAlert(const QString &text)
{
    Support::sheetAlert(text, QStringLiteral("OK"));
}

// ---- The window ------------------------------------------------------------------------------------

void KPLPublishingToBloggerWindowController::windowDidLoad()
{
    KPLBlogPublishingWindowController::windowDidLoad();
    QDialog *w = window();
    w->resize(560, 320);

    makeAccountTitleAndTagsControls(w);
    makeDateControls(w);
    makeStatusControls(w);
    makeButtonControls(w);

    auto *fields = new QGridLayout;
    int row = 0;
    addAccountRows(fields, row, 3);
    addTitleAndTagsRows(fields, row, 2);
    addDateRow(fields, row, m_tranPublishDate, m_dpPublishDate, m_tranPublishDateToday);
    addFieldRow(fields, row, m_tranPublishStatus, m_puStatus, 2);
    addUpdateRow(fields, row, 3);
    layOutFieldsAndButtons(w, fields);

    finishWindowDidLoad();
    if (doc()) {
        setupDocumentData(true);
    }
}

void KPLPublishingToBloggerWindowController::translateUI()
{
    KPLBlogPublishingWindowController::translateUI();
    fillPublishedDraftStatusMenu(m_puStatus);
}

// ---- Document data ---------------------------------------------------------------------------------

void KPLPublishingToBloggerWindowController::setupDocumentData(bool reset)
{
    renderDocument(KPLPublishHTMLKindPlain, reset);
    showAccount(m_lbPublishTo, m_lbPublishURL);
    setupUpdatePublishUI();
}

void KPLPublishingToBloggerWindowController::setupUpdatePublishUI()
{
    m_documentAllPublishedMedia.clear();
    m_uploadedSinceSetup.clear();
    m_checkboxIsUpdate->setVisible(false);
    m_publishedUpdateData = publishUpdateData();
    if (!m_publishedUpdateData) {
        return;
    }
    showUpdateRecord(m_checkboxIsUpdate, *m_publishedUpdateData);
    const QVariant title = m_publishedUpdateData->othersValueByKey(QStringLiteral("title"));
    if (title.isValid()) {
        m_tbTitle->setText(title.toString());
    }
    const QVariant tags = m_publishedUpdateData->othersValueByKey(QStringLiteral("tags"));
    if (tags.isValid()) {
        m_tbTokenTags->setText(tags.toString());
    }
    const QVariant date = m_publishedUpdateData->othersValueByKey(QStringLiteral("publishDate"));
    const QDateTime published = date.isValid() ? DateExt::dateFormString(date.toString()) : QDateTime();
    if (published.isValid()) {
        m_dpPublishDate->setDateTime(published);
    }
    if (m_publishedUpdateData->othersValueByKey(QStringLiteral("status")).toString() == QLatin1String("draft")) {
        m_puStatus->setCurrentIndex(1);
    }
}

// ---- Publish: token, images, post -------------------------------------------------------------------

void KPLPublishingToBloggerWindowController::okButtonAction(QObject *)
{
    if (!mayStartPublish([this](const QString &text) { sheetAlert(text); })) {
        return;
    }
    beginPublish(KPLPublishHTMLKindPlain);
    const quint64 run = m_publishRun;
    m_client->refreshAccessToken(m_servicePassword, [this, run](const BloggerClient::TokenResult &result) {
        if (run != m_publishRun) {
            return;
        }
        if (!result.error.isEmpty()) {
            finishPublish();
            sheetAlert(result.error);
            return;
        }
        doPublishTheDocument();
    });
}

void KPLPublishingToBloggerWindowController::doPublishTheDocument()
{
    const bool update = isUpdating();
    const QList<QVariantMap> uploads =
        imagesToUpload([this, update](const QString &key) { return update || m_uploadedSinceSetup.contains(key); });
    if (uploads.isEmpty()) {
        doPublishThePost({});
        return;
    }

    if (const QString error = BloggerClient::photoFeedError(); !error.isEmpty()) {
        finishPublish();
        sheetAlert(error);
        return;
    }
    const quint64 run = m_publishRun;
    auto group = std::make_shared<UploadGroup>();
    group->pending = int(uploads.size());
    group->failures.resize(uploads.size());
    auto finished = [this, group] {
        if (--group->pending > 0) {
            return;
        }
        QStringList failures = group->failures;
        failures.removeAll(QString()); // the images that went up
        if (!failures.isEmpty()) {
            // Posting now would publish local paths: stop, and keep what did upload for a retry.
            finishPublish();
            sheetAlert(failures.join(QLatin1Char('\n')));
            return;
        }
        doPublishThePost(group->medias);
    };
    for (qsizetype i = 0; i < uploads.size(); ++i) {
        const QVariantMap record = uploads[i];
        const QString path = record.value(QStringLiteral("path")).toString();
        m_client->uploadImage(path, [this, run, group, i, record, finished](const BloggerClient::ImageResult &result) {
            if (run != m_publishRun) {
                return;
            }
            const QString key = record.value(QStringLiteral("filenameEncoded")).toString();
            if (!result.address.isEmpty() && !key.isEmpty()) {
                group->medias.insert(key, result.address);
                replaceLocalMedia(key, result.address);
                m_uploadedSinceSetup.insert(key);
            } else if (!result.error.isEmpty()) {
                QString name = record.value(QStringLiteral("filename")).toString();
                if (name.isEmpty()) {
                    name = QFileInfo(record.value(QStringLiteral("path")).toString()).fileName();
                }
                group->failures[i] = KPLLocalizedString(QStringLiteral("Upload image %1 error: %2")).arg(name, result.error);
            }
            finished();
        });
    }
}

void KPLPublishingToBloggerWindowController::doPublishThePost(const QVariantMap &)
{
    const auto account = serviceItem();
    const qint64 blogId = account ? account->blogId() : 0;
    const bool published = m_puStatus->currentData().toInt() == kStatusTagPublished;
    const QString postId = m_publishedUpdateData ? m_publishedUpdateData->publishedUUID() : QString();
    const bool update = !postId.isEmpty() && isUpdating();
    const QString title = m_tbTitle->text();
    const QString tagsText = m_tbTokenTags->text();
    const QDateTime date = m_dpPublishDate->dateTime();
    BloggerClient::Post post;
    post.blogId = blogId;
    post.title = title;
    post.content = m_publishHTML;
    post.labels = Support::tagsFromText(tagsText);
    post.published = Support::dateStringWithZone(date);
    post.isPublished = published;
    const quint64 run = m_publishRun;
    m_client->sendPost(post, update ? postId : QString(),
                       [this, run, title, tagsText, date, published](const BloggerClient::PostResult &result) {
        if (run != m_publishRun) {
            return;
        }
        finishPublish();
        if (!result.error.isEmpty()) {
            Support::appAlert(QStringLiteral("Error:"), result.error);
            return;
        }
        if (!result.postId.isEmpty()) {
            recordWithPublishedMedia(m_publishedUpdateData).setPublishedUUID(result.postId);
            QVariantMap others{{QStringLiteral("title"), title},
                               {QStringLiteral("status"), published ? QStringLiteral("publish") : QStringLiteral("draft")},
                               {QStringLiteral("publishDate"), DateExt::stringFormDate(date)}};
            if (!tagsText.isEmpty()) {
                others.insert(QStringLiteral("tags"), tagsText);
            }
            m_publishedUpdateData->setOthers(others);
            saveUpdateRecord(QStringLiteral("Error:"));
        }
        postPublishedAndOpenBlog(kButtonClickedNotification);
    });
}

// ---- Actions ---------------------------------------------------------------------------------------

void KPLPublishingToBloggerWindowController::cancelRequests()
{
    m_client->cancelAll();
}
