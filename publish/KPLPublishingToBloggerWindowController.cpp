#include "publish/KPLPublishingToBloggerWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/BlogPublishSteps.h"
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
    BlogPublishClient::UploadDone done;
};

} // namespace

void KPLPublishingToBloggerWindowController::registerSheetKind()
{
    KPLPublishingSheets::registerSheetKind({QStringLiteral("blogger"),
                                            {KPLPublishingServiceTypeBlogger},
                                            [] { return new KPLPublishingToBloggerWindowController; }});
}

QString KPLPublishingToBloggerWindowController::imageAddressInAtomEntry(const QByteArray &xml)
{
    return BloggerClient::imageAddressInAtomEntry(xml);
}

KPLPublishingToBloggerWindowController::KPLPublishingToBloggerWindowController(QObject *parent)
    : KPLBlogPublishingWindowController(parent), m_client(std::make_unique<BloggerClient>()),
      m_steps(std::make_unique<BlogPublishSteps>()), m_job(std::make_unique<BlogPublishJob>(m_steps.get()))
{
    makePublishSteps();
    connect(m_job.get(), &BlogPublishJob::finished, this, &KPLPublishingToBloggerWindowController::publishFinished);
    connect(m_job.get(), &BlogPublishJob::failed, this, &KPLPublishingToBloggerWindowController::publishFailed);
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
    const bool update = isUpdating();
    const QString postId = m_publishedUpdateData ? m_publishedUpdateData->publishedUUID() : QString();
    m_job->setHtml(m_publishHTML);
    m_job->setMedia(BlogPublishMedia::fromRecords(allMediasWithHtml(m_publishHTML, false)));
    m_job->setPublishedMedia(m_documentAllPublishedMedia);
    // Images uploaded since the document was set up are reused by a retry after a failure.
    m_job->setReuse([this, update](const QString &key) { return update || m_uploadedSinceSetup.contains(key); });
    m_job->setUpdate(update && !postId.isEmpty(), postId);
    m_job->setRecord(
        m_publishedUpdateData, BlogPublishJob::RecordWhen::WhenPostIdGiven,
        [this](const std::shared_ptr<KPLPublishUpdateData> &record, QString *error) { return savePublishUpdateData(record, error); },
        [this](KPLPublishUpdateData &record) { record.setOthers(m_sentFields); });
    m_job->start();
}

void KPLPublishingToBloggerWindowController::makePublishSteps()
{
    m_steps->prepareStep = [this](BlogPublishClient::PrepareDone done) {
        m_client->refreshAccessToken(m_servicePassword,
                                     [done](const BloggerClient::TokenResult &result) { done(result.error); });
    };
    m_steps->uploadStep = [this](const QList<BlogPublishMedia> &media, BlogPublishClient::UploadDone done) {
        if (const QString error = BloggerClient::photoFeedError(); !error.isEmpty()) {
            done({{}, error});
            return;
        }
        auto group = std::make_shared<UploadGroup>();
        group->pending = int(media.size());
        group->failures.resize(media.size());
        group->done = std::move(done);
        for (qsizetype i = 0; i < media.size(); ++i) {
            const BlogPublishMedia file = media[i];
            m_client->uploadImage(file.path, [this, group, i, file](const BloggerClient::ImageResult &result) {
                if (!result.address.isEmpty() && !file.source.isEmpty()) {
                    group->medias.insert(file.source, result.address);
                    m_uploadedSinceSetup.insert(file.source);
                } else if (!result.error.isEmpty()) {
                    const QString name = file.filename.isEmpty() ? QFileInfo(file.path).fileName() : file.filename;
                    group->failures[i] = KPLLocalizedString(QStringLiteral("Upload image %1 error: %2")).arg(name, result.error);
                }
                if (--group->pending > 0) {
                    return;
                }
                // Posting now would publish local paths: the job stops on any failure, and what did
                // upload is kept for a retry.
                QStringList failures = group->failures;
                failures.removeAll(QString()); // the images that went up
                group->done({group->medias, failures.join(QLatin1Char('\n'))});
            });
        }
    };
    m_steps->postStep = [this](const QString &body, bool isUpdate, const QString &postId, BlogPublishClient::PostDone done) {
        const auto account = serviceItem();
        const bool published = m_puStatus->currentData().toInt() == kStatusTagPublished;
        const QString tagsText = m_tbTokenTags->text();
        const QDateTime date = m_dpPublishDate->dateTime();
        BloggerClient::Post post;
        post.blogId = account ? account->blogId() : 0;
        post.title = m_tbTitle->text();
        post.content = body;
        post.labels = Support::tagsFromText(tagsText);
        post.published = Support::dateStringWithZone(date);
        post.isPublished = published;
        m_sentFields = {{QStringLiteral("title"), post.title},
                        {QStringLiteral("status"), published ? QStringLiteral("publish") : QStringLiteral("draft")},
                        {QStringLiteral("publishDate"), DateExt::stringFormDate(date)}};
        if (!tagsText.isEmpty()) {
            m_sentFields.insert(QStringLiteral("tags"), tagsText);
        }
        m_client->sendPost(post, isUpdate ? postId : QString(), [done](const BloggerClient::PostResult &result) {
            BlogPostResult posted;
            posted.errorText = result.error;
            if (!result.postId.isEmpty()) {
                posted.postId = result.postId;
            }
            done(posted);
        });
    };
    m_steps->cancelStep = [this] { m_client->cancelAll(); };
}

void KPLPublishingToBloggerWindowController::publishFinished(const BlogPublishJob::Result &result)
{
    takeBackFromJob(*m_job);
    keepRecordOfJob(result, KPLLocalizedString(QStringLiteral("Error:")));
    postPublishedAndOpenBlog();
}

void KPLPublishingToBloggerWindowController::publishFailed(const QString &errorText)
{
    takeBackFromJob(*m_job);
    if (m_job->failedStep() == BlogPublishJob::Step::Post) {
        Support::appAlert(KPLLocalizedString(QStringLiteral("Error:")), errorText);
    } else {
        // No token, or an image that did not go up: no post was sent.
        sheetAlert(errorText);
    }
}

// ---- Actions ---------------------------------------------------------------------------------------

void KPLPublishingToBloggerWindowController::cancelRequests()
{
    m_job->cancel();
    m_client->cancelAll();
}
