#pragma once

#include "site/KPLLibraryExtensionItem.h"
#include "site/KPLSiteStoreErrorReporter.h"
#include "app/KPLBasePreferencesViewController.h"
#include "librarydb/KPLCatTreeItem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class KPLDBCat;
class KPLDBManager;
class KPLDynamicControllListView;
class KPLExtensionTableModel;
class KPLExtensionValueInput;
class KPLLibraryExtensionItemManager;
class KPLNewExtensionWindowController;
class KPLNewSiteMenuWindowController;
class KPLSiteMenuTableModel;
class KPLSiteMenuTableView;
class KPLSitePopUpButton;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QTimer;
struct Notification;

// The Extension preference pane: for a site of the main library, chosen in a pop-up, its main
// menu, the definitions of its site and document extension fields (with import and export), the
// values of its site fields and its publish script. Everything is stored as it changes: the menu,
// the fields and the values in the site's category row, the script 0.7 s after the last change in
// "publish-sh-<id>.data" of the main library's metadata folder. A store that fails is reported
// once ("Error:") until a store succeeds; the controls keep what was typed.
// Main thread only.
class KPLAdvancedPreferencesViewController : public KPLBasePreferencesViewController
{
    Q_OBJECT
public:
    explicit KPLAdvancedPreferencesViewController(QObject *parent = nullptr);
    ~KPLAdvancedPreferencesViewController() override;

    QString viewIdentifier() const override { return QStringLiteral("AdvancedPreferences"); }
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override;
    void viewWillAppear() override;

    KPLCatTreeItemPtr currentCat() const { return m_currentCat.lock(); }
    // Shows the site `item` (refilled at once when the view is loaded).
    void setCurrentCat(const KPLCatTreeItemPtr &item) override;
    bool isAwaked() const { return m_isAwaked; }

    void setupData();
    void updateListUI();
    void reloadSiteExtensionData();
    void reloadDocumentExtensionData();
    const QList<KPLLibraryExtensionItemPtr> &siteExtensionContentArray() const { return m_siteExtensionContentArray; }
    const QList<KPLLibraryExtensionItemPtr> &documentExtensionContentArray() const
    {
        return m_documentExtensionContentArray;
    }
    const QList<QVariantMap> &siteMenuContentArray() const { return m_siteMenuContentArray; }

    // The site chooser's menu: an item became highlighted; the menu closed.
    void menuWillHighlightItem(int index);
    void menuDidClose();

    // ---- Menu tab ----
    void setupSiteMenuContent();
    void saveSiteMenuContent();
    Q_INVOKABLE void addNewSiteMenuAction(QObject *sender = nullptr);
    Q_INVOKABLE void editNewSiteMenuAction(QObject *sender = nullptr);
    Q_INVOKABLE void deleteNewSiteMenuAction(QObject *sender = nullptr);
    // Drops the menu rows `rows` above `proposedRow`.
    void moveSiteMenuRows(const QList<int> &rows, int proposedRow);

    // ---- Field tabs ----
    Q_INVOKABLE void addNewSiteExtensionAction(QObject *sender = nullptr) { addNewExtensionWithType(KPLExtensionTypeSite); }
    Q_INVOKABLE void addNewDocumentExtensionAction(QObject *sender = nullptr)
    {
        addNewExtensionWithType(KPLExtensionTypeDocument);
    }
    Q_INVOKABLE void editNewSiteExtensionAction(QObject *sender = nullptr) { editNewExtensionWithType(KPLExtensionTypeSite); }
    Q_INVOKABLE void editNewDocumentExtensionAction(QObject *sender = nullptr)
    {
        editNewExtensionWithType(KPLExtensionTypeDocument);
    }
    Q_INVOKABLE void deleteSiteExtensionAction(QObject *sender = nullptr) { deleteExtensionWithType(KPLExtensionTypeSite); }
    Q_INVOKABLE void deleteDocumentExtensionAction(QObject *sender = nullptr)
    {
        deleteExtensionWithType(KPLExtensionTypeDocument);
    }
    Q_INVOKABLE void importSiteExtensionAction(QObject *sender = nullptr) { importExtenstionByType(KPLExtensionTypeSite); }
    Q_INVOKABLE void importDocumentExtensionAction(QObject *sender = nullptr)
    {
        importExtenstionByType(KPLExtensionTypeDocument);
    }
    Q_INVOKABLE void exportSiteExtensionAction(QObject *sender = nullptr) { exportExtensionByType(KPLExtensionTypeSite); }
    Q_INVOKABLE void exportDocumentExtensionAction(QObject *sender = nullptr)
    {
        exportExtensionByType(KPLExtensionTypeDocument);
    }
    void addNewExtensionWithType(KPLExtensionType type);
    void editNewExtensionWithType(KPLExtensionType type);
    void deleteExtensionWithType(KPLExtensionType type);
    void importExtenstionByType(KPLExtensionType type);
    void exportExtensionByType(KPLExtensionType type);
    bool checkVariableNameIsExsit(const QString &name, KPLExtensionType type);

    // ---- Site field values ----
    void setupExtensionControlls();
    void setupExtensionControllValues();
    void saveExtensionControllValues();
    KPLDynamicControllListView *extensionControllView() const { return m_extensionControllView; }
    const QHash<QString, KPLExtensionValueInput *> &extensionControllDic() const { return m_extensionControllDic; }
    // The inputs in field order.
    const QList<KPLExtensionValueInput *> &extensionControllInputs() const { return m_extensionControllInputs; }

    // ---- Publish script ----
    void shellScriptLoadData();
    void shellScriptSetTextViewString(const QString &text);
    void doSaveTheShellScriptData();
    void saveTheShellScriptDataFire();
    QString shellScriptDataSaveURLWithUUID(qint64 uuid);
    Q_INVOKABLE void shellScriptLoadSample(QObject *sender = nullptr);
    Q_INVOKABLE void shellScriptHowToUse(QObject *sender = nullptr);
    static QString sampleScript();
    bool isScriptSavePending() const;

    // ---- Dialogs and controls ----
    KPLNewExtensionWindowController *extensionWC();
    KPLNewSiteMenuWindowController *siteMenuWC();
    // True while one of the pane's dialogs is shown as a sheet.
    bool isPresentingSheet() const;
    KPLSitePopUpButton *sitePopUp() const { return m_puSite; }
    QTableView *tableViewSiteMenu() const;
    QTableView *tableViewExtension(KPLExtensionType type) const;
    QPlainTextEdit *textViewShellScript() const { return m_textViewShellScript; }
    QComboBox *puRunShellScriptBefareAction() const { return m_puRunShellScriptBefareAction; }
    QCheckBox *checkboxShowRunShellScriptLog() const { return m_checkboxShowRunShellScriptLog; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void translateUI();
    std::shared_ptr<KPLDBManager> mainDBManager() const;
    std::optional<KPLDBCat> currentRow(bool *readOk = nullptr) const;
    bool storeRow(const KPLDBCat &row);
    std::shared_ptr<KPLLibraryExtensionItemManager> managerForType(KPLExtensionType type) const;
    QList<KPLLibraryExtensionItemPtr> mergedListForType(KPLExtensionType type) const;
    QList<int> selectedRows(QTableView *table) const;
    bool confirmDelete();
    void showSheet(QWidget *dialog);
    void siteMenuWCButtonClicked(int tag, const QVariantMap &newItem);
    void extensionWCButtonClicked(int tag);
    void siteExtensionItemManagerDidChanged(const Notification &notification);
    void importFile(KPLExtensionType type, const QString &path);
    void reportStore(bool ok, const QString &reason);

    std::weak_ptr<KPLCatTreeItem> m_currentCat;
    bool m_isAwaked = false;
    QList<KPLLibraryExtensionItemPtr> m_siteExtensionContentArray;
    QList<KPLLibraryExtensionItemPtr> m_documentExtensionContentArray;
    QList<QVariantMap> m_siteMenuContentArray;
    int m_editingMenuRow = -1;

    KPLSitePopUpButton *m_puSite = nullptr;
    KPLSiteMenuTableView *m_tableViewSiteMenu = nullptr;
    // The buttons of the menu and field tabs: enabled while a site is chosen.
    QList<QPushButton *> m_siteButtons;
    QTableView *m_tableViewSiteExtension = nullptr;
    QTableView *m_tableViewDocumentExtension = nullptr;
    KPLSiteMenuTableModel *m_siteMenuArrayController = nullptr;
    KPLExtensionTableModel *m_siteExtensionArrayController = nullptr;
    KPLExtensionTableModel *m_documentExtensionArrayController = nullptr;
    QScrollArea *m_svSiteSetting = nullptr;
    KPLDynamicControllListView *m_extensionControllView = nullptr;
    QHash<QString, KPLExtensionValueInput *> m_extensionControllDic;
    QList<KPLExtensionValueInput *> m_extensionControllInputs;

    QPlainTextEdit *m_textViewShellScript = nullptr;
    QComboBox *m_puRunShellScriptBefareAction = nullptr;
    QCheckBox *m_checkboxShowRunShellScriptLog = nullptr;
    QTimer *m_shellScriptSaveTimer = nullptr;
    KPLCatTreeItemPtr m_pendingScriptCat;
    QVariantMap m_pendingScriptData;
    bool m_isLoadingScript = false;

    KPLNewExtensionWindowController *m_extensionWC = nullptr;
    KPLNewSiteMenuWindowController *m_siteMenuWC = nullptr;
    QPointer<QWidget> m_sheet;
    KPLSiteStoreErrorReporter m_storeErrors{[this] { return appDelegate(); }};
    KPLSiteStoreErrorReporter m_scriptErrors{[this] { return appDelegate(); }};
};
