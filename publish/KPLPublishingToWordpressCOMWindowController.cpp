#include "publish/KPLPublishingToWordpressCOMWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/KPLPublishingSheets.h"
#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "core/StringExt.h"
#include "core/net/HTTPClient.h"
#include "core/net/MultipartForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

using Item = KPLPublishWodpressCategoryItem;
using Support = KPLPublishSheetSupport;

// Trees larger than this are shown collapsed.
constexpr int kExpandAllLimit = 500;

QString loc(const char *key)
{
    return KPLLocalizedString(QString::fromUtf8(key));
}

qint64 integerOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        return value.toVariant().toLongLong();
    }
    if (value.isString()) {
        return value.toString().toLongLong();
    }
    return 0;
}

} // namespace

const QString KPLPublishingToWordpressCOMWindowController::kButtonClickedNotification =
    QStringLiteral("kKPLPublishingToWordpressCOMWindowControllerButtonClicked");

void KPLPublishingToWordpressCOMWindowController::registerSheetKind()
{
    KPLPublishingSheets::registerSheetKind({QStringLiteral("wpcom"),
                                            {KPLPublishingServiceTypeWordPressCOM},
                                            [] { return new KPLPublishingToWordpressCOMWindowController; },
                                            kButtonClickedNotification});
}

KPLPublishingToWordpressCOMWindowController::KPLPublishingToWordpressCOMWindowController(QObject *parent)
    : KPLBlogPublishingWindowController(kButtonClickedNotification, parent), m_http(new HTTPClient(this))
{
}

KPLPublishingToWordpressCOMWindowController::~KPLPublishingToWordpressCOMWindowController() = default;

// ---- Account and document ---------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::serviceItemDidChange(const SecretStore::ReadResult &)
{
    m_http->setHeader("Authorization", "BEARER " + m_servicePassword.toUtf8());
    if (m_isAwaked) {
        setupCategoriesData();
    }
}

void KPLPublishingToWordpressCOMWindowController::setDoc(KPLDocument *document)
{
    setDocKeepingFields(document);
}

QUrl KPLPublishingToWordpressCOMWindowController::apiURL(const QString &pathAndQuery, QString *error) const
{
    const qint64 blogId = serviceItem() ? serviceItem()->blogId() : 0;
    return Support::serviceURL(QStringLiteral("wpcom.apiHost"),
                               QStringLiteral("/rest/v1.1/sites/%1").arg(blogId) + pathAndQuery, error);
}

QString KPLPublishingToWordpressCOMWindowController::describe(const HTTPResult &result) const
{
    return Support::errorText(result, Support::Service::WordPressCOM, {m_servicePassword});
}

void KPLPublishingToWordpressCOMWindowController::sheetAlert(const QString &text)
{
    Support::sheetAlert(text, QStringLiteral("Ok"));
}

// ---- The window ------------------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::windowDidLoad()
{
    KPLBlogPublishingWindowController::windowDidLoad();
    QDialog *w = window();
    w->resize(760, 460);

    m_tranPublishCat = new QLabel(w);
    m_categoriesProgressIndicator = makeBusyIndicator(w);
    m_outlineView = new QTreeWidget(w);
    m_outlineView->setHeaderHidden(true);
    m_outlineView->setColumnCount(1);
    m_outlineView->setMinimumWidth(220);

    makeAccountTitleAndTagsControls(w);
    m_tranPublishCustomURL = new QLabel(w);
    m_tbCustomURL = new QLineEdit(w);
    makeDateControls(w);
    makeStatusControls(w);
    makeButtonControls(w);

    auto *header = new QVBoxLayout;
    header->addWidget(m_lbPublishTo);
    header->addWidget(m_lbPublishURL);

    auto *categories = new QVBoxLayout;
    auto *categoriesTitle = new QHBoxLayout;
    categoriesTitle->addWidget(m_tranPublishCat);
    categoriesTitle->addStretch(1);
    categoriesTitle->addWidget(m_categoriesProgressIndicator);
    categories->addLayout(categoriesTitle);
    categories->addWidget(m_outlineView, 1);

    auto *fields = new QGridLayout;
    int row = 0;
    addTitleAndTagsRows(fields, row, 2);
    addFieldRow(fields, row, m_tranPublishCustomURL, m_tbCustomURL, 2);
    addDateRow(fields, row, m_tranPublishDate, m_dpPublishDate, m_tranPublishDateToday);
    addFieldRow(fields, row, m_tranPublishStatus, m_puStatus, 2);
    addUpdateRow(fields, row, 3);

    auto *body = new QHBoxLayout;
    body->addLayout(categories, 2);
    body->addLayout(fields, 3);

    auto *layout = new QVBoxLayout(w);
    layout->addLayout(header);
    layout->addLayout(body, 1);
    layout->addLayout(makeSheetButtonRow());

    connect(m_outlineView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { outlineItemChanged(item); });
    finishWindowDidLoad();
    if (doc()) {
        setupCategoriesData();
        setupDocumentData(true);
    }
}

void KPLPublishingToWordpressCOMWindowController::translateUI()
{
    KPLBlogPublishingWindowController::translateUI();
    m_tranPublishCat->setText(loc("Publish/tranPublishCat"));
    m_tranPublishCustomURL->setText(loc("Publish/tranPublishCustomURL"));
    fillPublishedDraftStatusMenu(m_puStatus);
}

// ---- Document data ---------------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::setupDocumentData(bool reset)
{
    if (reset) {
        const QString title = renderDocument(KPLPublishHTMLKindLatex, true);
        m_tbCustomURL->setText(StringExt::stringByReturnURLStyleStringWithMaxLength(title, 50));
    }
    setupUpdatePublishUI();
}

void KPLPublishingToWordpressCOMWindowController::setupUpdatePublishUI()
{
    m_documentAllPublishedMedia.clear();
    m_checkboxIsUpdate->setVisible(false);
    m_publishedUpdateData = publishUpdateData();
    if (!m_publishedUpdateData) {
        return;
    }
    showUpdateRecord(m_checkboxIsUpdate, *m_publishedUpdateData);
    fetchPublishedDocumentInfo();
}

// ---- Categories ------------------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::setupCategoriesData()
{
    m_categoriesArray.clear();
    updateCategoriesUI();
    const auto account = serviceItem();
    m_lbPublishTo->setText(account ? StringExt::stringByDecodingCharacterReferences(account->name()) : QString());
    m_lbPublishURL->setText(account ? account->url() : QString());
    if (m_loadingCategories) {
        m_http->cancel(m_categoriesRequest);
        m_loadingCategories = false;
        m_categoriesProgressIndicator->setVisible(false);
    }
    if (!account) {
        return;
    }
    QString error;
    const QUrl url = apiURL(QStringLiteral("/categories/?number=900"), &error);
    if (!url.isValid()) {
        m_loadingCategories = false;
        Support::appAlert(loc("Fetch Categories Error:"), error);
        return;
    }
    m_loadingCategories = true;
    m_categoriesProgressIndicator->setVisible(true);
    const quint64 request = m_http->get(url, HTTPClient::Expect::JSON, [this](const HTTPResult &result) {
        if (result.errorCode == HTTPResult::kCancelled) {
            return;
        }
        m_loadingCategories = false;
        m_categoriesProgressIndicator->setVisible(false);
        if (!result.ok()) {
            Support::appAlert(loc("Fetch Categories Error:"), describe(result));
            return;
        }
        const QJsonValue list = result.json.toObject().value(QLatin1String("categories"));
        if (!list.isArray()) {
            return;
        }
        QList<Item::FlatRow> rows;
        for (const QJsonValue &value : list.toArray()) {
            const QJsonObject category = value.toObject();
            const qint64 id = integerOf(category.value(QLatin1String("ID")));
            const qint64 parent = integerOf(category.value(QLatin1String("parent")));
            QString name = category.value(QLatin1String("name")).toString();
            if (name.isEmpty()) {
                name = category.value(QLatin1String("description")).toString();
            }
            // A category without an id stands alone: it is no one's parent and keeps id "0".
            rows.append({id > 0 ? QString::number(id) : QString(), QString::number(parent), name});
        }
        m_categoriesArray = Item::treeFromFlatList(rows);
        std::vector<Item *> pending;
        for (const Item::Ptr &node : m_categoriesArray) {
            pending.push_back(node.get());
        }
        while (!pending.empty()) {
            Item *node = pending.back();
            pending.pop_back();
            if (node->categoryId().isEmpty()) {
                node->setCategoryId(QStringLiteral("0"));
            }
            for (const Item::Ptr &child : node->children()) {
                pending.push_back(child.get());
            }
        }
        m_isPostCategoriesReady = true;
        if (m_postCategoriesInfo) {
            setupOutlineViewSelectedItems(m_categoriesArray);
        }
        updateCategoriesUI();
    });
    m_categoriesRequest = request;
}

void KPLPublishingToWordpressCOMWindowController::updateCategoriesUI()
{
    if (!m_outlineView) {
        return;
    }
    const QSignalBlocker blocker(m_outlineView);
    m_outlineView->clear();
    m_itemNodes.clear();
    // Built without recursion: a tree may be thousands of levels deep.
    std::vector<std::pair<Item *, QTreeWidgetItem *>> pending;
    for (qsizetype i = m_categoriesArray.size() - 1; i >= 0; --i) {
        pending.emplace_back(m_categoriesArray[i].get(), nullptr);
    }
    int count = 0;
    while (!pending.empty()) {
        auto [node, parent] = pending.back();
        pending.pop_back();
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_outlineView);
        // WordPress sends names as HTML text ("Branching &amp; Merging"); shown decoded, sent as they came.
        item->setText(0, StringExt::stringByDecodingCharacterReferences(node->name()));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, node->isChecked() ? Qt::Checked : Qt::Unchecked);
        m_itemNodes.insert(item, node);
        ++count;
        for (qsizetype i = node->children().size() - 1; i >= 0; --i) {
            pending.emplace_back(node->children()[i].get(), item);
        }
    }
    if (count <= kExpandAllLimit) {
        m_outlineView->expandAll();
    }
}

void KPLPublishingToWordpressCOMWindowController::outlineItemChanged(QTreeWidgetItem *item)
{
    if (Item *node = m_itemNodes.value(item)) {
        node->setIsChecked(item->checkState(0) == Qt::Checked);
    }
}

void KPLPublishingToWordpressCOMWindowController::setupOutlineViewSelectedItems(const QList<Item::Ptr> &nodes)
{
    if (!m_postCategoriesInfo) {
        return;
    }
    std::vector<Item *> pending;
    for (const Item::Ptr &node : nodes) {
        pending.push_back(node.get());
    }
    while (!pending.empty()) {
        Item *node = pending.back();
        pending.pop_back();
        if (m_postCategoriesInfo->contains(node->name())) {
            node->setIsChecked(true);
        }
        for (const Item::Ptr &child : node->children()) {
            pending.push_back(child.get());
        }
    }
}

QStringList KPLPublishingToWordpressCOMWindowController::fetchOutlineViewSelectedValues() const
{
    QStringList ids;
    std::vector<Item *> pending;
    for (qsizetype i = m_categoriesArray.size() - 1; i >= 0; --i) {
        pending.push_back(m_categoriesArray[i].get());
    }
    while (!pending.empty()) {
        Item *node = pending.back();
        pending.pop_back();
        if (node->isChecked() && !ids.contains(node->categoryId())) {
            ids << node->categoryId();
        }
        for (qsizetype i = node->children().size() - 1; i >= 0; --i) {
            pending.push_back(node->children()[i].get());
        }
    }
    return ids;
}

// ---- The published post ----------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::fetchPublishedDocumentInfo()
{
    m_postCategoriesInfo.reset();
    if (m_fetchingPost) {
        m_http->cancel(m_postRequest);
        m_fetchingPost = false;
    }
    const QString postId = m_publishedUpdateData ? m_publishedUpdateData->publishedUUID() : QString();
    if (postId.isEmpty()) {
        return;
    }
    QString error;
    const QUrl url = apiURL(QStringLiteral("/posts/") + Support::pathSegment(postId), &error);
    if (!url.isValid()) {
        Support::appAlert(QStringLiteral("Fetch Post Error:"), error);
        return;
    }
    m_fetchingPost = true;
    m_postRequest = m_http->get(url, HTTPClient::Expect::JSON, [this](const HTTPResult &result) {
        if (result.errorCode == HTTPResult::kCancelled) {
            return;
        }
        m_fetchingPost = false;
        if (!result.ok()) {
            Support::appAlert(QStringLiteral("Fetch Post Error:"), describe(result));
            return;
        }
        if (!result.json.isObject()) {
            return;
        }
        const QJsonObject post = result.json.toObject();
        const QJsonValue categories = post.value(QLatin1String("categories"));
        if (categories.isObject()) {
            m_postCategoriesInfo = categories.toObject().keys();
            if (m_isPostCategoriesReady) {
                setupOutlineViewSelectedItems(m_categoriesArray);
                updateCategoriesUI();
            }
        }
        const QJsonValue tags = post.value(QLatin1String("tags"));
        if (tags.isObject() && !tags.toObject().isEmpty()) {
            m_tbTokenTags->setText(tags.toObject().keys().join(QLatin1Char(',')));
        }
        if (post.contains(QLatin1String("date"))) {
            const QDateTime date = QDateTime::fromString(post.value(QLatin1String("date")).toString(), Qt::ISODate);
            if (date.isValid()) {
                m_dpPublishDate->setDateTime(date.toLocalTime());
            }
        }
        if (post.contains(QLatin1String("slug"))) {
            m_tbCustomURL->setText(QUrl::fromPercentEncoding(post.value(QLatin1String("slug")).toString().toUtf8()));
        }
        if (post.contains(QLatin1String("title"))) {
            m_tbTitle->setText(post.value(QLatin1String("title")).toString());
        }
        if (post.value(QLatin1String("status")).toString() != QLatin1String("publish")) {
            m_puStatus->setCurrentIndex(1);
        }
    });
}

// ---- Publish ---------------------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::okButtonAction(QObject *)
{
    if (!mayStartPublish([this](const QString &text) { sheetAlert(text); })) {
        return;
    }
    beginPublish(KPLPublishHTMLKindLatex);
    doPublishTheDocument();
}

void KPLPublishingToWordpressCOMWindowController::doPublishTheDocument()
{
    const bool update = isUpdating();
    const QList<QVariantMap> uploads = imagesToUpload([update](const QString &) { return update; });
    if (uploads.isEmpty()) {
        doPublishThePost({});
    } else {
        uploadMedia(uploads);
    }
}

void KPLPublishingToWordpressCOMWindowController::uploadMedia(const QList<QVariantMap> &uploads)
{
    QString error;
    const QUrl url = apiURL(QStringLiteral("/media/new"), &error);
    MultipartForm form;
    QStringList unreadable;
    for (const QVariantMap &record : uploads) {
        QString reason;
        if (!form.addFileWithPath(QStringLiteral("media[]"), record.value(QStringLiteral("path")).toString(), &reason)) {
            unreadable << reason;
        }
    }
    if (!url.isValid() || !unreadable.isEmpty()) {
        finishPublish();
        sheetAlert(url.isValid() ? unreadable.join(QLatin1Char('\n')) : error);
        return;
    }
    const quint64 run = m_publishRun;
    m_http->post(url, HTTPBody::multipart(form), HTTPClient::Expect::JSON, [this, run, uploads](const HTTPResult &result) {
        if (run != m_publishRun || result.errorCode == HTTPResult::kCancelled) {
            return;
        }
        if (!result.ok()) {
            finishPublish();
            sheetAlert(describe(result));
            return;
        }
        QVariantMap medias;
        const QJsonArray media = result.json.toObject().value(QLatin1String("media")).toArray();
        for (qsizetype i = 0; i < media.size() && i < uploads.size(); ++i) {
            const QString key = uploads[i].value(QStringLiteral("filenameEncoded")).toString();
            const QJsonValue address = media[i].toObject().value(QLatin1String("URL"));
            if (address.isString() && !key.isEmpty()) {
                medias.insert(key, address.toString());
                replaceLocalMedia(key, address.toString());
            }
        }
        doPublishThePost(medias);
    });
}

void KPLPublishingToWordpressCOMWindowController::doPublishThePost(const QVariantMap &)
{
    const QString postId = m_publishedUpdateData ? m_publishedUpdateData->publishedUUID() : QString();
    const bool update = !postId.isEmpty() && isUpdating();
    QString error;
    const QUrl url = apiURL(update ? QStringLiteral("/posts/") + Support::pathSegment(postId) : QStringLiteral("/posts/new"), &error);
    if (!url.isValid()) {
        finishPublish();
        Support::appAlert(loc("Error:"), error);
        return;
    }
    const HTTPBody::Fields fields{
        {QStringLiteral("title"), m_tbTitle->text()},
        {QStringLiteral("content"), m_publishHTML},
        {QStringLiteral("type"), QStringLiteral("post")},
        {QStringLiteral("date"), Support::dateStringWithZone(m_dpPublishDate->dateTime())},
        {QStringLiteral("status"), m_puStatus->currentData().toInt() == kStatusTagPublished ? QStringLiteral("publish")
                                                                                         : QStringLiteral("draft")},
        {QStringLiteral("categories"), fetchOutlineViewSelectedValues().join(QLatin1Char(','))},
        {QStringLiteral("tags"), m_tbTokenTags->text()},
        {QStringLiteral("slug"), m_tbCustomURL->text()},
    };
    const quint64 run = m_publishRun;
    m_http->post(url, HTTPBody::form(fields), HTTPClient::Expect::JSON, [this, run](const HTTPResult &result) {
        if (run != m_publishRun || result.errorCode == HTTPResult::kCancelled) {
            return;
        }
        finishPublish();
        if (!result.ok()) {
            Support::appAlert(loc("Error:"), describe(result));
            return;
        }
        const QJsonObject post = result.json.toObject();
        const QJsonValue id = post.value(QLatin1String("ID"));
        if (id.isDouble() || (id.isString() && !id.toString().isEmpty())) {
            KPLPublishUpdateData &record = recordWithPublishedMedia(m_publishedUpdateData);
            if (id.isDouble()) {
                record.setPublishedUUID(qint64(id.toVariant().toLongLong()));
            } else {
                record.setPublishedUUID(id.toString());
            }
            saveUpdateRecord(loc("Error:"));
        }
        postPublishedAndOpenBlog(kButtonClickedNotification);
    });
}

// ---- Actions ---------------------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::cancelRequests()
{
    m_http->cancelAll();
    m_loadingCategories = false;
    m_fetchingPost = false;
    if (m_isAwaked) {
        m_categoriesProgressIndicator->setVisible(false);
    }
}
