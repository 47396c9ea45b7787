#pragma once

#include "site/KPLLibraryExtensionItem.h"
#include "site/KPLSiteStoreErrorReporter.h"
#include "app/AppDelegatePointer.h"
#include "librarydb/KPLCatTreeItem.h"

#include <QObject>
#include <QPointer>

class AppDelegate;
class KPLLibraryExtensionItemManager;
class KPLSiteSheetDialog;
class QLineEdit;
class QPushButton;

// The dialog that adds or edits one extension field definition of a site of the main library.
// OK checks the form (title, a variable name no other field of the kind uses), then changes the
// edited definition in place and saves the kind's manager, or adds a new definition to it. It never
// closes itself: the pane ends the sheet on buttonClicked.
// Main thread only.
class KPLNewExtensionWindowController : public QObject
{
    Q_OBJECT
public:
    explicit KPLNewExtensionWindowController(QObject *parent = nullptr);
    ~KPLNewExtensionWindowController() override;

    // The application delegate the pane that opens the sheet handed over (the one of the run when
    // none was).
    AppDelegate *appDelegate() const;
    void setAppDelegate(AppDelegate *app);

    KPLSiteSheetDialog *window();
    bool isAwaked() const { return m_isAwaked; }
    bool isEditExtension() const { return m_isEditExtension; }

    KPLLibraryExtensionItemPtr extensionItem() const { return m_extensionItem; }
    void setExtensionItem(const KPLLibraryExtensionItemPtr &item);
    KPLCatTreeItemPtr cat() const { return m_cat.lock(); }
    void setCat(const KPLCatTreeItemPtr &cat) { m_cat = cat; }
    KPLExtensionType extenstionType() const { return m_extenstionType; }
    // The kind of field edited; the dialog is titled after it ("Site Fields", "Document Fields").
    void setExtenstionType(KPLExtensionType type);
    static QString titleForType(KPLExtensionType type);

    void setupData();
    void clearExtensionData();

    // The merged definitions of the dialog's kind for `cat` in the main library.
    QList<KPLLibraryExtensionItemPtr> extensionItems();
    bool checkVariableNameIsExsit(const QString &name);

    Q_INVOKABLE void btnOKAction(QObject *sender = nullptr);
    Q_INVOKABLE void btnCancelAction(QObject *sender = nullptr);

signals:
    // A button was pressed: tag 11 for Cancel, 12 for OK, with the new definition when OK added one
    // (null when it changed the edited one).
    void buttonClicked(int tag, const KPLLibraryExtensionItemPtr &newItem);

private:
    AppDelegatePointer m_app;
    void windowDidLoad();
    void translateUI();
    void alertWithMessage(const QString &message);
    std::shared_ptr<KPLLibraryExtensionItemManager> manager();

    QPointer<KPLSiteSheetDialog> m_window;
    QLineEdit *m_tbTitle = nullptr;
    QLineEdit *m_tbVariableName = nullptr;
    QLineEdit *m_tbInputFieldHeight = nullptr;
    QLineEdit *m_tbExampleText = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    KPLLibraryExtensionItemPtr m_extensionItem;
    std::weak_ptr<KPLCatTreeItem> m_cat;
    KPLExtensionType m_extenstionType = KPLExtensionTypeSite;
    bool m_isAwaked = false;
    bool m_isEditExtension = false;
    KPLSiteStoreErrorReporter m_storeErrors{[this] { return appDelegate(); }};
};
