#include "site/KPLAdvancedPreferencesViewController.h"
#include "platform/ResourceFolder.h"

#include "app/KPLAlertPresenter.h"
#include "app/SharedServices.h"
#include "site/AppDelegateSiteExtension.h"
#include "site/KPLExtensionControlsBuilder.h"
#include "site/KPLExtensionTableModel.h"
#include "site/KPLExtensionValueInput.h"
#include "site/KPLLibraryCatExtensionItemManager.h"
#include "site/KPLLibraryDocumentExtensionItemManager.h"
#include "site/KPLNewExtensionWindowController.h"
#include "site/KPLNewSiteMenuWindowController.h"
#include "site/KPLPublishScriptFile.h"
#include "site/KPLSiteMenuData.h"
#include "site/KPLSiteMenuTableModel.h"
#include "site/KPLSiteMenuTableView.h"
#include "site/KPLSitePopUpButton.h"
#include "site/KPLSiteSheetDialog.h"
#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/AtomicFileReplacement.h"
#include "app/FilePanelInterface.h"
#include "app/KPLDialogButtonTag.h"
#include "app/KPLDynamicControllListView.h"
#include "core/LocalizedStrings.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFileReader.h"
#include "platform/TextEncoding.h"
#include "platform/UrlOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString paneText(const QString &key)
{
    return KPLLocalizedString(QStringLiteral("Preferences/Extension/") + key);
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &titleKey)
{
    auto *button = new QPushButton(paneText(titleKey), parent);
    button->setObjectName(name);
    return button;
}

} // namespace

KPLAdvancedPreferencesViewController::KPLAdvancedPreferencesViewController(QObject *parent)
    : KPLBasePreferencesViewController(parent)
{
    m_shellScriptSaveTimer = new QTimer(this);
    m_shellScriptSaveTimer->setSingleShot(true);
    m_shellScriptSaveTimer->setInterval(700);
    connect(m_shellScriptSaveTimer, &QTimer::timeout, this, [this] { saveTheShellScriptDataFire(); });
    NotificationCenter::defaultCenter().addObserver(this, kKPLLibraryCatExtensionItemManagerItemsDidChanged,
                                                    [this](const Notification &n) { siteExtensionItemManagerDidChanged(n); });
}

KPLAdvancedPreferencesViewController::~KPLAdvancedPreferencesViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // A script change still waiting for its save is written now.
    if (isScriptSavePending()) {
        saveTheShellScriptDataFire();
    }
    delete m_extensionWC;
    delete m_siteMenuWC;
}

QIcon KPLAdvancedPreferencesViewController::toolbarItemImage() const
{
    // The desktop's own image where its icon theme has one, else the program's toolbar image.
    return QIcon::fromTheme(QStringLiteral("configure-toolbars"),
                            QIcon(ResourceFolder::filePath(QStringLiteral("images/preferences-extension.svg"))));
}

QString KPLAdvancedPreferencesViewController::toolbarItemLabel() const
{
    return KPLLocalizedString(QStringLiteral("Extension"));
}

// ---------------------------------------------------------------------------------------------
// View

QWidget *KPLAdvancedPreferencesViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("KPLAdvancedPreferencesViewController"));
    auto *layout = new QVBoxLayout(view);

    auto *siteRow = new QHBoxLayout;
    auto *siteLabel = new QLabel(view);
    siteLabel->setObjectName(QStringLiteral("tranSettingSite"));
    m_puSite = new KPLSitePopUpButton(view);
    m_puSite->setObjectName(QStringLiteral("puSite"));
    m_puSite->setMinimumWidth(220);
    connect(m_puSite, &QComboBox::highlighted, this, [this](int index) { menuWillHighlightItem(index); });
    connect(m_puSite, &KPLSitePopUpButton::menuDidClose, this, [this] { menuDidClose(); });
    siteRow->addWidget(siteLabel);
    siteRow->addWidget(m_puSite, 1);
    layout->addLayout(siteRow);

    auto *tabs = new QTabWidget(view);
    tabs->setObjectName(QStringLiteral("tabView"));
    layout->addWidget(tabs, 1);
    auto connectAction = [this](QPushButton *button, const char *action) {
        const QByteArray method(action);
        connect(button, &QPushButton::clicked, this,
                [this, button, method] { QMetaObject::invokeMethod(this, method.constData(), Q_ARG(QObject *, button)); });
    };

    // Menu tab.
    auto *menuTab = new QWidget(tabs);
    menuTab->setObjectName(QStringLiteral("tranViewItemMenu"));
    auto *menuLayout = new QVBoxLayout(menuTab);
    m_tableViewSiteMenu = new KPLSiteMenuTableView(menuTab);
    m_tableViewSiteMenu->setObjectName(QStringLiteral("tableViewSiteMenu"));
    m_siteMenuArrayController = new KPLSiteMenuTableModel(this);
    m_tableViewSiteMenu->setModel(m_siteMenuArrayController);
    m_tableViewSiteMenu->onDrop = [this](const QList<int> &rows, int proposedRow) { moveSiteMenuRows(rows, proposedRow); };
    menuLayout->addWidget(m_tableViewSiteMenu, 1);
    auto *menuButtons = new QHBoxLayout;
    const struct {
        const char *name;
        const char *key;
        const char *action;
    } menuActions[] = {{"tranBtnAdd1", "tranBtnAdd1", "addNewSiteMenuAction"},
                       {"tranBtnEdit1", "tranBtnEdit1", "editNewSiteMenuAction"},
                       {"tranBtnRemove1", "tranBtnRemove1", "deleteNewSiteMenuAction"}};
    for (const auto &a : menuActions) {
        QPushButton *b = makeButton(menuTab, QLatin1String(a.name), QLatin1String(a.key));
        connectAction(b, a.action);
        m_siteButtons.append(b);
        menuButtons->addWidget(b);
    }
    menuButtons->addStretch(1);
    menuLayout->addLayout(menuButtons);

    // Field tabs.
    auto fieldTab = [&](const char *tabName, const char *tableName, KPLExtensionTableModel **model, QTableView **table,
                        const QString &suffix, const QString &transferSuffix, const char *add, const char *edit, const char *remove, const char *import,
                        const char *exportAction) {
        auto *tab = new QWidget(tabs);
        tab->setObjectName(QLatin1String(tabName));
        auto *l = new QVBoxLayout(tab);
        *table = new QTableView(tab);
        (*table)->setObjectName(QLatin1String(tableName));
        (*table)->setSelectionBehavior(QAbstractItemView::SelectRows);
        (*table)->setSelectionMode(QAbstractItemView::ExtendedSelection);
        (*table)->verticalHeader()->hide();
        (*table)->horizontalHeader()->setStretchLastSection(true);
        *model = new KPLExtensionTableModel(this);
        (*table)->setModel(*model);
        (*table)->setColumnWidth(0, 24);
        l->addWidget(*table, 1);
        auto *buttons = new QHBoxLayout;
        const struct {
            const char *prefix;
            const char *action;
        } actions[] = {{"tranBtnAdd", add}, {"tranBtnEdit", edit}, {"tranBtnRemove", remove}, {"tranBtnImport", import},
                       {"tranBtnExport", exportAction}};
        for (const auto &a : actions) {
            if (!a.action) {
                continue;
            }
            const bool transfer = a.action == import || a.action == exportAction;
            QPushButton *b = makeButton(tab, QLatin1String(a.prefix) + (transfer ? transferSuffix : suffix),
                                        QLatin1String(a.prefix) + QStringLiteral("1"));
            connectAction(b, a.action);
            m_siteButtons.append(b);
            buttons->addWidget(b);
        }
        buttons->addStretch(1);
        l->addLayout(buttons);
        return tab;
    };
    QWidget *siteFields = fieldTab("tranViewItemSiteExt", "tableViewSiteExtension", &m_siteExtensionArrayController,
                                   &m_tableViewSiteExtension, QStringLiteral("2"), QStringLiteral("1"), "addNewSiteExtensionAction",
                                   "editNewSiteExtensionAction", "deleteSiteExtensionAction", "importSiteExtensionAction",
                                   "exportSiteExtensionAction");
    QWidget *documentFields = fieldTab("tranViewItemDocumnt", "tableViewDocumentExtension", &m_documentExtensionArrayController,
                                       &m_tableViewDocumentExtension, QStringLiteral("3"), QStringLiteral("2"), "addNewDocumentExtensionAction",
                                       "editNewDocumentExtensionAction", "deleteDocumentExtensionAction",
                                       "importDocumentExtensionAction", "exportDocumentExtensionAction");

    // Values tab.
    auto *valuesTab = new QWidget(tabs);
    valuesTab->setObjectName(QStringLiteral("tranViewItemSiteExtSet"));
    auto *valuesLayout = new QVBoxLayout(valuesTab);
    m_svSiteSetting = new QScrollArea(valuesTab);
    m_svSiteSetting->setObjectName(QStringLiteral("svSiteSetting"));
    m_svSiteSetting->setWidgetResizable(false);
    m_extensionControllView = new KPLDynamicControllListView(QRect(0, 0, 514, 337));
    m_extensionControllView->setObjectName(QStringLiteral("extensionControllView"));
    m_svSiteSetting->setWidget(m_extensionControllView);
    valuesLayout->addWidget(m_svSiteSetting, 1);

    // Script tab.
    auto *scriptTab = new QWidget(tabs);
    scriptTab->setObjectName(QStringLiteral("tranViewItemScript"));
    auto *scriptLayout = new QVBoxLayout(scriptTab);
    auto *beforeNote = new QLabel(scriptTab);
    beforeNote->setObjectName(QStringLiteral("tranBeforYouPublishNote"));
    beforeNote->setWordWrap(true);
    scriptLayout->addWidget(beforeNote);
    auto *optionsRow = new QHBoxLayout;
    m_puRunShellScriptBefareAction = new QComboBox(scriptTab);
    m_puRunShellScriptBefareAction->setObjectName(QStringLiteral("puRunShellScriptBefareAction"));
    for (int tag = 1; tag <= 3; ++tag) {
        m_puRunShellScriptBefareAction->addItem(QString(), tag);
    }
    connect(m_puRunShellScriptBefareAction, &QComboBox::activated, this, [this] { doSaveTheShellScriptData(); });
    m_checkboxShowRunShellScriptLog = new QCheckBox(scriptTab);
    m_checkboxShowRunShellScriptLog->setObjectName(QStringLiteral("checkboxShowRunShellScriptLog"));
    connect(m_checkboxShowRunShellScriptLog, &QCheckBox::toggled, this, [this] {
        if (!m_isLoadingScript) {
            doSaveTheShellScriptData();
        }
    });
    optionsRow->addWidget(m_puRunShellScriptBefareAction);
    optionsRow->addWidget(m_checkboxShowRunShellScriptLog);
    optionsRow->addStretch(1);
    scriptLayout->addLayout(optionsRow);
    m_textViewShellScript = new QPlainTextEdit(scriptTab);
    m_textViewShellScript->setObjectName(QStringLiteral("textViewShellScript"));
    QFont scriptFont = m_textViewShellScript->font();
    scriptFont.setPixelSize(12);
    m_textViewShellScript->setFont(scriptFont);
    scriptLayout->addWidget(m_textViewShellScript, 1);
    auto *useNote = new QLabel(scriptTab);
    useNote->setObjectName(QStringLiteral("tranUseVarNote"));
    useNote->setWordWrap(true);
    scriptLayout->addWidget(useNote);
    auto *scriptButtons = new QHBoxLayout;
    QPushButton *sample = makeButton(scriptTab, QStringLiteral("tranBtnLoadSample"), QStringLiteral("tranBtnLoadSample"));
    connectAction(sample, "shellScriptLoadSample");
    QPushButton *howTo = makeButton(scriptTab, QStringLiteral("tranBtnHowToUse"), QStringLiteral("tranBtnHowToUse"));
    connectAction(howTo, "shellScriptHowToUse");
    scriptButtons->addWidget(sample);
    scriptButtons->addWidget(howTo);
    scriptButtons->addStretch(1);
    scriptLayout->addLayout(scriptButtons);

    tabs->addTab(menuTab, QString());
    tabs->addTab(siteFields, QString());
    tabs->addTab(documentFields, QString());
    tabs->addTab(valuesTab, QString());
    tabs->addTab(scriptTab, QString());
    return view;
}

void KPLAdvancedPreferencesViewController::translateUI()
{
    QWidget *v = view();
    if (auto *label = v->findChild<QLabel *>(QStringLiteral("tranSettingSite"))) {
        label->setText(paneText(QStringLiteral("tranSettingSite")));
    }
    if (auto *tabs = v->findChild<QTabWidget *>(QStringLiteral("tabView"))) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setTabText(i, paneText(tabs->widget(i)->objectName()));
        }
    }
    for (const char *name : {"tranBeforYouPublishNote", "tranUseVarNote"}) {
        if (auto *label = v->findChild<QLabel *>(QLatin1String(name))) {
            label->setText(paneText(QLatin1String(name)));
        }
    }
    for (int i = 0; i < m_puRunShellScriptBefareAction->count(); ++i) {
        m_puRunShellScriptBefareAction->setItemText(
            i, KPLLocalizedString(QStringLiteral("Preferences/Extension/ExeItem-%1").arg(m_puRunShellScriptBefareAction->itemData(i).toInt())));
    }
    m_checkboxShowRunShellScriptLog->setText(paneText(QStringLiteral("tranShowLog")));
}

void KPLAdvancedPreferencesViewController::viewDidLoad()
{
    translateUI();
    m_isAwaked = true;
    connect(m_textViewShellScript, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_isLoadingScript) {
            doSaveTheShellScriptData();
        }
    });
    if (const AppOwners owners = AppOwners::of(appDelegate()); !owners.isEmpty()) {
        QPointer<KPLAdvancedPreferencesViewController> self(this);
        owners.libraries->fetchLibraryTreeDataWithCompletion([self] {
            if (self) {
                self->setupData();
            }
        });
    }
}

void KPLAdvancedPreferencesViewController::viewWillAppear()
{
    if (m_isAwaked) {
        setupData();
    }
}

void KPLAdvancedPreferencesViewController::setCurrentCat(const KPLCatTreeItemPtr &item)
{
    m_currentCat = item;
    if (m_isAwaked) {
        setupData();
    }
}

// ---------------------------------------------------------------------------------------------
// Filling

std::shared_ptr<KPLDBManager> KPLAdvancedPreferencesViewController::mainDBManager() const
{
    const AppOwners owners = AppOwners::of(appDelegate());
    return owners.isEmpty() ? nullptr : owners.libraries->libraryModeDBManagerByURL(QUrl());
}

std::optional<KPLDBCat> KPLAdvancedPreferencesViewController::currentRow(bool *readOk) const
{
    const KPLCatTreeItemPtr cat = currentCat();
    const std::shared_ptr<KPLDBManager> db = mainDBManager();
    if (!cat || !db) {
        return std::nullopt;
    }
    return db->itemDBCatWithUUID(cat->uuid(), readOk);
}

void KPLAdvancedPreferencesViewController::reportStore(bool ok, const QString &reason)
{
    m_storeErrors.storeDone(ok, reason);
}

bool KPLAdvancedPreferencesViewController::storeRow(const KPLDBCat &row)
{
    const std::shared_ptr<KPLDBManager> db = mainDBManager();
    const bool ok = db && db->saveItemDBCat(row);
    reportStore(ok, KPLLocalizedString(QStringLiteral("The site settings could not be stored in the library.")));
    return ok;
}

void KPLAdvancedPreferencesViewController::setupData()
{
    view();
    const AppOwners owners = AppOwners::of(appDelegate());
    const KPLCatTreeItemPtr wanted = currentCat();
    m_puSite->clear();
    int selected = 0;
    if (!owners.isEmpty() && !owners.libraries->libraryCatsTreeContent().isEmpty()) {
        const KPLCatTreeItemPtr root = owners.libraries->libraryCatsTreeContent().first();
        for (const KPLCatTreeItemPtr &child : root->sortedChildren()) {
            if (child->catType() != KPLCatTypeSite) {
                continue;
            }
            if (wanted && child->uuid() == wanted->uuid()) {
                selected = m_puSite->count();
            }
            m_puSite->addItem(child->name(), QVariant::fromValue(child));
        }
    }
    if (m_puSite->count() > 0) {
        m_puSite->setCurrentIndex(selected);
        m_currentCat = m_puSite->itemData(selected).value<KPLCatTreeItemPtr>();
    }
    if (currentCat()) {
        updateListUI();
        setupSiteMenuContent();
        setupExtensionControlls();
        m_tableViewSiteExtension->clearSelection();
        m_tableViewDocumentExtension->clearSelection();
    }
    // Without a site nothing here has a place to be stored: the buttons wait for one.
    for (QPushButton *button : std::as_const(m_siteButtons)) {
        button->setEnabled(currentCat() != nullptr);
    }
    shellScriptLoadData();
}

void KPLAdvancedPreferencesViewController::menuWillHighlightItem(int index)
{
    const KPLCatTreeItemPtr item = m_puSite->itemData(index).value<KPLCatTreeItemPtr>();
    if (item) {
        m_currentCat = item;
    }
}

void KPLAdvancedPreferencesViewController::menuDidClose()
{
    if (!currentCat()) {
        return;
    }
    const int index = m_puSite->findData(QVariant::fromValue(currentCat()));
    if (index >= 0) {
        m_puSite->setCurrentIndex(index);
    }
    updateListUI();
    setupExtensionControlls();
    setupSiteMenuContent();
}

std::shared_ptr<KPLLibraryExtensionItemManager> KPLAdvancedPreferencesViewController::managerForType(KPLExtensionType type) const
{
    AppDelegate *delegate = appDelegate();
    const KPLCatTreeItemPtr cat = currentCat();
    if (!delegate || !cat) {
        return nullptr;
    }
    if (type == KPLExtensionTypeDocument) {
        return AppDelegateSiteExtension::documentExtensionItemManagerWithDBManager(*delegate, mainDBManager(), cat->uuid());
    }
    return AppDelegateSiteExtension::catExtensionItemManagerWithDBManager(*delegate, mainDBManager(), cat->uuid());
}

QList<KPLLibraryExtensionItemPtr> KPLAdvancedPreferencesViewController::mergedListForType(KPLExtensionType type) const
{
    AppDelegate *delegate = appDelegate();
    const std::shared_ptr<KPLLibraryExtensionItemManager> manager = managerForType(type);
    if (!delegate || !manager) {
        return {};
    }
    const std::optional<KPLDBCat> row = currentRow();
    const QString theme = row ? row->siteSkinName() : QString();
    if (type == KPLExtensionTypeDocument) {
        return AppDelegateSiteExtension::documentExtensionWithThemeName(*delegate, theme, manager->items());
    }
    return AppDelegateSiteExtension::siteExtensionWithThemeName(*delegate, theme, manager->items());
}

void KPLAdvancedPreferencesViewController::reloadSiteExtensionData()
{
    m_siteExtensionContentArray = mergedListForType(KPLExtensionTypeSite);
    if (m_siteExtensionArrayController) {
        m_siteExtensionArrayController->setItems(m_siteExtensionContentArray);
    }
}

void KPLAdvancedPreferencesViewController::reloadDocumentExtensionData()
{
    m_documentExtensionContentArray = mergedListForType(KPLExtensionTypeDocument);
    if (m_documentExtensionArrayController) {
        m_documentExtensionArrayController->setItems(m_documentExtensionContentArray);
    }
}

void KPLAdvancedPreferencesViewController::updateListUI()
{
    reloadSiteExtensionData();
    reloadDocumentExtensionData();
    if (m_siteMenuArrayController) {
        m_siteMenuArrayController->setItems(m_siteMenuContentArray);
    }
    shellScriptLoadData();
}

bool KPLAdvancedPreferencesViewController::checkVariableNameIsExsit(const QString &name, KPLExtensionType type)
{
    const QList<KPLLibraryExtensionItemPtr> list = mergedListForType(type);
    return std::any_of(list.begin(), list.end(), [&](const KPLLibraryExtensionItemPtr &item) { return item->variableName() == name; });
}

QList<int> KPLAdvancedPreferencesViewController::selectedRows(QTableView *table) const
{
    QList<int> rows;
    if (!table || !table->selectionModel()) {
        return rows;
    }
    for (const QModelIndex &index : table->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QTableView *KPLAdvancedPreferencesViewController::tableViewSiteMenu() const
{
    return m_tableViewSiteMenu;
}

QTableView *KPLAdvancedPreferencesViewController::tableViewExtension(KPLExtensionType type) const
{
    return type == KPLExtensionTypeDocument ? m_tableViewDocumentExtension : m_tableViewSiteExtension;
}

bool KPLAdvancedPreferencesViewController::confirmDelete()
{
    const AppOwners owners = AppOwners::of(appDelegate());
    if (owners.isEmpty()) {
        return false;
    }
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = KPLLocalizedString(QStringLiteral("Delete"));
    alert.informativeText = KPLLocalizedString(QStringLiteral("Delete selected items?"));
    alert.buttons = {KPLLocalizedString(QStringLiteral("OK")), KPLLocalizedString(QStringLiteral("Cancel"))};
    return owners.services->alertPresenter()->runModal(alert) == 0;
}

// ---------------------------------------------------------------------------------------------
// Dialogs

KPLNewExtensionWindowController *KPLAdvancedPreferencesViewController::extensionWC()
{
    if (!m_extensionWC) {
        m_extensionWC = new KPLNewExtensionWindowController;
        m_extensionWC->setAppDelegate(appDelegate());
        connect(m_extensionWC, &KPLNewExtensionWindowController::buttonClicked, this,
                [this](int tag) { extensionWCButtonClicked(tag); });
    }
    return m_extensionWC;
}

KPLNewSiteMenuWindowController *KPLAdvancedPreferencesViewController::siteMenuWC()
{
    if (!m_siteMenuWC) {
        m_siteMenuWC = new KPLNewSiteMenuWindowController;
        connect(m_siteMenuWC, &KPLNewSiteMenuWindowController::buttonClicked, this,
                &KPLAdvancedPreferencesViewController::siteMenuWCButtonClicked);
    }
    return m_siteMenuWC;
}

bool KPLAdvancedPreferencesViewController::isPresentingSheet() const
{
    return m_sheet && m_sheet->isVisible();
}

void KPLAdvancedPreferencesViewController::showSheet(QWidget *dialog)
{
    QWidget *host = view()->window();
    if (dialog->parentWidget() != host) {
        dialog->setParent(host, dialog->windowFlags() | Qt::Sheet);
    }
    m_sheet = dialog;
    if (auto *sheet = qobject_cast<QDialog *>(dialog)) {
        sheet->open();
    } else {
        dialog->show();
    }
}

void KPLAdvancedPreferencesViewController::siteMenuWCButtonClicked(int tag, const QVariantMap &newItem)
{
    KPLSiteSheetDialog *sheet = siteMenuWC()->window();
    if (tag != KPLDialogButtonTagConfirm) {
        sheet->endSheet(0);
        return;
    }
    sheet->endSheet(1);
    if (!newItem.isEmpty()) {
        if (m_siteMenuContentArray.isEmpty()) {
            m_siteMenuContentArray.append(KPLSiteMenuData::defaultItems());
        }
        m_siteMenuContentArray.append(newItem);
    } else if (m_editingMenuRow >= 0 && m_editingMenuRow < m_siteMenuContentArray.size()) {
        m_siteMenuContentArray[m_editingMenuRow] = siteMenuWC()->menuItem();
    }
    m_editingMenuRow = -1;
    updateListUI();
    saveSiteMenuContent();
    setupSiteMenuContent();
}

void KPLAdvancedPreferencesViewController::extensionWCButtonClicked(int tag)
{
    KPLSiteSheetDialog *sheet = extensionWC()->window();
    if (tag == KPLDialogButtonTagConfirm) {
        updateListUI();
    }
    sheet->endSheet(tag == KPLDialogButtonTagConfirm ? 1 : 0);
}

void KPLAdvancedPreferencesViewController::siteExtensionItemManagerDidChanged(const Notification &)
{
    if (!m_isAwaked || !currentCat()) {
        return;
    }
    reloadSiteExtensionData();
    setupExtensionControlls();
}

// ---------------------------------------------------------------------------------------------
// Menu tab

void KPLAdvancedPreferencesViewController::setupSiteMenuContent()
{
    m_siteMenuContentArray.clear();
    const std::optional<KPLDBCat> row = currentRow();
    if (row) {
        m_siteMenuContentArray = KPLSiteMenuData::itemsFromText(row->siteMainMenuData());
    }
    if (m_siteMenuArrayController) {
        m_siteMenuArrayController->setItems(m_siteMenuContentArray);
    }
}

void KPLAdvancedPreferencesViewController::saveSiteMenuContent()
{
    bool readOk = true;
    std::optional<KPLDBCat> row = currentRow(&readOk);
    if (!row) {
        if (!readOk) {
            reportStore(false, KPLLocalizedString(QStringLiteral("The site settings could not be read from the library.")));
        }
        return;
    }
    row->setSiteMainMenuData(KPLSiteMenuData::textFromItems(m_siteMenuContentArray));
    storeRow(*row);
}

void KPLAdvancedPreferencesViewController::addNewSiteMenuAction(QObject *)
{
    if (!currentCat()) {
        return;
    }
    KPLNewSiteMenuWindowController *dialog = siteMenuWC();
    dialog->setCat(currentCat());
    dialog->clearExtensionData();
    m_editingMenuRow = -1;
    showSheet(dialog->window());
}

void KPLAdvancedPreferencesViewController::editNewSiteMenuAction(QObject *)
{
    const QList<int> rows = selectedRows(m_tableViewSiteMenu);
    if (rows.isEmpty() || rows.first() >= m_siteMenuContentArray.size()) {
        return;
    }
    KPLNewSiteMenuWindowController *dialog = siteMenuWC();
    dialog->setCat(currentCat());
    m_editingMenuRow = rows.first();
    dialog->window();
    dialog->setMenuItem(m_siteMenuContentArray[m_editingMenuRow]);
    showSheet(dialog->window());
}

void KPLAdvancedPreferencesViewController::deleteNewSiteMenuAction(QObject *)
{
    const QList<int> rows = selectedRows(m_tableViewSiteMenu);
    if (rows.isEmpty() || !confirmDelete()) {
        return;
    }
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (*it < m_siteMenuContentArray.size()) {
            m_siteMenuContentArray.removeAt(*it);
        }
    }
    updateListUI();
    saveSiteMenuContent();
}

void KPLAdvancedPreferencesViewController::moveSiteMenuRows(const QList<int> &rows, int proposedRow)
{
    m_siteMenuContentArray = KPLSiteMenuData::movedItems(m_siteMenuContentArray, rows, proposedRow);
    saveSiteMenuContent();
    setupSiteMenuContent();
}

// ---------------------------------------------------------------------------------------------
// Field tabs

void KPLAdvancedPreferencesViewController::addNewExtensionWithType(KPLExtensionType type)
{
    if (!currentCat()) {
        return;
    }
    KPLNewExtensionWindowController *dialog = extensionWC();
    dialog->setExtenstionType(type);
    dialog->setCat(currentCat());
    dialog->clearExtensionData();
    showSheet(dialog->window());
}

void KPLAdvancedPreferencesViewController::editNewExtensionWithType(KPLExtensionType type)
{
    const QList<int> rows = selectedRows(tableViewExtension(type));
    const QList<KPLLibraryExtensionItemPtr> &list =
        type == KPLExtensionTypeDocument ? m_documentExtensionContentArray : m_siteExtensionContentArray;
    if (rows.isEmpty() || rows.first() >= list.size()) {
        return;
    }
    KPLNewExtensionWindowController *dialog = extensionWC();
    dialog->setExtenstionType(type);
    dialog->setCat(currentCat());
    dialog->window();
    dialog->setExtensionItem(list[rows.first()]);
    showSheet(dialog->window());
}

void KPLAdvancedPreferencesViewController::deleteExtensionWithType(KPLExtensionType type)
{
    const QList<int> rows = selectedRows(tableViewExtension(type));
    if (rows.isEmpty() || !confirmDelete()) {
        return;
    }
    const QList<KPLLibraryExtensionItemPtr> list =
        type == KPLExtensionTypeDocument ? m_documentExtensionContentArray : m_siteExtensionContentArray;
    const std::shared_ptr<KPLLibraryExtensionItemManager> manager = managerForType(type);
    if (manager) {
        bool ok = true;
        for (int row : rows) {
            if (row < list.size() && manager->items().contains(list[row])) {
                ok = manager->removeItem(list[row]) && ok;
            }
        }
        reportStore(ok, KPLLocalizedString(QStringLiteral("The extension fields could not be stored in the library.")));
    }
    updateListUI();
}

void KPLAdvancedPreferencesViewController::importExtenstionByType(KPLExtensionType type)
{
    const AppOwners owners = AppOwners::of(appDelegate());
    if (owners.isEmpty() || !currentCat()) {
        return;
    }
    FilePanelInterface::OpenOptions options;
    options.allowedFileTypes = {QStringLiteral("json")};
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = false;
    options.purpose = FilePanelInterface::Purpose::Settings;
    QPointer<KPLAdvancedPreferencesViewController> self(this);
    owners.services->filePanel()->runOpenPanel(view()->window(), options, [self, type](const QStringList &paths) {
        if (self && !paths.isEmpty()) {
            self->importFile(type, paths.first());
        }
    });
}

void KPLAdvancedPreferencesViewController::importFile(KPLExtensionType type, const QString &path)
{
    const AppOwners owners = AppOwners::of(appDelegate());
    if (owners.isEmpty()) {
        return;
    }
    auto alert = [owners](const QString &message, const QString &reason) {
        KPLAlert a;
        a.style = KPLAlert::Warning;
        a.messageText = KPLLocalizedString(message);
        a.informativeText = KPLLocalizedString(QStringLiteral("Error: %@")).replace(QStringLiteral("%@"), reason);
        a.buttons = {KPLLocalizedString(QStringLiteral("OK"))};
        owners.services->alertPresenter()->runModal(a);
    };
    QString readError;
    const std::optional<QByteArray> bytes = RegularFileReader::read(path, RegularFileReader::kSettingsFileLimit, &readError);
    if (!bytes) {
        alert(QStringLiteral("Can't read the file!"), KPLLocalizedString(readError));
        return;
    }
    const QString text = TextEncoding::detect(*bytes).text;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        alert(QStringLiteral("Parse json error!"), parseError.errorString());
        return;
    }
    if (!doc.isArray()) {
        alert(QStringLiteral("Parse json error!"), KPLLocalizedString(QStringLiteral("The file holds no list of fields.")));
        return;
    }
    const std::shared_ptr<KPLLibraryExtensionItemManager> manager = managerForType(type);
    const std::optional<QList<KPLLibraryExtensionItemPtr>> items =
        KPLLibraryExtensionItem::itemsFromDefinitionJson(QJsonDocument(doc.array()).toJson(QJsonDocument::Compact));
    if (manager && items) {
        // The names taken are gathered once and the list is stored once, however many fields come.
        QSet<QString> taken;
        for (const KPLLibraryExtensionItemPtr &item : mergedListForType(type)) {
            taken.insert(item->variableName());
        }
        QList<KPLLibraryExtensionItemPtr> added;
        for (const KPLLibraryExtensionItemPtr &item : *items) {
            if (item->variableName().isEmpty() || taken.contains(item->variableName())) {
                continue;
            }
            taken.insert(item->variableName());
            // The site's own fields are never the theme's.
            item->setIsThemeExtension(false);
            added.append(item);
        }
        if (!added.isEmpty()) {
            reportStore(manager->addItems(added),
                        KPLLocalizedString(QStringLiteral("The extension fields could not be stored in the library.")));
        }
    }
    updateListUI();
}

void KPLAdvancedPreferencesViewController::exportExtensionByType(KPLExtensionType type)
{
    const AppOwners owners = AppOwners::of(appDelegate());
    if (owners.isEmpty() || !currentCat()) {
        return;
    }
    FilePanelInterface::SaveOptions options;
    options.allowedFileTypes = {QStringLiteral("json")};
    options.canCreateDirectories = true;
    options.proposedName = type == KPLExtensionTypeDocument ? QStringLiteral("Document Extension") : QStringLiteral("Site Extension");
    options.purpose = FilePanelInterface::Purpose::Settings;
    QPointer<KPLAdvancedPreferencesViewController> self(this);
    owners.services->filePanel()->runSavePanel(view()->window(), options, [self, type](const QString &path) {
        if (!self || path.isEmpty()) {
            return;
        }
        const AppOwners owners = AppOwners::of(self->appDelegate());
        KPLAlertPresenter *alerts = owners.isEmpty() ? nullptr : owners.services->alertPresenter();
        bool readOk = true;
        const std::optional<KPLDBCat> row = self->currentRow(&readOk);
        if (!row) {
            if (!readOk && alerts) {
                alerts->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")),
                                         KPLLocalizedString(QStringLiteral("The site settings could not be read from the library.")));
            }
            return;
        }
        QString text = type == KPLExtensionTypeDocument ? row->sitePostExtDef() : row->siteExtDef();
        if (text.isEmpty()) {
            text = QStringLiteral("[]");
        }
        QString error;
        if (!AtomicFileReplacement::writeData(text.toUtf8(), path, &error) && alerts) {
            alerts->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), error);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Site field values

void KPLAdvancedPreferencesViewController::setupExtensionControlls()
{
    view();
    KPLExtensionControlsBuilder::Geometry geometry;
    geometry.labelX = 0;
    geometry.labelWidth = 120;
    geometry.labelAlignment = Qt::AlignRight;
    geometry.inputX = 130;
    geometry.inputWidth = 350;
    geometry.labelAdvance = 0;
    m_extensionControllInputs.clear();
    m_extensionControllDic = KPLExtensionControlsBuilder::build(m_extensionControllView, m_siteExtensionContentArray, geometry,
                                                                this, [this] { saveExtensionControllValues(); },
                                                                &m_extensionControllInputs);
    m_svSiteSetting->setWidget(m_extensionControllView);
    setupExtensionControllValues();
}

void KPLAdvancedPreferencesViewController::setupExtensionControllValues()
{
    const std::optional<KPLDBCat> row = currentRow();
    if (!row || row->siteExtValue().isEmpty()) {
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(row->siteExtValue().toUtf8());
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

void KPLAdvancedPreferencesViewController::saveExtensionControllValues()
{
    bool readOk = true;
    std::optional<KPLDBCat> row = currentRow(&readOk);
    if (!row) {
        if (!readOk) {
            reportStore(false, KPLLocalizedString(QStringLiteral("The site settings could not be read from the library.")));
        }
        return;
    }
    QJsonObject values;
    for (auto it = m_extensionControllDic.cbegin(); it != m_extensionControllDic.cend(); ++it) {
        values.insert(it.key(), it.value()->toPlainText());
    }
    row->setSiteExtValue(QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
    storeRow(*row);
}

// ---------------------------------------------------------------------------------------------
// Publish script

QString KPLAdvancedPreferencesViewController::shellScriptDataSaveURLWithUUID(qint64 uuid)
{
    const AppOwners owners = AppOwners::of(appDelegate());
    if (owners.isEmpty()) {
        return {};
    }
    return KPLPublishScriptFile::pathWithUUID(owners.libraries->libraryModeMetaDataURLByLibURL(QUrl()).toLocalFile(), uuid);

}

void KPLAdvancedPreferencesViewController::shellScriptLoadData()
{
    view();
    m_isLoadingScript = true;
    m_puRunShellScriptBefareAction->setCurrentIndex(m_puRunShellScriptBefareAction->findData(1));
    shellScriptSetTextViewString(QStringLiteral("#!/bin/sh"));
    m_checkboxShowRunShellScriptLog->setChecked(true);
    const KPLCatTreeItemPtr cat = currentCat();
    if (cat) {
        if (const std::optional<QVariantMap> data = KPLPublishScriptFile::read(shellScriptDataSaveURLWithUUID(cat->uuid()))) {
            const int before = data->value(KPLPublishScriptFile::kBeforeActionKey).toInt();
            if (before == 2 || before == 3) {
                m_puRunShellScriptBefareAction->setCurrentIndex(m_puRunShellScriptBefareAction->findData(before));
            }
            const QString script = data->value(KPLPublishScriptFile::kScriptKey).toString();
            if (!script.isEmpty()) {
                shellScriptSetTextViewString(script);
            }
            m_checkboxShowRunShellScriptLog->setChecked(data->value(KPLPublishScriptFile::kIsShowKey).toBool());
        }
    }
    m_isLoadingScript = false;
}

void KPLAdvancedPreferencesViewController::shellScriptSetTextViewString(const QString &text)
{
    const bool wasLoading = m_isLoadingScript;
    m_isLoadingScript = true;
    m_textViewShellScript->setPlainText(text);
    m_textViewShellScript->moveCursor(QTextCursor::End);
    m_isLoadingScript = wasLoading;
}

bool KPLAdvancedPreferencesViewController::isScriptSavePending() const
{
    return m_pendingScriptCat != nullptr;
}

void KPLAdvancedPreferencesViewController::doSaveTheShellScriptData()
{
    const KPLCatTreeItemPtr cat = currentCat();
    if (!cat) {
        return;
    }
    // A change waiting for another site is written first, so that neither is lost.
    if (m_pendingScriptCat && m_pendingScriptCat->uuid() != cat->uuid()) {
        saveTheShellScriptDataFire();
    }
    m_pendingScriptCat = cat;
    m_pendingScriptData = {
        {KPLPublishScriptFile::kBeforeActionKey, m_puRunShellScriptBefareAction->currentData().toInt()},
        {KPLPublishScriptFile::kIsShowKey, m_checkboxShowRunShellScriptLog->isChecked()},
        {KPLPublishScriptFile::kScriptKey, m_textViewShellScript->toPlainText()},
    };
    m_shellScriptSaveTimer->start();
}

void KPLAdvancedPreferencesViewController::saveTheShellScriptDataFire()
{
    m_shellScriptSaveTimer->stop();
    const KPLCatTreeItemPtr cat = std::move(m_pendingScriptCat);
    const QVariantMap data = std::move(m_pendingScriptData);
    m_pendingScriptCat.reset();
    m_pendingScriptData.clear();
    if (!cat || data.isEmpty()) {
        return;
    }
    QString error;
    const bool ok = KPLPublishScriptFile::write(shellScriptDataSaveURLWithUUID(cat->uuid()), data, &error);
    m_scriptErrors.storeDone(ok, error);
}

QString KPLAdvancedPreferencesViewController::sampleScript()
{
    return QStringLiteral("#!/bin/sh\n"
                          "\n"
                          "# Please set the name and email. \n"
                          "# Because Vorn can't get your github global setting.\n"
                          "\n"
                          "git config user.name \"Your github name\"\n"
                          "git config user.email \"Your github email\"\n"
                          "\n"
                          "git add --ignore-removal .\n"
                          "git commit -m \"{{year}}-{{month}}-{{day}} {{time}}\"\n"
                          "git push -u origin master\n");
}

void KPLAdvancedPreferencesViewController::shellScriptLoadSample(QObject *)
{
    shellScriptSetTextViewString(sampleScript());
}

void KPLAdvancedPreferencesViewController::shellScriptHowToUse(QObject *)
{
    const QString address = KPLLocalizedString(QStringLiteral("shellScriptHowToUseURL"));
    if (address.startsWith(QStringLiteral("https://"))) {
        UrlOpener::openExternally(QUrl(address), view() ? view()->window() : nullptr);
    }
}
