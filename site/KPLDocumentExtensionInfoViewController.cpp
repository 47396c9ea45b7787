#include "site/KPLDocumentExtensionInfoViewController.h"

#include "site/AppDelegateSiteExtension.h"
#include "site/KPLExtensionControlsBuilder.h"
#include "site/KPLExtensionValueInput.h"
#include "site/KPLLibraryDocumentExtensionItemManager.h"
#include "app/LibraryRegistry.h"
#include "app/KPLDynamicControllListView.h"
#include "core/LocalizedStrings.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/NotificationCenter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

KPLDocumentExtensionInfoViewController::KPLDocumentExtensionInfoViewController(QObject *parent) : QObject(parent) {}

KPLDocumentExtensionInfoViewController::~KPLDocumentExtensionInfoViewController()
{
    if (m_view && !m_view->parentWidget()) {
        delete m_view;
    }
}

AppDelegate *KPLDocumentExtensionInfoViewController::appDelegate() const
{
    return m_app.orRunningApplication();

}

void KPLDocumentExtensionInfoViewController::setAppDelegate(AppDelegate *app)
{
    m_app = app;
}

QWidget *KPLDocumentExtensionInfoViewController::view()
{
    if (!m_view) {
        auto *view = new QWidget;
        view->setObjectName(QStringLiteral("KPLDocumentExtensionInfoViewController"));
        auto *layout = new QVBoxLayout(view);
        m_lbGroupTitle = new QLabel(view);
        m_lbGroupTitle->setObjectName(QStringLiteral("lbGroupTitle"));
        QFont bold = m_lbGroupTitle->font();
        bold.setBold(true);
        m_lbGroupTitle->setFont(bold);
        m_lableExtensionFor = new QLabel(view);
        m_lableExtensionFor->setObjectName(QStringLiteral("lableExtensionFor"));
        m_svExtension = new QScrollArea(view);
        m_svExtension->setObjectName(QStringLiteral("svExtension"));
        m_svExtension->setWidgetResizable(false);
        m_svExtension->setFrameShape(QFrame::NoFrame);
        m_extensionControllView = new KPLDynamicControllListView(QRect(0, 0, 250, 228));
        m_extensionControllView->setObjectName(QStringLiteral("extensionControllView"));
        m_svExtension->setWidget(m_extensionControllView);
        layout->addWidget(m_lbGroupTitle);
        layout->addWidget(m_lableExtensionFor);
        layout->addWidget(m_svExtension, 1);
        m_view = view;
        viewDidLoad();
    }
    return m_view;
}

void KPLDocumentExtensionInfoViewController::viewDidLoad()
{
    m_isAwake = true;
    if (!m_libURL.isEmpty() && m_docUUID != 0) {
        setupUIData();
    }
}

void KPLDocumentExtensionInfoViewController::setupDataWithLibURL(const QUrl &libURL, qint64 docUUID)
{
    m_libURL = libURL;
    m_docUUID = docUUID;
    const AppOwners owners = AppOwners::of(appDelegate());
    m_dbManager = owners.isEmpty() ? nullptr : owners.libraries->libraryModeDBManagerByURL(libURL);

    if (m_lableExtensionFor) {
        m_lableExtensionFor->setText(QString());
    }
    m_topCat.reset();
    if (m_dbManager) {
        for (qint64 catId : m_dbManager->articleCatsIIDSByArticleUUID(docUUID)) {
            const KPLCatTreeItemPtr top = m_dbManager->topCatByCatUUID(catId);
            if (top && top->catType() == KPLCatTypeSite) {
                m_topCat = top;
                break;
            }
        }
    }
    if (m_isAwake) {
        setupUIData();
    }
}

int KPLDocumentExtensionInfoViewController::viewContentHeight() const
{
    return (m_extensionControllView ? m_extensionControllView->height() : 0) + 88;
}

QList<KPLLibraryExtensionItemPtr> KPLDocumentExtensionInfoViewController::documentExtensionContentArray() const
{
    AppDelegate *delegate = appDelegate();
    if (!delegate || !m_topCat || !m_dbManager) {
        return {};
    }
    const auto manager = AppDelegateSiteExtension::documentExtensionItemManagerWithDBManager(*delegate, m_dbManager, m_topCat->uuid());
    if (!manager) {
        return {};
    }
    const std::optional<KPLDBCat> row = m_dbManager->itemDBCatWithUUID(m_topCat->uuid());
    return AppDelegateSiteExtension::documentExtensionWithThemeName(*delegate, row ? row->siteSkinName() : QString(),
                                                                    manager->items());
}

void KPLDocumentExtensionInfoViewController::removeControls()
{
    KPLExtensionControlsBuilder::clear(m_extensionControllView);
    m_extensionControllDic.clear();
    m_extensionControllInputs.clear();
}

void KPLDocumentExtensionInfoViewController::setupUIData()
{
    view();
    if (m_topCat) {
        setupExtensionControlls();
    } else {
        removeControls();
    }
    NotificationCenter::defaultCenter().post(kKPLLibraryInfoPanelHeightDidChangedNotification, this);
    m_lbGroupTitle->setText(KPLLocalizedString(QStringLiteral("Website Extension")));
}

void KPLDocumentExtensionInfoViewController::setupExtensionControlls()
{
    view();
    m_lableExtensionFor->setText(
        KPLLocalizedString(QStringLiteral("Extension for %@")).replace(QStringLiteral("%@"), m_topCat ? m_topCat->name() : QString()));
    removeControls();
    KPLExtensionControlsBuilder::Geometry geometry;
    geometry.labelX = 5;
    geometry.labelWidth = 240;
    geometry.labelAlignment = Qt::AlignLeft;
    geometry.inputX = 5;
    geometry.inputWidth = 240;
    geometry.labelAdvance = 22;
    m_extensionControllDic = KPLExtensionControlsBuilder::build(m_extensionControllView, documentExtensionContentArray(), geometry,
                                                                this, [this] { saveExtensionControllValues(); },
                                                                &m_extensionControllInputs);
    m_svExtension->setWidget(m_extensionControllView);
    setupExtensionControllValues();
}

void KPLDocumentExtensionInfoViewController::setupExtensionControllValues()
{
    if (!m_dbManager) {
        return;
    }
    const std::optional<KPLDBArticle> article = m_dbManager->itemDBArticleWithUUID(m_docUUID);
    if (!article || article->postExtValue().isEmpty()) {
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(article->postExtValue().toUtf8());
    if (!doc.isObject()) {
        return;
    }
    const QJsonObject values = doc.object();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (KPLExtensionValueInput *input = m_extensionControllDic.value(it.key())) {
            input->setTextQuietly(it.value().isString() ? it.value().toString() : it.value().toVariant().toString());
        }
    }
}

void KPLDocumentExtensionInfoViewController::saveExtensionControllValues()
{
    if (!m_dbManager) {
        return;
    }
    std::optional<KPLDBArticle> article = m_dbManager->itemDBArticleWithUUID(m_docUUID);
    if (!article) {
        return;
    }
    QJsonObject values;
    if (!article->postExtValue().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(article->postExtValue().toUtf8());
        if (doc.isObject()) {
            values = doc.object();
        }
    }
    for (auto it = m_extensionControllDic.cbegin(); it != m_extensionControllDic.cend(); ++it) {
        values.insert(it.key(), it.value()->toPlainText());
    }
    article->setPostExtValue(QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
    m_storeErrors.storeDone(m_dbManager->saveItemDBArticle(*article),
                            KPLLocalizedString(QStringLiteral("The document's extension values could not be stored in the library.")));
}
