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

QString loc(const char *key)
{
    return KPLLocalizedString(QString::fromUtf8(key));
}

// What is left to do of one group of image uploads.
struct UploadGroup {
    int pending = 0;
    QVariantMap medias;
    QString errors; // each failure's description followed by a space
};

} // namespace

const QString KPLPublishingToMediumWindowController::kButtonClickedNotification =
    QStringLiteral("kKPLPublishingToMediumWindowControllerButtonClicked");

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
                                            [] { return new KPLPublishingToMediumWindowController; },
                                            kButtonClickedNotification});
}

KPLPublishingToMediumWindowController::KPLPublishingToMediumWindowController(QObject *parent)
    : KPLBlogPublishingWindowController(kButtonClickedNotification, parent), m_client(std::make_unique<MediumClient>())
{
}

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
    if (doc()) {
        setupDocumentData(true);
    }
}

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
    m_client->setToken(m_servicePassword);
    doPublishTheDocument();
}

void KPLPublishingToMediumWindowController::doPublishTheDocument()
{
    const QList<QVariantMap> records = allMediasWithHtml(m_publishHTML, false);
    if (records.isEmpty()) {
        doPublishThePost({});
        return;
    }
    if (const QString error = MediumClient::apiAddressError(); !error.isEmpty()) {
        finishPublish();
        Support::appAlert(loc("Error:"), error);
        return;
    }
    const quint64 run = m_publishRun;
    auto group = std::make_shared<UploadGroup>();
    group->pending = int(records.size());
    auto finished = [this, run, group] {
        if (run != m_publishRun || --group->pending > 0) {
            return;
        }
        // Images that failed keep their local links; the post goes out, then one alert says which.
        doPublishThePost(group->medias);
        if (!group->errors.isEmpty()) {
            Support::appAlert(loc("Error:"), group->errors);
        }
    };
    for (const QVariantMap &record : records) {
        m_client->uploadImage(record.value(QStringLiteral("path")).toString(),
                              [this, run, group, record, finished](const MediumClient::ImageResult &result) {
                                  if (run != m_publishRun) {
                                      return;
                                  }
                                  if (!result.error.isEmpty()) {
                                      group->errors += result.error + QLatin1Char(' ');
                                  } else {
                                      const QString key = record.value(QStringLiteral("filenameEncoded")).toString();
                                      group->medias.insert(key, result.address);
                                      replaceLocalMedia(key, result.address);
                                  }
                                  finished();
                              });
    }
}

void KPLPublishingToMediumWindowController::doPublishThePost(const QVariantMap &)
{
    const auto account = serviceItem();
    MediumClient::Post post;
    post.userId = account ? account->serviceKey() : QString();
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
    post.content = m_publishHTML;
    post.canonicalUrl = m_tbCanonicalUrl->text();
    post.tags = KPLPublishSheetSupport::tagsFromText(m_tbTokenTags->text());
    post.license = m_puLicense->currentIndex() >= 0 ? m_puLicense->currentText() : QStringLiteral("all-rights-reserved");
    const quint64 run = m_publishRun;
    m_client->sendPost(post, [this, run](const MediumClient::PostResult &result) {
        if (run != m_publishRun) {
            return;
        }
        finishPublish();
        if (!result.error.isEmpty()) {
            Support::appAlert(loc("Error:"), result.error);
            return;
        }
        postPublishedAndOpenBlog(kButtonClickedNotification, result.url);
    });
}

// ---- Actions ---------------------------------------------------------------------------------------

void KPLPublishingToMediumWindowController::cancelRequests()
{
    m_client->cancelAll();
}
