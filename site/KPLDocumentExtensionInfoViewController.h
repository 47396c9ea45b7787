#pragma once

#include "library/KPLDocumentExtensionInfoViewControllerInterface.h"
#include "library/KPLDocumentInfoViewController.h"

#include "site/KPLLibraryExtensionItem.h"
#include "site/KPLSiteStoreErrorReporter.h"
#include "app/AppDelegatePointer.h"
#include "librarydb/KPLCatTreeItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class AppDelegate;
class KPLDBManager;
class KPLDynamicControllListView;
class KPLExtensionValueInput;
class QLabel;
class QScrollArea;
class QWidget;

// The "Website Extension" tab of a library document's info pane: one input per document extension
// field of the document's site (the site's own fields, then its theme's). Every change stores the
// values of all inputs into the document's stored values, keeping values of fields that have no
// input. A store that fails is reported once ("Error:") until a store succeeds.
// Main thread only.
class KPLDocumentExtensionInfoViewController : public QObject, public KPLDocumentExtensionInfoViewControllerInterface
{
    Q_OBJECT
public:
    explicit KPLDocumentExtensionInfoViewController(QObject *parent = nullptr);
    ~KPLDocumentExtensionInfoViewController() override;

    // The application delegate its maker handed over (the one of the run when none was).
    AppDelegate *appDelegate() const;
    void setAppDelegate(AppDelegate *app);

    QWidget *view() override;
    QObject *notificationObject() override { return this; }
    bool isAwake() const { return m_isAwake; }

    // Shows the document `docUUID` of the library at `libURL`.
    void setupDataWithLibURL(const QUrl &libURL, qint64 docUUID) override;
    QUrl libURL() const { return m_libURL; }
    qint64 docUUID() const { return m_docUUID; }
    KPLCatTreeItemPtr topCat() const { return m_topCat; }
    std::shared_ptr<KPLDBManager> dbManager() const { return m_dbManager; }

    // The height the tab needs: the container's height plus 88.
    int viewContentHeight() const override;
    QList<KPLLibraryExtensionItemPtr> documentExtensionContentArray() const;

    void setupUIData();
    void setupExtensionControlls();
    void setupExtensionControllValues();
    void saveExtensionControllValues();

    QLabel *lableExtensionFor() const { return m_lableExtensionFor; }
    QLabel *lbGroupTitle() const { return m_lbGroupTitle; }
    KPLDynamicControllListView *extensionControllView() const { return m_extensionControllView; }
    const QHash<QString, KPLExtensionValueInput *> &extensionControllDic() const { return m_extensionControllDic; }
    const QList<KPLExtensionValueInput *> &extensionControllInputs() const { return m_extensionControllInputs; }

private:
    AppDelegatePointer m_app;
    void viewDidLoad();
    void removeControls();

    QUrl m_libURL;
    qint64 m_docUUID = 0;
    std::shared_ptr<KPLDBManager> m_dbManager;
    KPLCatTreeItemPtr m_topCat;
    bool m_isAwake = false;
    QPointer<QWidget> m_view;
    QLabel *m_lbGroupTitle = nullptr;
    QLabel *m_lableExtensionFor = nullptr;
    QScrollArea *m_svExtension = nullptr;
    KPLDynamicControllListView *m_extensionControllView = nullptr;
    QHash<QString, KPLExtensionValueInput *> m_extensionControllDic;
    QList<KPLExtensionValueInput *> m_extensionControllInputs;
    KPLSiteStoreErrorReporter m_storeErrors{[this] { return appDelegate(); }};
};
