/*
 * Publishes a document as a text post on a Tumblr blog, either as a new post or as an edit of the
 * one recorded earlier. The fields are filled from the document first, and a reply from the
 * service may then replace them with the earlier post's values. Publishing uploads the images
 * through an ImagesUploadJob, posts once all have succeeded, and saves the post's id for later
 * updates. Requests answer asynchronously, so callbacks capture m_readRun or m_publishRun and drop
 * a reply whose number is no longer current.
 */
#include "publish/KPLPublishToTumblrWindowController.h"

#include "app/SharedServices.h"
#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/KPLPublishingSheets.h"
#include "app/AppOwners.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "upload/core/ImagesUploadJob.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <memory>

namespace {

using Support = KPLPublishSheetSupport;

// Limits the slug made from the title; one read from an earlier post is shown uncut.
constexpr qsizetype kSlugMaxLength = 50;

using LocalizedText::loc;

// A post id as the service wrote it: a string as it stands, a whole number digit for digit.
QString idText(const QJsonValue &id)
{
    if (id.isString()) {
        return id.toString();
    }
    // The variant keeps a JSON integer in 64 bits. Read as a double, an id above 2^53 could
    // change: 9007199254740993 would become 9007199254740992.
    const QVariant value = id.toVariant();
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::ULongLong
        || value.typeId() == QMetaType::Int) {
        return value.toString();
    }
    // A whole number held as a double passes the round trip, so 12.0 gives "12". 12.5 comes back
    // as 12, fails the comparison and ends as an empty id.
    if (id.isDouble() && id.toDouble() == double(qint64(id.toDouble()))) {
        return QString::number(qint64(id.toDouble()));
    }
    return QString();
}

} // namespace

void KPLPublishToTumblrWindowController::registerSheetKind()
{
    KPLPublishingSheets::registerSheetKind({QStringLiteral("tumblr"),
                                            {KPLPublishingServiceTypeTumblr},
                                            [] { return new KPLPublishToTumblrWindowController; }});
}

// The inverse of selectStatus; the two tables must name the same states. StatusPublished and any
// unlisted tag give "published".
QString KPLPublishToTumblrWindowController::stateForStatusTag(int tag)
{
    switch (tag) {
    case StatusPrivate:
        return QStringLiteral("private");
    case StatusQueue:
        return QStringLiteral("queue");
    case StatusDraft:
        return QStringLiteral("draft");
    default:
        return QStringLiteral("published");
    }
}

KPLPublishToTumblrWindowController::KPLPublishToTumblrWindowController(QObject *parent)
    : KPLBlogPublishingWindowController(parent)
{
}

KPLPublishToTumblrWindowController::~KPLPublishToTumblrWindowController()
{
    // The callbacks capture `this`, and the application's client can outlive this controller, so
    // open requests are cancelled here. A request number of zero means none is open.
    if (m_client) {
        for (const quint64 request : {m_postRequest, m_readRequest}) {
            if (request) {
                m_client->cancel(request);
            }
        }
    }
}

// Prefers the application's client and makes an own one only when there are no owners or they give
// none. The choice stays in m_client, so a request is cancelled on the client that issued it.
KPLTumblrClient *KPLPublishToTumblrWindowController::tumblrClient()
{
    if (!m_client) {
        if (const AppOwners owners = appOwners(); !owners.isEmpty()) {
            m_client = owners.services->tumblrClient();
        }
    }
    if (!m_client) {
        m_ownClient = std::make_unique<KPLTumblrClient>();
        m_client = m_ownClient.get();
    }
    return m_client;
}

KPLImagesUploadServiceManager *KPLPublishToTumblrWindowController::imagesManager() const
{
    // A manager set on this controller wins over the application's. The result may be null, which
    // setupUpdatePublishUI treats as an empty account list.
    if (m_imagesManager) {
        return m_imagesManager;
    }
    const AppOwners owners = appOwners();
    return owners.isEmpty() ? nullptr : owners.services->imagesUploadServiceManager();
}

// ---- Account and document ---------------------------------------------------------------------------

void KPLPublishToTumblrWindowController::serviceItemDidChange(const SecretStore::ReadResult &secret)
{
    // Cleared before anything else, so a secret that can't be read doesn't leave the previous
    // account's tokens in use.
    m_tokens = {};
    const auto account = serviceItem();
    // A secret that was read but can't be split for this account's serviceValue counts as damaged.
    // When the read itself failed, this branch is skipped and m_secretError stays as it was.
    if (secret.ok
        && (!account
            || !KPLTumblrClient::splitSecret(m_servicePassword, account->serviceValue(), &m_tokens.token,
                                             &m_tokens.secret))) {
        // Signing with any other pair would post as another account.
        m_tokens = {};
        m_secretError = loc("The sign-in of this Tumblr account is missing or damaged. Remove the account and "
                            "add it again in the Publishing preferences.");
    }
}

// ---- The window ------------------------------------------------------------------------------------

void KPLPublishToTumblrWindowController::windowDidLoad()
{
    KPLBlogPublishingWindowController::windowDidLoad();
    QDialog *w = window();
    w->resize(580, 360);

    // Qt's default tab order follows the order of creation, so moving one of these calls can
    // change where Tab goes.
    makeAccountTitleAndTagsControls(w);
    m_tranPublishCustomURL = new QLabel(w);
    m_tbCustomURL = new QLineEdit(w);
    makeDateControls(w);
    makeStatusControls(w);
    m_tranPublishImgUploadTo = new QLabel(w);
    m_puDocumetnsImgUploadTo = new QComboBox(w);
    makeButtonControls(w);

    auto *fields = new QGridLayout;
    // One counter runs through all the add calls, so their order is the order of the rows from top
    // to bottom.
    int row = 0;
    addAccountRows(fields, row, 3);
    addTitleAndTagsRows(fields, row, 2);
    addFieldRow(fields, row, m_tranPublishCustomURL, m_tbCustomURL, 2);
    addDateRow(fields, row, m_tranPublishDate, m_dpPublishDate, m_tranPublishDateToday);
    addFieldRow(fields, row, m_tranPublishStatus, m_puStatus, 2);
    addFieldRow(fields, row, m_tranPublishImgUploadTo, m_puDocumetnsImgUploadTo, 2);
    addUpdateRow(fields, row, 3);
    layOutFieldsAndButtons(w, fields);

    finishWindowDidLoad();
    // A document may be set before the window exists. Its data can be shown only now, because
    // setupDocumentData writes into the controls made above.
    if (doc()) {
        setupDocumentData(true);
    }
}

void KPLPublishToTumblrWindowController::translateUI()
{
    KPLBlogPublishingWindowController::translateUI();
    m_tranPublishCustomURL->setText(loc("Publish/tranPublishCustomURL"));
    m_tranPublishImgUploadTo->setText(loc("Publish/tranPublishImgUploadTo"));
    // The menu joins entries from the shared helper with two added here, and stateForStatusTag
    // reads every tag as this class's value. The assertion stops the build if the shared numbers
    // drift from these.
    static_assert(int(StatusPublished) == kStatusTagPublished && int(StatusDraft) == kStatusTagDraft);
    fillPublishedDraftStatusMenu(m_puStatus);
    m_puStatus->addItem(loc("Queue"), int(StatusQueue));
    m_puStatus->addItem(loc("Private"), int(StatusPrivate));
    // An earlier choice isn't kept, so selectStatus has to come after this to have an effect.
    m_puStatus->setCurrentIndex(0);
}

// ---- Document data ---------------------------------------------------------------------------------

void KPLPublishToTumblrWindowController::setupDocumentData(bool reset)
{
    renderDocument(KPLPublishHTMLKindPlain, reset);
    showAccount(m_lbPublishTo, m_lbPublishURL);
    // The slug is made from the title field, so the title must be in place by now.
    // setupUpdatePublishUI follows because the earlier post, once read, replaces this slug.
    m_tbCustomURL->setText(StringExt::stringByReturnURLStyleStringWithMaxLength(m_tbTitle->text(), kSlugMaxLength));
    setupUpdatePublishUI();
}

// Can run again for the same window, so it first undoes what the last call left: menu entries,
// media records, the update checkbox and an open read. It then lists the image-hosting accounts
// and, if the document was published before, asks for the earlier post.
void KPLPublishToTumblrWindowController::setupUpdatePublishUI()
{
    m_puDocumetnsImgUploadTo->clear();
    m_documentAllPublishedMedia.clear();
    m_checkboxIsUpdate->setVisible(false);
    // Raised before the cancel, so a reply to the old read that still arrives fails the run test
    // in its callback.
    ++m_readRun;
    if (m_readRequest) {
        tumblrClient()->cancel(m_readRequest);
        m_readRequest = 0;
    }

    m_publishedUpdateData = publishUpdateData();
    KPLImagesUploadServiceManager *manager = imagesManager();
    m_uploadServices = manager ? manager->serviceItems() : QList<KPLImagesUploadServiceItemPtr>();
    // The hash of the account to preselect: the one the earlier post used, or for a first publish
    // the one used last. If no account matches, the combo box stays on its first entry.
    const QString wanted = m_publishedUpdateData
        ? m_publishedUpdateData->othersValueByKey(QStringLiteral("imgUploadService")).toString()
        : prfs()->lastSelectedPublishImageUploadService();
    // Each account must give exactly one entry, in list order, because doPublishTheDocument uses
    // the menu's index as an index into m_uploadServices.
    for (const KPLImagesUploadServiceItemPtr &item : std::as_const(m_uploadServices)) {
        const QImage icon = item->displayImage();
        m_puDocumetnsImgUploadTo->addItem(
            icon.isNull() ? QIcon()
                          : QIcon(QPixmap::fromImage(icon.scaled(14, 14, Qt::KeepAspectRatio, Qt::SmoothTransformation))),
            QStringLiteral("%1 (%2)").arg(item->name(), item->apiURL()));
        if (!wanted.isEmpty() && KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(*item) == wanted) {
            m_puDocumetnsImgUploadTo->setCurrentIndex(m_puDocumetnsImgUploadTo->count() - 1);
        }
    }
    m_puDocumetnsImgUploadTo->setEnabled(!m_uploadServices.isEmpty());

    if (!m_publishedUpdateData) {
        return;
    }
    showUpdateRecord(m_checkboxIsUpdate, *m_publishedUpdateData);

    const QString postId = m_publishedUpdateData->publishedUUID();
    const auto account = serviceItem();
    KPLTumblrClient *client = tumblrClient();
    // The read needs a post id, an account, valid tokens and a consumer key. If one is lacking,
    // the document's own values stay in the fields.
    if (postId.isEmpty() || !account || !m_tokens.isValid() || !client->hasConsumer()) {
        return;
    }
    // The earlier post's fields replace the document's when it can be read.
    const quint64 run = m_readRun;
    m_readRequest = client->posts(account->name(), QStringLiteral("text"), {{QStringLiteral("id"), postId}}, m_tokens,
                                  [this, run](const QJsonValue &response, const QString &error) {
                                      // Tested before m_readRequest is cleared, since by then that
                                      // number may belong to a newer read.
                                      if (run != m_readRun) {
                                          return;
                                      }
                                      m_readRequest = 0;
                                      const QJsonArray posts = response.toObject().value(QLatin1String("posts")).toArray();
                                      // A failed read raises no alert: the fields keep the
                                      // document's values, which can still be posted.
                                      if (!error.isEmpty() || posts.isEmpty()) {
                                          return;
                                      }
                                      const QJsonObject post = posts.first().toObject();
                                      QStringList tags;
                                      for (const QJsonValue &tag : post.value(QLatin1String("tags")).toArray()) {
                                          tags << tag.toString();
                                      }
                                      // Tags "a" and "b" become "a,b". A post without tags leaves
                                      // the document's tags standing, whereas slug and title are
                                      // replaced even by empty text.
                                      if (!tags.isEmpty()) {
                                          m_tbTokenTags->setText(tags.join(QLatin1Char(',')));
                                      }
                                      m_tbCustomURL->setText(post.value(QLatin1String("slug")).toString());
                                      m_tbTitle->setText(post.value(QLatin1String("title")).toString());
                                      selectStatus(post.value(QLatin1String("state")).toString());
                                  });
}

void KPLPublishToTumblrWindowController::selectStatus(const QString &state)
{
    const QHash<QString, int> tags{{QStringLiteral("published"), StatusPublished},
                                   {QStringLiteral("draft"), StatusDraft},
                                   {QStringLiteral("queue"), StatusQueue},
                                   {QStringLiteral("private"), StatusPrivate}};
    // An unknown state looks for the tag -1. When no entry carries it, findData returns -1 as well
    // and the menu keeps its choice.
    const int index = m_puStatus->findData(tags.value(state, -1));
    if (index >= 0) {
        m_puStatus->setCurrentIndex(index);
    }
}

// ---- Publish: images, post ---------------------------------------------------------------------------

void KPLPublishToTumblrWindowController::okButtonAction(QObject *)
{
    if (!mayStartPublish([](const QString &text) { Support::appAlert(loc("Error:"), text); })) {
        return;
    }
    // Checked before beginPublish, so this return has no publish to end. Later exits, such as a
    // declined question or a failed upload, call finishPublish.
    if (!tumblrClient()->hasConsumer()) {
        Support::appAlert(loc("Error:"), loc("Tumblr is not set up in this build (it has no consumer key)."));
        return;
    }
    beginPublish(KPLPublishHTMLKindPlain);
    doPublishTheDocument();
}

// Takes one of three ways: with no images to upload it posts at once, with images but no hosting
// account it asks first, and otherwise it uploads and then posts.
void KPLPublishToTumblrWindowController::doPublishTheDocument()
{
    const bool update = isUpdating();
    const QList<QVariantMap> uploads = imagesToUpload([update](const QString &) { return update; });
    const int selected = m_puDocumetnsImgUploadTo->currentIndex();
    // An empty menu has index -1 and gives null. The account is fixed here for the whole run, and
    // finishPostBlogAction later saves this one, not whatever the menu shows by then.
    m_autoUploadItem = selected >= 0 && selected < m_uploadServices.size() ? m_uploadServices[selected] : nullptr;
    if (uploads.isEmpty()) {
        doPublishTheDocumentToTumblrNow();
        return;
    }
    if (!m_autoUploadItem) {
        // Local links are of no use to the blog's readers: post them only when the user says so.
        KPLAlert question;
        question.messageText = loc("Post the images with their local links?");
        question.informativeText = loc("There is no image-hosting account to upload them to, so readers of the post "
                                       "will not see these images:");
        for (const QVariantMap &record : uploads) {
            question.informativeText += QLatin1Char('\n') + record.value(QStringLiteral("filenameEncoded")).toString();
        }
        question.buttons = {loc("Post"), loc("Cancel")};
        const AppOwners owners = appOwners();
        const int answer = !owners.isEmpty() ? owners.services->alertPresenter()->runModal(question) : KPLAlertPresenter().runModal(question);

        // 0 is the first button, "Post"; any other answer ends the publish without posting.
        if (answer != 0) {
            finishPublish();
            return;
        }
        doPublishTheDocumentToTumblrNow();
        return;
    }

    // Every image goes up at once; the post follows when all have answered. Cancel ends the job.
    delete m_uploadJob.data();
    // The previous job was deleted just above, which also cut its connections, so its signals
    // can't reach this run.
    m_uploadJob = new ImagesUploadJob(m_autoUploadItem, this);
    ImagesUploadJob *job = m_uploadJob;
    for (const QVariantMap &record : uploads) {
        // Only the last part of the name is kept: "images/a.png" gives "a.png". A name ending in a
        // slash gives nothing, and the file's path supplies the name instead.
        QString name = QFileInfo(record.value(QStringLiteral("filename")).toString()).fileName();
        if (name.isEmpty()) {
            name = QFileInfo(record.value(QStringLiteral("path")).toString()).fileName();
        }
        // The encoded name serves as the key because fileFinished hands it back and
        // replaceLocalMedia takes it as the local source to replace.
        job->addFile({record.value(QStringLiteral("filenameEncoded")).toString(), record.value(QStringLiteral("path")).toString(),
                      name});
    }
    job->setErrorLine(
        [](const ImagesUploadJob::File &file, const QString &error) {
            return KPLLocalizedString(QStringLiteral("Upload image %1 error: %2")).arg(file.key, error);
        },
        QStringLiteral("\n"));
    const quint64 run = m_publishRun;
    // Images may finish in any order, as each address is put in on its own. An empty address
    // leaves the local link alone.
    connect(job, &ImagesUploadJob::fileFinished, this, [this, run](int, const QString &key, const QString &url) {
        if (run == m_publishRun && !url.isEmpty()) {
            replaceLocalMedia(key, url);
        }
    });
    connect(job, &ImagesUploadJob::finished, this, [this, run, job] {
        // The job is still emitting this signal, so it can't be deleted on the spot. Doing this
        // before the run test frees a job from an outdated run too.
        job->deleteLater();
        if (run != m_publishRun) {
            return;
        }
        const QString failures = job->errorText();
        if (!failures.isEmpty()) {
            // Posting now would publish local paths: stop, and keep what did upload for a retry.
            finishPublish();
            Support::appAlert(loc("Error:"), failures);
            return;
        }
        doPublishTheDocumentToTumblrNow();
    });
    // Started only after both connections are made, so even an immediate finish is noticed.
    job->start();
}

void KPLPublishToTumblrWindowController::doPublishTheDocumentToTumblrNow()
{
    const auto account = serviceItem();
    // Title, slug, tags, date and status are read from the controls now, not when OK was clicked,
    // which may be a whole upload earlier.
    HTTPBody::Fields parameters{
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("title"), m_tbTitle->text()},
        {QStringLiteral("body"), m_publishHTML},
        {QStringLiteral("format"), QStringLiteral("html")},
        {QStringLiteral("slug"), m_tbCustomURL->text()},
        {QStringLiteral("tags"), m_tbTokenTags->text()},
        {QStringLiteral("date"), Support::dateStringWithZone(m_dpPublishDate->dateTime())},
        {QStringLiteral("state"), stateForStatusTag(m_puStatus->currentData().toInt())},
        {QStringLiteral("native_inline_images"), QStringLiteral("true")},
    };
    const QString postId = m_publishedUpdateData ? m_publishedUpdateData->publishedUUID() : QString();
    const quint64 run = m_publishRun;
    auto done = [this, run](const QJsonValue &response, const QString &error) {
        // An outdated reply must leave before m_postRequest is cleared, because that number may
        // already belong to a newer post.
        if (run != m_publishRun) {
            return;
        }
        m_postRequest = 0;
        finishPostBlogAction(response, error);
    };
    KPLTumblrClient *client = tumblrClient();
    const QString blog = account ? account->name() : QString();
    // Editing needs both a recorded id and the choice to update. A document published before but
    // not being updated becomes a new post, sent without an id.
    if (!postId.isEmpty() && isUpdating()) {
        parameters.append({QStringLiteral("id"), postId});
        m_postRequest = client->editPost(blog, parameters, m_tokens, done);
    } else {
        m_postRequest = client->createPost(blog, parameters, m_tokens, done);
    }
}

void KPLPublishToTumblrWindowController::finishPostBlogAction(const QJsonValue &response, const QString &error)
{
    // Comes before the error test, so the publish ends whether the service accepted the post or
    // not.
    finishPublish();
    if (!error.isEmpty()) {
        Support::appAlert(loc("Error:"), error);
        return;
    }
    const QString id = idText(response.toObject().value(QLatin1String("id")));
    const QString hash = m_autoUploadItem
        ? KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(*m_autoUploadItem)
        : QString();
    // Without an id a later update would have no post to address, so no record is saved. The post
    // still counts as published below.
    if (!id.isEmpty()) {
        KPLPublishUpdateData &record = recordWithPublishedMedia(m_publishedUpdateData);
        record.setPublishedUUID(id);
        // setupUpdatePublishUI compares this hash with the accounts' own to preselect the same one
        // next time. It is empty when no account was selected.
        record.setOthers({{QStringLiteral("imgUploadService"), hash}});
        saveUpdateRecord(loc("Error:"));
    }
    // Publishing without a hosting account keeps the remembered one instead of overwriting it with
    // an empty hash.
    if (m_autoUploadItem) {
        prfs()->setLastSelectedPublishImageUploadService(hash);
    }
    postPublishedAndOpenBlog();
}

// ---- Actions ---------------------------------------------------------------------------------------

void KPLPublishToTumblrWindowController::cancelRequests()
{
    // Makes a reply to the read that still arrives after the cancel fail its run test, so it can't
    // change the fields.
    ++m_readRun;
    if (m_uploadJob) {
        m_uploadJob->cancel(); // nothing more of its images is sent
        m_uploadJob->deleteLater();
    }
    // Uses m_client directly, because tumblrClient() would create a client just to cancel nothing.
    if (m_client) {
        // The loop goes over pointers so that the members themselves are reset to zero, and a
        // second call doesn't cancel the same request again.
        for (quint64 *request : {&m_postRequest, &m_readRequest}) {
            if (*request) {
                m_client->cancel(*request);
                *request = 0;
            }
        }
    }
}
