/*
 * Publishes the document to Medium by filling one MediumClient::Post from the sheet's controls and
 * handing the rendered body and its images to a BlogPublishJob that works through the same client.
 * The base class renders, checks whether publishing may start and lays out the shared rows; this
 * class adds the canonical address, the licence and the three-way status. The job answers through
 * signals: finished and failed both give its state back to the sheet first, then open the post or
 * show the error, while uploadsFailed only raises an alert. Cancelling has to stop the job as well
 * as the client.
 */
#include "publish/KPLPublishingToMediumWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/core/MediumClient.h"
#include "publish/KPLPublishingSheets.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

using Support = KPLPublishSheetSupport;

using LocalizedText::loc;

} // namespace

// The strings serve both as the pop-up's visible text and as the value put into the post, so they
// must stay exactly as the API spells them and must not be translated. The order matters too: a
// combo box filled from empty selects its first entry, which makes all-rights-reserved the
// preselected licence.
const QStringList &KPLPublishingToMediumWindowController::licenses()
{
    static const QStringList list{
        QStringLiteral("all-rights-reserved"), QStringLiteral("cc-40-by"),       QStringLiteral("cc-40-by-sa"),
        QStringLiteral("cc-40-by-nd"),         QStringLiteral("cc-40-by-nc"),    QStringLiteral("cc-40-by-nc-nd"),
        QStringLiteral("cc-40-by-nc-sa"),      QStringLiteral("cc-40-zero"),     QStringLiteral("public-domain"),
    };
    return list;
}

void KPLPublishingToMediumWindowController::registerSheetKind()
{
    KPLPublishingSheets::registerSheetKind({QStringLiteral("medium"),
                                            {KPLPublishingServiceTypeMedium},
                                            [] { return new KPLPublishingToMediumWindowController; }});
}

// The job keeps a plain pointer to the client. The header declares m_client before m_job, so the
// client is built first and destroyed last; swapping the two declarations would leave the job with
// a pointer to a client that isn't there.
KPLPublishingToMediumWindowController::KPLPublishingToMediumWindowController(QObject *parent)
    : KPLBlogPublishingWindowController(parent), m_client(std::make_unique<MediumClient>()),
      m_job(std::make_unique<BlogPublishJob>(m_client.get()))
{
    connect(m_job.get(), &BlogPublishJob::finished, this, &KPLPublishingToMediumWindowController::publishFinished);
    connect(m_job.get(), &BlogPublishJob::failed, this, &KPLPublishingToMediumWindowController::publishFailed);
    // Images that failed keep their local links; the post goes out, then one alert says which.
    connect(m_job.get(), &BlogPublishJob::uploadsFailed, this,
            [](const QString &errorText) { Support::appAlert(loc("Error:"), errorText); });
}

// Defined here and not in the header because the header only forward-declares MediumClient, and
// unique_ptr needs the complete type to delete it.
KPLPublishingToMediumWindowController::~KPLPublishingToMediumWindowController() = default;

// ---- The window ------------------------------------------------------------------------------------

void KPLPublishingToMediumWindowController::windowDidLoad()
{
    KPLBlogPublishingWindowController::windowDidLoad();
    QDialog *w = window();
    w->resize(560, 320);

    makeAccountTitleAndTagsControls(w);
    m_tranCanonicalURL = new QLabel(w);
    m_tbCanonicalUrl = new QLineEdit(w);
    makeStatusControls(w);
    // Each item carries its StatusTag as data, and okButtonAction reads that data, so the
    // translated text and the order of the items can change without changing what is sent.
    m_puStatus->addItem(loc("Public"), int(StatusPublic));
    m_puStatus->addItem(loc("Draft"), int(StatusDraft));
    m_puStatus->addItem(loc("Unlisted"), int(StatusUnlisted));
    m_tranPublishLicense = new QLabel(w);
    m_puLicense = new QComboBox(w);
    m_puLicense->addItems(licenses());
    makeButtonControls(w);

    auto *fields = new QGridLayout;
    int row = 0;
    addAccountRows(fields, row, 2);
    addTitleAndTagsRows(fields, row, 1);
    addFieldRow(fields, row, m_tranCanonicalURL, m_tbCanonicalUrl, 1);
    addFieldRow(fields, row, m_tranPublishStatus, m_puStatus, 1);
    addFieldRow(fields, row, m_tranPublishLicense, m_puLicense, 1);
    addUpdateRow(fields, row, 2);
    layOutFieldsAndButtons(w, fields);

    finishWindowDidLoad();
    // The document may have been set before the window existed; its fields can only be filled now
    // that the controls are made.
    if (doc()) {
        setupDocumentData(true);
    }
}

// The base class goes first so that the Medium wording of the tags label is the one that stays.
void KPLPublishingToMediumWindowController::translateUI()
{
    KPLBlogPublishingWindowController::translateUI();
    m_tranPublishTags->setText(loc("Publish/tranPublishTagsMedium"));
    m_tranCanonicalURL->setText(loc("Publish/tranCanonicalURL"));
    m_tranPublishLicense->setText(loc("Publish/tranPublishLicense"));
}

// ---- Document data ---------------------------------------------------------------------------------

void KPLPublishingToMediumWindowController::setupDocumentData(bool reset)
{
    // Hidden and unchecked, because a post here can't update an earlier one. The body is rendered
    // on either value of reset, but a canonical address typed by the user is cleared only on a
    // full reset.
    m_checkboxIsUpdate->setVisible(false);
    m_checkboxIsUpdate->setChecked(false);
    renderDocument(KPLPublishHTMLKindPlain, reset);
    if (reset) {
        m_tbCanonicalUrl->clear();
    }
    showAccount(m_lbPublishTo, m_lbPublishURL);
    setupUpdatePublishUI();
}

void KPLPublishingToMediumWindowController::setupUpdatePublishUI()
{
    m_documentAllPublishedMedia.clear();
    m_checkboxIsUpdate->setVisible(false);
}

// ---- Publish: images, post ---------------------------------------------------------------------------

void KPLPublishingToMediumWindowController::okButtonAction(QObject *)
{
    if (!mayStartPublish([](const QString &text) { Support::sheetAlert(text, QStringLiteral("OK")); })) {
        return;
    }
    beginPublish(KPLPublishHTMLKindPlain);
    // The token is handed over on each Publish, so the client works with the password the sheet
    // holds at that moment.
    m_client->setToken(m_servicePassword);
    // The fields are read once, here: what the post says is what Publish was pressed on.
    const auto account = serviceItem();
    MediumClient::Post post;
    post.userId = account ? account->serviceKey() : QString();
    // Public is the starting value and only the other two tags replace it: tag 2 gives "draft",
    // tag 3 gives "unlisted", and tag 1, or no selection (which reads as 0), stays "public".
    post.publishStatus = QStringLiteral("public");
    switch (m_puStatus->currentData().toInt()) {
    case StatusUnlisted:
        post.publishStatus = QStringLiteral("unlisted");
        break;
    case StatusDraft:
        post.publishStatus = QStringLiteral("draft");
        break;
    default:
        break;
    }
    post.title = m_tbTitle->text();
    post.canonicalUrl = m_tbCanonicalUrl->text();
    post.tags = Support::tagsFromText(m_tbTokenTags->text());
    // With nothing selected currentText would be empty, so the default licence is named outright.
    post.license = m_puLicense->currentIndex() >= 0 ? m_puLicense->currentText() : QStringLiteral("all-rights-reserved");
    m_client->setPost(post);
    // Medium posts are always new: every image of the body goes up on every Publish.
    m_job->setHtml(m_publishHTML);
    m_job->setMedia(BlogPublishMedia::fromRecords(allMediasWithHtml(m_publishHTML, false)));
    m_job->setPublishedMedia(m_documentAllPublishedMedia);
    // An empty function: no test for reusing earlier uploads is given to the job.
    m_job->setReuse({});
    m_job->setUploadEachShowing(true);
    m_job->setPostDespiteUploadFailures(true);
    m_job->start();
}

void KPLPublishingToMediumWindowController::publishFinished(const BlogPublishJob::Result &result)
{
    takeBackFromJob(*m_job);
    postPublishedAndOpenBlog(result.post.address);
}

void KPLPublishingToMediumWindowController::publishFailed(const QString &errorText)
{
    takeBackFromJob(*m_job);
    Support::appAlert(loc("Error:"), errorText);
}

// ---- Actions ---------------------------------------------------------------------------------------

void KPLPublishingToMediumWindowController::cancelRequests()
{
    m_job->cancel();
    m_client->cancelAll();
}
