#include "publish/KPLPublishingToBloggerWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/KPLPublishingSheets.h"
#include "app/KPLDocument.h"
#include "core/DateExt.h"
#include "core/LocalizedStrings.h"
#include "core/StringExt.h"
#include "core/net/HTTPClient.h"
#include "core/net/ServiceConfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QXmlStreamReader>

#include <memory>

namespace {

using Support = KPLPublishSheetSupport;

QString loc(const char *key)
{
    return KPLLocalizedString(QString::fromUtf8(key));
}

// A Slug header value: the file name with every byte outside printable ASCII, and "%", written as
// %XX (the header can then never be split or carry control characters).
QByteArray slugHeader(const QString &fileName)
{
    QByteArray out;
    for (const char c : fileName.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || byte == '%') {
            out += '%' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        } else {
            out += char(byte);
        }
    }
    return out;
}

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
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            return QString();
        }
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("content")) {
            return reader.attributes().value(QLatin1String("src")).toString().trimmed();
        }
    }
    return QString();
}

KPLPublishingToBloggerWindowController::KPLPublishingToBloggerWindowController(QObject *parent)
    : KPLBlogPublishingWindowController(kButtonClickedNotification, parent), m_http(new HTTPClient(this))
{
}

KPLPublishingToBloggerWindowController::~KPLPublishingToBloggerWindowController() = default;

// ---- Service errors ----------------------------------------------------------------------------------

QString KPLPublishingToBloggerWindowController::describe(const HTTPResult &result) const
{
    return Support::errorText(result, Support::Service::Google, {m_servicePassword, m_accessToken});
}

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

    QString error;
    const QUrl tokenURL = Support::serviceURL(QStringLiteral("google.apiHost"), QStringLiteral("/oauth2/v3/token"), &error);
    const ServiceConfiguration &config = ServiceConfiguration::shared();
    if (tokenURL.isValid() && !config.isConfigured(QStringLiteral("google.clientId"))) {
        error = loc("Google sign-in is not set up in this build (it has no client id).");
    }
    if (!error.isEmpty()) {
        finishPublish();
        sheetAlert(error);
        return;
    }
    const HTTPBody::Fields form{
        {QStringLiteral("refresh_token"), m_servicePassword},
        {QStringLiteral("client_id"), config.value(QStringLiteral("google.clientId"))},
        {QStringLiteral("client_secret"), config.value(QStringLiteral("google.clientSecret"))},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
    };
    m_http->post(tokenURL, HTTPBody::form(form), HTTPClient::Expect::JSON, [this, run](const HTTPResult &result) {
        if (run != m_publishRun || result.errorCode == HTTPResult::kCancelled) {
            return;
        }
        if (!result.ok()) {
            finishPublish();
            sheetAlert(describe(result));
            return;
        }
        const QJsonValue token = result.json.toObject().value(QLatin1String("access_token"));
        if (!token.isString() || token.toString().isEmpty()) {
            // Going on would send the post without a token, or the images nowhere.
            finishPublish();
            QString text = loc("Google gave no access token.");
            const QString message = Support::serviceMessage(result.json, result.body, Support::Service::Google);
            if (!message.isEmpty()) {
                text += QLatin1Char(' ') + Support::withoutSecrets(message, {m_servicePassword});
            }
            sheetAlert(text);
            return;
        }
        m_accessToken = token.toString();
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

    QString error;
    const QUrl feed = Support::serviceURL(QStringLiteral("googlePhotos.host"),
                                          QStringLiteral("/data/feed/api/user/default/albumid/default?imgmax=d"), &error);
    if (!feed.isValid()) {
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
    auto uploadFailed = [](const QVariantMap &record, const QString &reason) {
        QString name = record.value(QStringLiteral("filename")).toString();
        if (name.isEmpty()) {
            name = QFileInfo(record.value(QStringLiteral("path")).toString()).fileName();
        }
        return KPLLocalizedString(QStringLiteral("Upload image %1 error: %2")).arg(name, reason);
    };

    for (qsizetype i = 0; i < uploads.size(); ++i) {
        const QVariantMap record = uploads[i];
        const QString path = record.value(QStringLiteral("path")).toString();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            group->failures[i] = uploadFailed(record, file.errorString());
            // Counted down once every request has been started, so the group cannot end early.
            continue;
        }
        const QFileInfo info(path);
        QByteArray type = StringExt::theMIMETypeByPathExtension(info.suffix()).toUtf8();
        if (type.isEmpty()) {
            type = "application/octet-stream";
        }
        HTTPClient::Request request;
        request.method = "POST";
        request.url = feed;
        request.headers = {{"Authorization", "Bearer " + m_accessToken.toUtf8()}, {"Slug", slugHeader(info.fileName())}};
        request.body = HTTPBody::raw(file.readAll(), type);
        m_http->send(request, [this, run, group, i, record, finished, uploadFailed](const HTTPResult &result) {
            if (run != m_publishRun || result.errorCode == HTTPResult::kCancelled) {
                return;
            }
            const QString key = record.value(QStringLiteral("filenameEncoded")).toString();
            const QString address = result.ok() && result.status >= 200 && result.status <= 299
                ? imageAddressInAtomEntry(result.body)
                : QString();
            if (!address.isEmpty() && !key.isEmpty()) {
                group->medias.insert(key, address);
                replaceLocalMedia(key, address);
                m_uploadedSinceSetup.insert(key);
            } else if (!result.ok() || result.status < 200 || result.status > 299) {
                group->failures[i] = uploadFailed(record, describe(result));
            } else {
                group->failures[i] = uploadFailed(record, loc("the reply names no image address."));
            }
            finished();
        });
    }
    // The images that could not be read.
    for (const QString &line : std::as_const(group->failures)) {
        if (!line.isEmpty()) {
            QMetaObject::invokeMethod(this, [this, run, finished] {
                if (run == m_publishRun) {
                    finished();
                }
            }, Qt::QueuedConnection);
        }
    }
}

void KPLPublishingToBloggerWindowController::doPublishThePost(const QVariantMap &)
{
    const auto account = serviceItem();
    const qint64 blogId = account ? account->blogId() : 0;
    const bool published = m_puStatus->currentData().toInt() == kStatusTagPublished;
    const QString postId = m_publishedUpdateData ? m_publishedUpdateData->publishedUUID() : QString();
    const bool update = !postId.isEmpty() && isUpdating();
    const QString path = update
        ? QStringLiteral("/blogger/v3/blogs/%1/posts/%2?fetchImages=true&%3")
              .arg(blogId)
              .arg(Support::pathSegment(postId),
                   published ? QStringLiteral("publish=true&revert=false") : QStringLiteral("publish=false&revert=true"))
        : QStringLiteral("/blogger/v3/blogs/%1/posts/?fetchImages=true&isDraft=%2")
              .arg(blogId)
              .arg(published ? QStringLiteral("false") : QStringLiteral("true"));
    QString error;
    const QUrl url = Support::serviceURL(QStringLiteral("google.apiHost"), path, &error);
    if (!url.isValid()) {
        finishPublish();
        Support::appAlert(QStringLiteral("Error:"), error);
        return;
    }
    const QString title = m_tbTitle->text();
    const QString tagsText = m_tbTokenTags->text();
    const QDateTime date = m_dpPublishDate->dateTime();
    QJsonArray labels;
    for (const QString &tag : Support::tagsFromText(tagsText)) {
        labels.append(tag);
    }
    const QJsonObject body{
        {QStringLiteral("title"), title},
        {QStringLiteral("content"), m_publishHTML},
        {QStringLiteral("kind"), QStringLiteral("blogger#post")},
        {QStringLiteral("labels"), labels},
        {QStringLiteral("published"), Support::dateStringWithZone(date)},
        {QStringLiteral("blog"), QJsonObject{{QStringLiteral("id"), blogId}}},
    };
    HTTPClient::Request request;
    request.method = update ? "PUT" : "POST";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + m_accessToken.toUtf8()}};
    request.body = HTTPBody::json(body);
    request.expect = HTTPClient::Expect::JSON;
    const quint64 run = m_publishRun;
    m_http->send(request, [this, run, title, tagsText, date, published](const HTTPResult &result) {
        if (run != m_publishRun || result.errorCode == HTTPResult::kCancelled) {
            return;
        }
        finishPublish();
        if (!result.ok()) {
            Support::appAlert(QStringLiteral("Error:"), describe(result));
            return;
        }
        const QJsonValue id = result.json.toObject().value(QLatin1String("id"));
        if (id.isString() || id.isDouble()) {
            recordWithPublishedMedia(m_publishedUpdateData)
                .setPublishedUUID(id.isString() ? id.toString() : QString::number(id.toVariant().toLongLong()));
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
    m_http->cancelAll();
}
