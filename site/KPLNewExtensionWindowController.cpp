#include "site/KPLNewExtensionWindowController.h"

#include "site/AppDelegateSiteExtension.h"
#include "site/KPLLibraryCatExtensionItemManager.h"
#include "site/KPLLibraryDocumentExtensionItemManager.h"
#include "site/KPLSiteSheetDialog.h"
#include "site/SiteTextNumber.h"
#include "app/KPLAlertPresenter.h"
#include "app/LibraryRegistry.h"
#include "app/SharedServices.h"
#include "app/KPLDialogButtonTag.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "librarydb/KPLDBManager.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KPLNewExtensionWindowController::KPLNewExtensionWindowController(QObject *parent) : QObject(parent) {}

KPLNewExtensionWindowController::~KPLNewExtensionWindowController()
{
    delete m_window;
}

AppDelegate *KPLNewExtensionWindowController::appDelegate() const
{
    return m_app.orRunningApplication();

}

void KPLNewExtensionWindowController::setAppDelegate(AppDelegate *app)
{
    m_app = app;
}

KPLSiteSheetDialog *KPLNewExtensionWindowController::window()
{
    if (!m_window) {
        m_window = new KPLSiteSheetDialog([this] { btnCancelAction(); });
        m_window->setObjectName(QStringLiteral("KPLNewExtensionWindowController"));
        auto *form = new QFormLayout;
        m_tbTitle = m_window->addTextRow(form, "tranTitle", "tbTitle");
        m_tbVariableName = m_window->addTextRow(form, "tranVarName", "tbVariableName");
        m_tbInputFieldHeight = m_window->addTextRow(form, "tranInputHeight", "tbInputFieldHeight");
        m_tbExampleText = m_window->addTextRow(form, "tranExampleText", "tbExampleText");

        m_window->setContent(form, &m_btnCancel, &m_btnOK, [this] { btnCancelAction(); }, [this] { btnOKAction(); });
        windowDidLoad();
    }
    return m_window;
}

void KPLNewExtensionWindowController::windowDidLoad()
{
    translateUI();
    m_isAwaked = true;
    if (m_extensionItem) {
        setupData();
    }
}

void KPLNewExtensionWindowController::translateUI()
{
    m_btnCancel->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranCancel")));
    m_btnOK->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranOK")));
    for (const char *name : {"tranTitle", "tranVarName", "tranInputHeight", "tranExampleText"}) {
        if (auto *label = m_window->findChild<QLabel *>(QLatin1String(name))) {
            label->setText(KPLLocalizedString(QStringLiteral("Publish/") + QLatin1String(name)));
        }
    }
    m_window->setWindowTitle(titleForType(m_extenstionType));
}

QString KPLNewExtensionWindowController::titleForType(KPLExtensionType type)
{
    return KPLLocalizedString(type == KPLExtensionTypeDocument ? QStringLiteral("Preferences/Extension/tranViewItemDocumnt")
                                                               : QStringLiteral("Preferences/Extension/tranViewItemSiteExt"));
}

void KPLNewExtensionWindowController::setExtenstionType(KPLExtensionType type)
{
    m_extenstionType = type;
    if (m_window) {
        m_window->setWindowTitle(titleForType(type));
    }
}

void KPLNewExtensionWindowController::setExtensionItem(const KPLLibraryExtensionItemPtr &item)
{
    m_extensionItem = item;
    if (m_isAwaked) {
        setupData();
    }
}

void KPLNewExtensionWindowController::setupData()
{
    if (!m_extensionItem) {
        return;
    }
    m_isEditExtension = true;
    m_tbTitle->setText(m_extensionItem->title());
    m_tbVariableName->setText(m_extensionItem->variableName());
    m_tbExampleText->setText(m_extensionItem->exampleText());
    m_tbInputFieldHeight->setText(QString::number(m_extensionItem->inputFieldHeight()));
}

void KPLNewExtensionWindowController::clearExtensionData()
{
    window();
    m_isEditExtension = false;
    m_tbTitle->setText(QStringLiteral(""));
    m_tbVariableName->setText(QStringLiteral(""));
    m_tbExampleText->setText(QStringLiteral(""));
    m_tbInputFieldHeight->setText(QStringLiteral("22"));
}

std::shared_ptr<KPLLibraryExtensionItemManager> KPLNewExtensionWindowController::manager()
{
    AppDelegate *delegate = appDelegate();
    const KPLCatTreeItemPtr site = cat();
    if (!delegate || !site) {
        return nullptr;
    }
    const std::shared_ptr<KPLDBManager> db = AppOwners::of(delegate).libraries->libraryModeDBManagerByURL(QUrl());
    if (m_extenstionType == KPLExtensionTypeDocument) {
        return AppDelegateSiteExtension::documentExtensionItemManagerWithDBManager(*delegate, db, site->uuid());
    }
    return AppDelegateSiteExtension::catExtensionItemManagerWithDBManager(*delegate, db, site->uuid());
}

QList<KPLLibraryExtensionItemPtr> KPLNewExtensionWindowController::extensionItems()
{
    AppDelegate *delegate = appDelegate();
    const std::shared_ptr<KPLLibraryExtensionItemManager> kindManager = manager();
    if (!delegate || !kindManager) {
        return {};
    }
    const std::optional<KPLDBCat> row = kindManager->dbManager()->itemDBCatWithUUID(kindManager->uuid());
    const QString theme = row ? row->siteSkinName() : QString();
    if (m_extenstionType == KPLExtensionTypeDocument) {
        return AppDelegateSiteExtension::documentExtensionWithThemeName(*delegate, theme, kindManager->items());
    }
    return AppDelegateSiteExtension::siteExtensionWithThemeName(*delegate, theme, kindManager->items());
}

bool KPLNewExtensionWindowController::checkVariableNameIsExsit(const QString &name)
{
    for (const KPLLibraryExtensionItemPtr &item : extensionItems()) {
        if (item->variableName() == name) {
            return true;
        }
    }
    return false;
}

void KPLNewExtensionWindowController::alertWithMessage(const QString &message)
{
    if (const AppOwners owners = AppOwners::of(appDelegate()); !owners.isEmpty()) {
        owners.services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), message);
    }

}

void KPLNewExtensionWindowController::btnOKAction(QObject *)
{
    window();
    const QString title = m_tbTitle->text();
    const QString name = m_tbVariableName->text();
    if (title.isEmpty()) {
        alertWithMessage(KPLLocalizedString(QStringLiteral("Please fill Title!")));
        m_tbTitle->setFocus();
        return;
    }
    if (name.isEmpty()) {
        alertWithMessage(KPLLocalizedString(QStringLiteral("Please Fill Template Variables Name!")));
        m_tbVariableName->setFocus();
        return;
    }
    const qint64 height = SiteTextNumber::integerValue(m_tbInputFieldHeight->text());
    const QString example = m_tbExampleText->text().isNull() ? QStringLiteral("") : m_tbExampleText->text();
    const QString usedMessage = KPLLocalizedString(QStringLiteral("This Template Variables Name is used!"));
    const std::shared_ptr<KPLLibraryExtensionItemManager> kindManager = manager();
    const QString storeError = KPLLocalizedString(QStringLiteral("The extension fields could not be stored in the library."));

    if (m_isEditExtension && m_extensionItem) {
        if (name != m_extensionItem->variableName() && checkVariableNameIsExsit(name)) {
            alertWithMessage(usedMessage);
            m_tbVariableName->setFocus();
            return;
        }
        m_extensionItem->setTitle(title);
        m_extensionItem->setVariableName(name);
        m_extensionItem->setInputFieldHeight(height);
        m_extensionItem->setExampleText(example);
        if (kindManager) {
            m_storeErrors.storeDone(kindManager->saveItems(), storeError);
        }
        emit buttonClicked(KPLDialogButtonTagConfirm, nullptr);
        return;
    }
    if (checkVariableNameIsExsit(name)) {
        alertWithMessage(usedMessage);
        m_tbVariableName->setFocus();
        return;
    }
    const KPLLibraryExtensionItemPtr item = KPLLibraryExtensionItem::initWithTitle(title, name);
    item->setInputFieldHeight(height);
    item->setExampleText(example);
    if (kindManager) {
        m_storeErrors.storeDone(kindManager->addItem(item), storeError);
    }
    emit buttonClicked(KPLDialogButtonTagConfirm, item);
}

void KPLNewExtensionWindowController::btnCancelAction(QObject *)
{
    emit buttonClicked(KPLDialogButtonTagCancel, nullptr);
}
