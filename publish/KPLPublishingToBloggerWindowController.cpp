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
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

using Support = KPLPublishSheetSupport;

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
      m_job(std::make_unique<BlogPublishJob>(m_client.get()))
{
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
    m_client->forgetUploadedImages();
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
    // The fields are read once, here: what the post says is what Publish was pressed on.
    const auto account = serviceItem();
    const bool published = m_puStatus->currentData().toInt() == kStatusTagPublished;
    const QString tagsText = m_tbTokenTags->text();
    const QDateTime date = m_dpPublishDate->dateTime();
    BloggerClient::Post post;
    post.blogId = account ? account->blogId() : 0;
    post.title = m_tbTitle->text();
    post.labels = Support::tagsFromText(tagsText);
    post.published = Support::dateStringWithZone(date);
    post.isPublished = published;
    m_client->setRefreshToken(m_servicePassword);
    m_client->setPost(post);
    // The record keeps the fields as they were sent.
    QVariantMap sent{{QStringLiteral("title"), post.title},
                     {QStringLiteral("status"), published ? QStringLiteral("publish") : QStringLiteral("draft")},
                     {QStringLiteral("publishDate"), DateExt::stringFormDate(date)}};
    if (!tagsText.isEmpty()) {
        sent.insert(QStringLiteral("tags"), tagsText);
    }
    m_job->setHtml(m_publishHTML);
    m_job->setMedia(BlogPublishMedia::fromRecords(allMediasWithHtml(m_publishHTML, false)));
    m_job->setPublishedMedia(m_documentAllPublishedMedia);
    // Images uploaded since the document was set up are reused by a retry after a failure.
    BloggerClient *client = m_client.get();
    m_job->setReuse([client, update](const QString &key) { return update || client->uploadedImages().contains(key); });
    m_job->setUpdate(update && !postId.isEmpty(), postId);
    m_job->setRecord(
        m_publishedUpdateData, BlogPublishJob::RecordWhen::WhenPostIdGiven,
        [this](const std::shared_ptr<KPLPublishUpdateData> &record, QString *error) { return savePublishUpdateData(record, error); },
        [sent](KPLPublishUpdateData &record) { record.setOthers(sent); });
    m_job->start();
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
