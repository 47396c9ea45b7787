#pragma once

#include "site/KPLSiteStoreErrorReporter.h"
#include "editor/KPLEditorViewController.h" // the category notifications
#include "app/KPLBrowserNotifications.h"
#include "library/KPLCatEditBaseViewController.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;


// The popover of a site category: its name, sort order, theme, texts, page size, list text length,
// date format, LaTeX and charts, all columns of the category's row, stored when the popover
// closes (and before a build, and at once for the sort order). Its buttons build, rebuild and
// preview the site through the library tree, turn the site into a general category and open the
// Extension preference pane for the site.
// Main thread only.
class KPLCatEditSiteOnViewController : public KPLCatEditBaseViewController
{
    Q_OBJECT
public:
    explicit KPLCatEditSiteOnViewController(QObject *parent = nullptr);
    ~KPLCatEditSiteOnViewController() override;

    void viewWillClose() override;

    bool isViewAwake() const { return m_isViewAwake; }
    QString skinPath() const { return m_skinPath; }

    void setupData() override;
    void setupSkinList();
    void setupDateFormatList();
    void saveCatData();
    void disableBuildAction() { setBuildActionsEnabled(false); }
    void enableBuildAction() { setBuildActionsEnabled(true); }

    // The address of the help page on comment and share code.
    static QString commentAndShareCodeHelpURL();

    // ---- Actions ----
    Q_INVOKABLE void puOrderTypeChange(QObject *sender = nullptr);
    Q_INVOKABLE void buildSite(QObject *sender = nullptr);
    Q_INVOKABLE void clearAndRebuildSite(QObject *sender = nullptr);
    Q_INVOKABLE void previewSite(QObject *sender = nullptr);
    Q_INVOKABLE void showBuildPathInFinder(QObject *sender = nullptr);
    Q_INVOKABLE void changeBuildPath(QObject *sender = nullptr);
    Q_INVOKABLE void reloadSkinList(QObject *sender = nullptr);
    Q_INVOKABLE void editSkinList(QObject *sender = nullptr);
    Q_INVOKABLE void openAdvacedSettingsAction(QObject *sender = nullptr);
    Q_INVOKABLE void setToLibCategory(QObject *sender = nullptr);
    Q_INVOKABLE void commentAndShareCodeHelpBtn(QObject *sender = nullptr);
    Q_INVOKABLE void saveAllDocuments(QObject *sender = nullptr);
    // Opens a built page while the access to the built-sites folder is held.
    void openWebsiteHTMLFileToPreview(const QString &path);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

    void translateUI() override;

private:
    void setBuildActionsEnabled(bool enabled);
    class KPLTreeViewControllerInterface *treeViewVC() const;

    QString m_skinPath;
    bool m_isViewAwake = false;
    KPLSiteStoreErrorReporter m_storeErrors{[this] { return appDelegate(); }};

    QLineEdit *m_tbName = nullptr;
    QComboBox *m_puOrderType = nullptr;
    QComboBox *m_puSkinList = nullptr;
    QLineEdit *m_tbBuildPath = nullptr;
    QLineEdit *m_tbSiteName = nullptr;
    QLineEdit *m_tbSiteURL = nullptr;
    QLineEdit *m_tbSiteDes = nullptr;
    QLineEdit *m_tbSiteOther = nullptr;
    QLineEdit *m_tbSiteListTextNum = nullptr;
    QLineEdit *m_tbSitePageSize = nullptr;
    QComboBox *m_puDateformat = nullptr;
    QCheckBox *m_checkboxIsEnableMathJax = nullptr;
    QCheckBox *m_checkboxIsEnableSeqAndFlowChart = nullptr;
    QLineEdit *m_tbCommentAndShareCode = nullptr;
    QPushButton *m_btnBuildSite = nullptr;
    QPushButton *m_btnClearAndRebuildSite = nullptr;
    QPushButton *m_btnPreviewSite = nullptr;
};
