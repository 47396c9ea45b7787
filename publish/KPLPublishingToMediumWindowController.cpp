#include "publish/KPLPublishingToMediumWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/KPLPublishingSheets.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "core/net/HTTPClient.h"
#include "core/net/MultipartForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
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
    : KPLBlogPublishingWindowController(kButtonClickedNotification, parent), m_http(new HTTPClient(this))
{
}

KPLPublishingToMediumWindowController::~KPLPublishingToMediumWindowController() = default;

// ---- Service errors ----------------------------------------------------------------------------------

QString KPLPublishingToMediumWindowController::describe(const HTTPResult &result) const
{
    return Support::errorText(result, Support::Service::Medium, {m_servicePassword, m_accessToken});
}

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
    m_accessToken = m_servicePassword;
    doPublishTheDocument();
}

void KPLPublishingToMediumWindowController::doPublishTheDocument()
{
    const QList<QVariantMap> records = allMediasWithHtml(m_publishHTML, false);
    if (records.isEmpty()) {
        doPublishThePost({});
        return;
    }
    QString error;
    const QUrl url = Support::serviceURL(QStringLiteral("medium.apiHost"), QStringLiteral("/v1/images"), &error);
    if (!url.isValid()) {
        finishPublish();
        Support::appAlert(loc("Error:"), error);
        return;
    }
    m_http->setHeader("Authorization", "Bearer " + m_accessToken.toUtf8());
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
        MultipartForm form;
        QString reason;
        if (!form.addFileWithPath(QStringLiteral("image"), record.value(QStringLiteral("path")).toString(), &reason)) {
            group->errors += reason + QLatin1Char(' ');
            QMetaObject::invokeMethod(this, finished, Qt::QueuedConnection);
            continue;
        }
        m_http->post(url, HTTPBody::multipart(form), HTTPClient::Expect::JSON,
                     [this, run, group, record, finished](const HTTPResult &result) {
                         if (run != m_publishRun || result.errorCode == HTTPResult::kCancelled) {
                             return;
                         }
                         const QJsonValue address =
                             result.json.toObject().value(QLatin1String("data")).toObject().value(QLatin1String("url"));
                         const QString key = record.value(QStringLiteral("filenameEncoded")).toString();
                         if (!result.ok()) {
                             group->errors += describe(result) + QLatin1Char(' ');
                         } else if (address.isString() && !address.toString().isEmpty()) {
                             group->medias.insert(key, address.toString());
                             replaceLocalMedia(key, address.toString());
                         } else {
                             group->errors += loc("An image upload gave no image address.") + QLatin1Char(' ');
                         }
                         finished();
                     });
    }
}

void KPLPublishingToMediumWindowController::doPublishThePost(const QVariantMap &)
{
    const auto account = serviceItem();
    QString error;
    const QUrl url = Support::serviceURL(
        QStringLiteral("medium.apiHost"),
        QStringLiteral("/v1/users/%1/posts").arg(Support::pathSegment(account ? account->serviceKey() : QString())), &error);
    if (!url.isValid()) {
        finishPublish();
        Support::appAlert(loc("Error:"), error);
        return;
    }
    QString status = QStringLiteral("public");
    switch (m_puStatus->currentData().toInt()) {
    case StatusUnlisted:
        status = QStringLiteral("unlisted");
        break;
    case StatusDraft:
        status = QStringLiteral("draft");
        break;
    default:
        break;
    }
    QJsonArray tags;
    for (const QString &tag : KPLPublishSheetSupport::tagsFromText(m_tbTokenTags->text())) {
        tags.append(tag);
    }
    const QString license = m_puLicense->currentIndex() >= 0 ? m_puLicense->currentText() : QStringLiteral("all-rights-reserved");
    const QJsonObject body{
        {QStringLiteral("title"), m_tbTitle->text()},
        {QStringLiteral("contentFormat"), QStringLiteral("html")},
        {QStringLiteral("content"), m_publishHTML},
        {QStringLiteral("canonicalUrl"), m_tbCanonicalUrl->text()},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("publishStatus"), status},
        {QStringLiteral("license"), license},
    };
    HTTPClient::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + m_accessToken.toUtf8()}};
    request.body = HTTPBody::json(body);
    request.expect = HTTPClient::Expect::JSON;
    const quint64 run = m_publishRun;
    m_http->send(request, [this, run](const HTTPResult &result) {
        if (run != m_publishRun || result.errorCode == HTTPResult::kCancelled) {
            return;
        }
        finishPublish();
        if (!result.ok()) {
            Support::appAlert(loc("Error:"), describe(result));
            return;
        }
        postPublishedAndOpenBlog(
            kButtonClickedNotification,
            result.json.toObject().value(QLatin1String("data")).toObject().value(QLatin1String("url")).toString());
    });
}

// ---- Actions ---------------------------------------------------------------------------------------

void KPLPublishingToMediumWindowController::cancelRequests()
{
    m_http->cancelAll();
}
