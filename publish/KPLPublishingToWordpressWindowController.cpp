#include "publish/KPLPublishingToWordpressWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "upload/core/MarkdownLinkTargets.h"
#include "app/AppDelegate.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDialogButtonTag.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "core/net/XMLRPCClient.h"
#include "platform/NotificationCenter.h"
#include "render/KPLMarkdownToHTMLInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

QString loc(const char *key)
{
    return KPLLocalizedString(QString::fromUtf8(key));
}

// An XML-RPC value read as an integer (servers send ids as int or as text); `fallback` otherwise.
qint64 integerOf(const QVariant &value, qint64 fallback)
{
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    return ok ? number : fallback;
}

QString nonNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Every node of the trees, parents before their children, in tree order.
void preOrder(const QList<KPLPublishWodpressCategoryItem::Ptr> &roots,
              const std::function<void(const KPLPublishWodpressCategoryItem::Ptr &)> &visit)
{
    std::vector<KPLPublishWodpressCategoryItem::Ptr> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        const KPLPublishWodpressCategoryItem::Ptr node = stack.back();
        stack.pop_back();
        if (!node) {
            continue;
        }
        visit(node);
        const auto &children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
}

bool isBlogAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

KPLPublishingToWordpressWindowController::KPLPublishingToWordpressWindowController(QObject *parent)
    : KPLBlogPublishingWindowController(kKPLPublishingToWordpressWindowControllerButtonClicked, parent),
      m_client(new XMLRPCClient(this))
{
}

KPLPublishingToWordpressWindowController::~KPLPublishingToWordpressWindowController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- The window ---------------------------------------------------------------------------------

void KPLPublishingToWordpressWindowController::windowDidLoad()
{
    KPLBlogPublishingWindowController::windowDidLoad();
    QDialog *w = window();
    w->resize(560, 620);

    makeAccountTitleAndTagsControls(w);
    QFont bold = m_lbPublishTo->font();
    bold.setBold(true);
    m_lbPublishTo->setFont(bold);
    m_tranPublishCustomURL = new QLabel(w);
    m_tbCustomURL = new QLineEdit(w);
    makeDateControls(w);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(m_dpPublishDate, 1);
    dateRow->addWidget(m_tranPublishDateToday);
    makeStatusControls(w);

    m_outlineView = new QTreeView(w);
    m_outlineView->setHeaderHidden(true);
    m_outlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outlineView->setSelectionMode(QAbstractItemView::NoSelection);
    m_categoriesModel = new QStandardItemModel(this);
    m_outlineView->setModel(m_categoriesModel);
    m_categoriesProgressIndicator = makeBusyIndicator(w, 0);

    m_checkboxIsUpdate = new QCheckBox(w);
    m_checkboxIsUpdate->setVisible(false);
    m_checkboxIsPublishMarkdown = new QCheckBox(w);
    m_checkboxIsOpenBlogURL = new QCheckBox(w);

    m_publishProgressIndicator = makeBusyIndicator(w, 120);
    m_cancelButton = new QPushButton(w);
    m_okButton = new QPushButton(w);
    m_okButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_publishProgressIndicator);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);

    m_tranPublishCat = new QLabel(w);
    auto *form = new QFormLayout;
    form->addRow(m_tranPublishTitle, m_tbTitle);
    form->addRow(m_tranPublishTags, m_tbTokenTags);
    form->addRow(m_tranPublishCustomURL, m_tbCustomURL);
    form->addRow(m_tranPublishDate, dateRow);
    form->addRow(m_tranPublishStatus, m_puStatus);

    auto *divider = new QFrame(w);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto *layout = new QVBoxLayout(w);
    layout->addWidget(m_lbPublishTo);
    layout->addWidget(m_lbPublishURL);
    layout->addWidget(divider);
    layout->addLayout(form);
    layout->addWidget(m_tranPublishCat);
    layout->addWidget(m_outlineView, 1);
    layout->addWidget(m_categoriesProgressIndicator);
    layout->addWidget(m_checkboxIsUpdate);
    layout->addWidget(m_checkboxIsPublishMarkdown);
    layout->addWidget(m_checkboxIsOpenBlogURL);
    layout->addLayout(buttons);

    connect(m_categoriesModel, &QStandardItemModel::itemChanged, this,
            [this](QStandardItem *item) { categoryItemChanged(item); });
    finishWindowDidLoad();
    if (doc()) {
        setupCategoriesData();
        setupDocumentData(true);
    }
}

void KPLPublishingToWordpressWindowController::translateUI()
{
    KPLBlogPublishingWindowController::translateUI();
    m_tranPublishCat->setText(loc("Publish/tranPublishCat"));
    m_tranPublishCustomURL->setText(loc("Publish/tranPublishCustomURL"));
    fillPublishedDraftStatusMenu(m_puStatus);
    m_checkboxIsPublishMarkdown->setText(KPLMnemonicSafe(loc("Publish/tranPublishAsMarkdown")));
}

// ---- Account and document -----------------------------------------------------------------------

void KPLPublishingToWordpressWindowController::serviceItemDidChange(const SecretStore::ReadResult &)
{
    // A password the keyring does not have is sent empty: the blog's answer then says so.
    if (m_isAwaked) {
        setupCategoriesData();
    }
}

void KPLPublishingToWordpressWindowController::setDoc(KPLDocument *document)
{
    setDocKeepingFields(document);
}

QUrl KPLPublishingToWordpressWindowController::endpoint() const
{
    return serviceItem() ? QUrl(serviceItem()->xmlrpc()) : QUrl();
}

QVariantList KPLPublishingToWordpressWindowController::credentials(const QVariant &first) const
{
    return {first, nonNull(serviceItem() ? serviceItem()->serviceKey() : QString()), nonNull(m_servicePassword)};
}

QString KPLPublishingToWordpressWindowController::errorText(const XMLRPCResult &result) const
{
    if (result.isFault) {
        return result.faultString;
    }
    return result.errorDescription;
}

void KPLPublishingToWordpressWindowController::setupDocumentData(bool reset)
{
    if (!m_isAwaked) {
        return;
    }
    if (!reset) {
        setupUpdatePublishUI();
        return;
    }
    KPLDocument *document = doc();
    QString title = QStringLiteral("untitled");
    KPLMarkdownToHTMLInfo info;
    m_publishHTML = getThePublishHTMLString(KPLPublishHTMLKindPlain, &title, &info);
    m_tbTitle->setText(title);
    m_dpPublishDate->setDateTime(document ? document->documentCreateDate() : QDateTime::currentDateTime());
    m_tbTokenTags->setText(libraryCategoriesAndTagsText());
    m_tbCustomURL->setText(StringExt::stringByReturnURLStyleStringWithMaxLength(title, 50));
    m_checkboxIsPublishMarkdown->setChecked(false);
    setupUpdatePublishUI();
}

void KPLPublishingToWordpressWindowController::setupUpdatePublishUI()
{
    if (!m_isAwaked) {
        return;
    }
    m_checkboxIsUpdate->setVisible(false);
    m_checkboxIsUpdate->setChecked(false);
    m_documentAllPublishedMedia.clear();
    m_uploadedForRetry.clear();
    m_publishedUpdateData = publishUpdateData();
    if (m_publishedUpdateData) {
        showUpdateRecord(m_checkboxIsUpdate, *m_publishedUpdateData);
        if (m_publishedUpdateData->othersValueByKey(QStringLiteral("isMarkdown")).toBool()) {
            m_checkboxIsPublishMarkdown->setChecked(true);
        }
    }
    fetchPublishedDocumentInfo();
}

// ---- Categories -----------------------------------------------------------------------------------

QList<KPLPublishingToWordpressWindowController::Category>
KPLPublishingToWordpressWindowController::categoryTree(const QVariantList &rows)
{
    QList<KPLPublishWodpressCategoryItem::FlatRow> flat;
    flat.reserve(rows.size());
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        KPLPublishWodpressCategoryItem::FlatRow item;
        const qint64 id = integerOf(row.value(QStringLiteral("categoryId")), 0);
        item.id = id > 0 ? QString::number(id) : QString();
        item.parentId = QString::number(integerOf(row.value(QStringLiteral("parentId")), 0));
        item.name = row.value(QStringLiteral("categoryName")).toString();
        if (item.name.isEmpty()) {
            item.name = row.value(QStringLiteral("description")).toString();
        }
        flat.append(item);
    }
    return KPLPublishWodpressCategoryItem::treeFromFlatList(flat);
}

void KPLPublishingToWordpressWindowController::setupCategoriesData()
{
    m_isPostCategoriesReady = false;
    m_categoriesArray.clear();
    m_categoriesCall = 0;
    if (m_isAwaked) {
        updateCategoriesUI();
        m_lbPublishTo->setText(serviceItem() ? StringExt::stringByDecodingCharacterReferences(serviceItem()->name()) : QString());
        m_lbPublishURL->setText(serviceItem() ? serviceItem()->url() : QString());
        m_categoriesProgressIndicator->setVisible(false);
    }
    if (!serviceItem()) {
        return;
    }
    static quint64 calls = 0;
    const quint64 call = ++calls;
    m_categoriesCall = call;
    if (m_isAwaked) {
        m_categoriesProgressIndicator->setVisible(true);
    }
    m_client->call(endpoint(), QStringLiteral("metaWeblog.getCategories"),
                   credentials(QString::number(serviceItem()->blogId())), [this, call](const XMLRPCResult &result) {
                       if (call != m_categoriesCall) {
                           return; // another account's, or cancelled
                       }
                       m_categoriesCall = 0;
                       if (m_categoriesProgressIndicator) {
                           m_categoriesProgressIndicator->setVisible(false);
                       }
                       if (!result.ok()) {
                           alertWithMessage(errorText(result));
                           emit categoriesFinished(false);
                           return;
                       }
                       m_categoriesArray = categoryTree(result.value.toList());
                       m_isPostCategoriesReady = true;
                       if (m_postCategoriesInfo) {
                           setupOutlineViewSelectedItems(m_categoriesArray);
                       }
                       updateCategoriesUI();
                       emit categoriesFinished(true);
                   });
}

void KPLPublishingToWordpressWindowController::updateCategoriesUI()
{
    if (!m_categoriesModel) {
        return;
    }
    const QSignalBlocker blocker(m_categoriesModel);
    m_categoriesModel->clear();
    // Built without recursion: server trees may be deep.
    std::vector<std::pair<Category, QStandardItem *>> stack;
    for (auto it = m_categoriesArray.rbegin(); it != m_categoriesArray.rend(); ++it) {
        stack.emplace_back(*it, m_categoriesModel->invisibleRootItem());
    }
    while (!stack.empty()) {
        auto [node, parent] = stack.back();
        stack.pop_back();
        // WordPress sends names as HTML text ("Branching &amp; Merging"); shown decoded, sent as they came.
        auto *item = new QStandardItem(StringExt::stringByDecodingCharacterReferences(node->name()));
        item->setCheckable(true);
        item->setCheckState(node->isChecked() ? Qt::Checked : Qt::Unchecked);
        item->setData(QVariant::fromValue(quintptr(node.get())), kNodeRole);
        parent->appendRow(item);
        const auto &children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.emplace_back(*it, item);
        }
    }
    if (m_outlineView) {
        m_outlineView->expandAll();
    }
}

void KPLPublishingToWordpressWindowController::categoryItemChanged(QStandardItem *item)
{
    const auto address = item->data(kNodeRole).value<quintptr>();
    preOrder(m_categoriesArray, [&](const Category &node) {
        if (quintptr(node.get()) == address) {
            node->setIsChecked(item->checkState() == Qt::Checked);
        }
    });
}

void KPLPublishingToWordpressWindowController::setupOutlineViewSelectedItems(const QList<Category> &nodes)
{
    if (!m_postCategoriesInfo) {
        return;
    }
    preOrder(nodes, [this](const Category &node) {
        if (m_postCategoriesInfo->contains(node->name())) {
            node->setIsChecked(true);
        }
    });
}

void KPLPublishingToWordpressWindowController::fetchOutlineViewSelectedValues(const QList<Category> &nodes,
                                                                              QStringList *names)
{
    preOrder(nodes, [names](const Category &node) {
        if (node->isChecked() && !names->contains(node->name())) {
            names->append(node->name());
        }
    });
}

// ---- The published post ---------------------------------------------------------------------------

void KPLPublishingToWordpressWindowController::fetchPublishedDocumentInfo()
{
    m_postCategoriesInfo.reset();
    m_postInfoCall = 0;
    if (!serviceItem() || !m_publishedUpdateData || m_publishedUpdateData->publishedUUID().isEmpty()) {
        return;
    }
    static quint64 calls = 0;
    const quint64 call = ++calls;
    m_postInfoCall = call;
    m_client->call(endpoint(), QStringLiteral("metaWeblog.getPost"), credentials(m_publishedUpdateData->publishedUUID()),
                   [this, call](const XMLRPCResult &result) {
                       if (call != m_postInfoCall) {
                           return;
                       }
                       m_postInfoCall = 0;
                       if (!result.ok()) {
                           alertWithMessage(errorText(result));
                           emit publishedPostFinished(false);
                           return;
                       }
                       const QVariantMap post = result.value.toMap();
                       m_postCategoriesInfo = post.value(QStringLiteral("categories")).toStringList();
                       if (m_isPostCategoriesReady) {
                           setupOutlineViewSelectedItems(m_categoriesArray);
                           updateCategoriesUI();
                       }
                       if (m_isAwaked) {
                           if (post.contains(QStringLiteral("mt_keywords"))) {
                               m_tbTokenTags->setText(post.value(QStringLiteral("mt_keywords")).toString());
                           }
                           const QVariant date = post.value(QStringLiteral("date_created_gmt"));
                           if (date.metaType().id() == QMetaType::QDateTime && date.toDateTime().isValid()) {
                               // Shown as the blog wrote it: no time zone is applied.
                               m_dpPublishDate->setDateTime(date.toDateTime());
                           }
                           if (post.contains(QStringLiteral("wp_slug"))) {
                               m_tbCustomURL->setText(
                                   QUrl::fromPercentEncoding(post.value(QStringLiteral("wp_slug")).toString().toUtf8()));
                           }
                           if (post.contains(QStringLiteral("title"))) {
                               m_tbTitle->setText(post.value(QStringLiteral("title")).toString());
                           }
                           if (post.value(QStringLiteral("post_status")).toString() == QLatin1String("draft")) {
                               m_puStatus->setCurrentIndex(1);
                           }
                       }
                       emit publishedPostFinished(true);
                   });
}

// ---- Publishing -----------------------------------------------------------------------------------

QString KPLPublishingToWordpressWindowController::mimeTypeOfImage(const QString &path)
{
    const QString type = StringExt::theMIMETypeByPathExtension(QFileInfo(path).suffix());
    return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}

QVariantMap KPLPublishingToWordpressWindowController::postStruct() const
{
    QStringList categories;
    fetchOutlineViewSelectedValues(m_categoriesArray, &categories);
    const bool asMarkdown = m_checkboxIsPublishMarkdown && m_checkboxIsPublishMarkdown->isChecked();
    const bool published = m_puStatus && m_puStatus->currentData().toInt() == kStatusTagPublished;
    QDateTime date = m_dpPublishDate ? m_dpPublishDate->dateTime() : QDateTime::currentDateTime();
    date.setTime(QTime(date.time().hour(), date.time().minute(), date.time().second()));
    return {
        {QStringLiteral("title"), nonNull(m_tbTitle ? m_tbTitle->text() : QString())},
        {QStringLiteral("description"), nonNull(asMarkdown ? markdownStringForPublish() : m_publishHTML)},
        {QStringLiteral("post_type"), QStringLiteral("post")},
        {QStringLiteral("dateCreated"), date},
        {QStringLiteral("post_status"), published ? QStringLiteral("publish") : QStringLiteral("draft")},
        {QStringLiteral("categories"), categories},
        {QStringLiteral("mt_keywords"), nonNull(m_tbTokenTags ? m_tbTokenTags->text() : QString())},
        {QStringLiteral("wp_slug"), nonNull(m_tbCustomURL ? m_tbCustomURL->text() : QString())},
    };
}

void KPLPublishingToWordpressWindowController::replaceLocalMedia(const QString &source, const QString &remote)
{
    if (!m_documentAllPublishedMedia.contains(source)) {
        m_documentAllPublishedMedia.insert(source, remote);
    }
    // In the HTML: the source as a double-quoted attribute value, in any letter case.
    const QString needle = QStringLiteral("=\"") + source + QLatin1Char('"');
    const QString replacement = QStringLiteral("=\"") + remote.toHtmlEscaped() + QLatin1Char('"');
    QString html;
    qsizetype from = 0;
    qsizetype at = 0;
    while ((at = m_publishHTML.indexOf(needle, from, Qt::CaseInsensitive)) >= 0) {
        html += QStringView(m_publishHTML).mid(from, at - from);
        html += replacement;
        from = at + needle.size();
    }
    html += QStringView(m_publishHTML).mid(from);
    m_publishHTML = html;
    // In the Markdown: image and link targets that name it, nothing else.
    if (!markdownStringForPublish().isEmpty()) {
        setMarkdownStringForPublish(MarkdownLinkTargets::replaceTarget(markdownStringForPublish(), source, remote));
    }
}

void KPLPublishingToWordpressWindowController::okButtonAction(QObject *)
{
    doPublishTheDocumentMedia();
}

void KPLPublishingToWordpressWindowController::doPublishTheDocumentMedia()
{
    if (m_publishing) {
        return;
    }
    KPLDocument *document = doc();
    if (!document || !serviceItem()) {
        alertWithMessage(loc("There is no document or account to publish."));
        emit publishFinished(0);
        return;
    }
    KPLMarkdownToHTMLInfo info;
    m_publishHTML = getThePublishHTMLString(KPLPublishHTMLKindPlain, nullptr, &info);
    disableCancelAndOKButton();
    m_publishing = true;
    const quint64 session = ++m_session;
    m_uploadErrors.clear();
    m_pendingUploads = 0;

    if (!document->isLibraryDocument() && !document->isExternalInnerDocument()) {
        doPublishTheDocument();
        return;
    }
    const bool reuseRecorded = m_checkboxIsUpdate && m_checkboxIsUpdate->isChecked();
    QList<QVariantMap> uploads;
    QStringList queued;
    for (const QVariantMap &media : allMediasWithHtml(m_publishHTML, false)) {
        const QString source = media.value(QStringLiteral("filenameEncoded")).toString();
        if (m_documentAllPublishedMedia.contains(source) && (reuseRecorded || m_uploadedForRetry.contains(source))) {
            replaceLocalMedia(source, m_documentAllPublishedMedia.value(source).toString());
        } else if (!queued.contains(source)) {
            queued << source; // one upload for a file the text shows twice
            uploads << media;
        }
    }
    if (uploads.isEmpty()) {
        doPublishTheDocument();
        return;
    }
    m_pendingUploads = int(uploads.size());
    for (const QVariantMap &media : uploads) {
        const Upload upload{media.value(QStringLiteral("filenameEncoded")).toString(),
                            media.value(QStringLiteral("filename")).toString()};
        const QString path = media.value(QStringLiteral("path")).toString();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            XMLRPCResult unreadable;
            unreadable.errorCode = -1;
            unreadable.errorDescription = file.errorString();
            uploadFinished(session, upload, unreadable);
            continue;
        }
        const QVariantMap object{
            {QStringLiteral("name"), QFileInfo(path).fileName()},
            {QStringLiteral("type"), mimeTypeOfImage(path)},
            {QStringLiteral("bits"), file.readAll()},
            {QStringLiteral("overwrite"), true},
        };
        m_client->call(endpoint(), QStringLiteral("metaWeblog.newMediaObject"),
                       credentials(QString::number(serviceItem()->blogId())) << QVariant(object),
                       [this, session, upload](const XMLRPCResult &result) { uploadFinished(session, upload, result); });
    }
}

void KPLPublishingToWordpressWindowController::uploadFinished(quint64 session, const Upload &upload,
                                                              const XMLRPCResult &result)
{
    if (session != m_session || !m_publishing) {
        return; // cancelled: answers that come late are dropped
    }
    --m_pendingUploads;
    const QString url = result.ok() ? result.value.toMap().value(QStringLiteral("url")).toString() : QString();
    if (!url.isEmpty()) {
        replaceLocalMedia(upload.source, url);
        m_uploadedForRetry << upload.source;
    } else {
        const QString reason = !result.ok() ? errorText(result) : loc("The blog gave no address for the image.");
        m_uploadErrors << KPLFormatString(loc("Upload image %@ error: %@ \n"), {upload.filename, reason});
    }
    if (m_pendingUploads == 0) {
        uploadsEnded();
    }
}

void KPLPublishingToWordpressWindowController::uploadsEnded()
{
    if (!m_uploadErrors.isEmpty()) {
        // Nothing is posted with local addresses in it; what did upload stays known for the retry.
        failPublish(m_uploadErrors.join(QString()));
        return;
    }
    doPublishTheDocument();
}

void KPLPublishingToWordpressWindowController::doPublishTheDocument()
{
    const QVariantMap post = postStruct();
    const bool published = post.value(QStringLiteral("post_status")).toString() == QLatin1String("publish");
    const bool asMarkdown = m_checkboxIsPublishMarkdown && m_checkboxIsPublishMarkdown->isChecked();
    const bool isEdit = m_publishedUpdateData && !m_publishedUpdateData->publishedUUID().isEmpty() && m_checkboxIsUpdate
                        && m_checkboxIsUpdate->isChecked();
    const quint64 session = m_session;
    auto completion = [this, session, isEdit, asMarkdown](const XMLRPCResult &result) {
        if (session != m_session || !m_publishing) {
            return;
        }
        postFinished(result, !isEdit, asMarkdown);
    };
    if (isEdit) {
        m_client->call(endpoint(), QStringLiteral("metaWeblog.editPost"),
                       credentials(m_publishedUpdateData->publishedUUID()) << QVariant(post) << published, completion);
    } else {
        m_client->call(endpoint(), QStringLiteral("metaWeblog.newPost"),
                       credentials(QString::number(serviceItem()->blogId())) << QVariant(post) << published, completion);
    }
}

void KPLPublishingToWordpressWindowController::postFinished(const XMLRPCResult &result, bool isNew, bool asMarkdown)
{
    if (!result.ok()) {
        failPublish(errorText(result));
        return;
    }
    const QVariant &value = result.value;
    const bool isNumber = value.metaType().id() == QMetaType::LongLong || value.metaType().id() == QMetaType::Int;
    const QString postId = isNumber ? QString::number(value.toLongLong()) : value.toString().trimmed();
    const bool isText = value.metaType().id() == QMetaType::QString;
    // A new post needs its id; an edit counts when anything but an empty answer came back.
    const bool empty = isNew ? !(isNumber || (isText && !postId.isEmpty()))
                             : (!value.isValid() || (isText && postId.isEmpty()));
    if (empty) {
        failPublish(loc("The blog answered without a post."));
        return;
    }
    m_publishing = false;
    enableCancelAndOKButton();
    recordPublish(isNew, postId, isNumber ? QVariant(value.toLongLong()) : QVariant(), asMarkdown);
    emit publishFinished(KPLDialogButtonTagConfirm);
    NotificationCenter::defaultCenter().post(kKPLPublishingToWordpressWindowControllerButtonClicked, this,
                                             {{QStringLiteral("tag"), int(KPLDialogButtonTagConfirm)}});
    const QUrl blog(serviceItem() ? serviceItem()->url() : QString());
    if (prfs()->isOpenBlogWhenPublished() && isBlogAddress(blog)) {
        KPLPublishSheetSupport::openURL(blog.toString());
    }
}

void KPLPublishingToWordpressWindowController::recordPublish(bool isNew, const QString &postId,
                                                             const QVariant &numericId, bool asMarkdown)
{
    std::shared_ptr<KPLPublishUpdateData> record = m_publishedUpdateData;
    if (isNew) {
        if (!record) {
            record = std::make_shared<KPLPublishUpdateData>();
        }
        record->setMedias(m_documentAllPublishedMedia);
        if (numericId.isValid()) {
            record->setPublishedUUID(numericId.toLongLong());
        } else {
            record->setPublishedUUID(postId);
        }
        if (asMarkdown) {
            record->setOthers({{QStringLiteral("isMarkdown"), true}});
        }
    } else {
        if (!record) {
            return;
        }
        record->setMedias(m_documentAllPublishedMedia);
        QVariantMap others = record->others();
        if (asMarkdown) {
            others.insert(QStringLiteral("isMarkdown"), true);
        } else {
            others.remove(QStringLiteral("isMarkdown"));
        }
        record->setOthers(others);
    }
    m_publishedUpdateData = record;
    m_uploadedForRetry.clear();
    // A document without a place for records (no file) publishes as new every time; a record that
    // has a place but can't be written is reported, as the next publish would make a second post.
    if (publishedMetaDataPath().isEmpty()) {
        return;
    }
    QString error;
    if (!savePublishUpdateData(record, &error)) {
        alertWithMessage(KPLFormatString(loc("The post was published, but its record was not saved: %@"), {error}));
    }
}

void KPLPublishingToWordpressWindowController::failPublish(const QString &text)
{
    m_publishing = false;
    m_pendingUploads = 0;
    enableCancelAndOKButton();
    alertWithMessage(text);
    emit publishFinished(0);
}

void KPLPublishingToWordpressWindowController::cancelRequests()
{
    ++m_session;
    m_categoriesCall = 0;
    m_postInfoCall = 0;
    m_client->cancelAll();
    m_pendingUploads = 0;
    if (m_isAwaked) {
        m_categoriesProgressIndicator->setVisible(false);
    }
}

void KPLPublishingToWordpressWindowController::publishCancelled()
{
    emit publishFinished(KPLDialogButtonTagCancel);
}

// ---- Controls ---------------------------------------------------------------------------------------

void KPLPublishingToWordpressWindowController::alertWithMessage(const QString &text)
{
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = loc("Error:");
    alert.informativeText = text;
    alert.buttons = {loc("Ok")};
    if (AppDelegate *app = appDelegate()) {
        app->alertPresenter()->runModal(alert);
    } else {
        KPLAlertPresenter().runModal(alert);
    }
}
