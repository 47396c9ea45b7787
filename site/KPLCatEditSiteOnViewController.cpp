/*
 * Shows and edits the site settings of one category: the form is built in code, filled from the
 * category's database row and written back to that row. setupData() is the way in and
 * saveCatData() the way out; the latter runs when the view closes, when the sort order changes and
 * before a build, so that a build finds what was typed. Build, preview and folder commands go on
 * to the window's tree view controller. Notifications about the start and end of a build switch
 * the build buttons, and the button that starts a build also cancels one. Results of storing go
 * through m_storeErrors, and the tree item changes only after the row is stored.
 */
#include "site/KPLCatEditSiteOnViewController.h"

#include "app/SharedServices.h"
#include "site/KPLSiteBuildRun.h"
#include "site/SiteTextNumber.h"
#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/SharedWindows.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLTreeViewControllerInterface.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#ifndef VORN_SITE_SHARE_CODE_HELP_URL
// The guard keeps an address that the build has defined beforehand. It has to be a string literal,
// because it is pasted into QStringLiteral.
#define VORN_SITE_SHARE_CODE_HELP_URL ""
#endif

namespace {

// Category type that setToLibCategory() writes to the row and to the tree item. The number is
// stored in the library, so another value here would no longer match the rows already written.
const int kGeneralCategory = 12;

// Adds the group prefix of this form's texts: `tranName` is looked up as `CatEdit/tranName`.
QString siteText(const QString &key)
{
    return KPLLocalizedString(QStringLiteral("CatEdit/") + key);
}

} // namespace

KPLCatEditSiteOnViewController::KPLCatEditSiteOnViewController(QObject *parent) : KPLCatEditBaseViewController(parent) {}

KPLCatEditSiteOnViewController::~KPLCatEditSiteOnViewController()
{
    // The observers added in viewDidLoad() capture `this`, so they have to go before the object
    // does.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString KPLCatEditSiteOnViewController::commentAndShareCodeHelpURL()
{
    return QStringLiteral(VORN_SITE_SHARE_CODE_HELP_URL);
}

// Lays the form out as a grid with labels in column 0 and controls in column 1; `row` is the next
// free grid row and is moved on by addRow or by hand. Nearly all texts are left to translateUI(),
// which finds labels and buttons by the object names given here, so renaming a widget also means
// changing its text key.
QWidget *KPLCatEditSiteOnViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("KPLCatEditSiteOnViewController"));
    auto *grid = new QGridLayout(view);
    int row = 0;
    auto label = [&](const char *name) {
        auto *l = new QLabel(view);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto field = [&](const char *name) {
        auto *f = new QLineEdit(view);
        f->setObjectName(QLatin1String(name));
        f->setMinimumWidth(240);
        closePopoverOnReturn(f);
        return f;
    };
    // The click calls `action` by name through the meta-object system, so it has to name an
    // invokable method or slot that takes one QObject *. A misspelt name still compiles and only
    // shows at run time, as a click that does nothing but log a warning. The QByteArray gives the
    // handler its own copy of the name.
    auto button = [&](const char *name, const char *action) {
        auto *b = new QPushButton(view);
        b->setObjectName(QLatin1String(name));
        const QByteArray method(action);
        connect(b, &QPushButton::clicked, this, [this, b, method] {
            QMetaObject::invokeMethod(this, method.constData(), Q_ARG(QObject *, b));
        });
        return b;
    };
    auto popUp = [&](const char *name) {
        auto *p = new QComboBox(view);
        p->setObjectName(QLatin1String(name));
        return p;
    };
    // The first widget takes all spare width (stretch 1); the extra ones keep their natural size
    // at its right.
    auto addRow = [&](QLabel *l, QWidget *w, QWidget *extra1 = nullptr, QWidget *extra2 = nullptr) {
        grid->addWidget(l, row, 0);
        auto *line = new QHBoxLayout;
        line->addWidget(w, 1);
        if (extra1) {
            line->addWidget(extra1);
        }
        if (extra2) {
            line->addWidget(extra2);
        }
        grid->addLayout(line, row, 1);
        ++row;
    };

    m_tbName = field("tbName");
    addRow(label("tranName"), m_tbName);
    m_puOrderType = popUp("puOrderType");
    // `activated` is sent only for a choice made by the user, so selecting the stored order in
    // setupData() does not start a save.
    connect(m_puOrderType, &QComboBox::activated, this, [this] { puOrderTypeChange(m_puOrderType); });
    addRow(label("tranSortBy"), m_puOrderType, button("tranSetToLibBtn", "setToLibCategory"));

    auto *buildRow = new QHBoxLayout;
    m_btnBuildSite = button("btnBuildSite", "buildSite");
    m_btnClearAndRebuildSite = button("btnClearAndRebuildSite", "clearAndRebuildSite");
    m_btnPreviewSite = button("btnPreviewSite", "previewSite");
    buildRow->addWidget(m_btnBuildSite);
    buildRow->addWidget(m_btnClearAndRebuildSite);
    buildRow->addWidget(m_btnPreviewSite);
    grid->addLayout(buildRow, row++, 1);

    m_tbBuildPath = new QLineEdit(view);
    m_tbBuildPath->setObjectName(QStringLiteral("tbBuildPath"));
    // Display only: the path is changed in the preferences, which the button beside it opens, and
    // saveCatData() does not write this field.
    m_tbBuildPath->setReadOnly(true);
    addRow(label("tranlbBuildPath"), m_tbBuildPath, button("tranBtnChange", "changeBuildPath"),
           button("tranBtnShowInFinder", "showBuildPathInFinder"));
    m_puSkinList = popUp("puSkinList");
    addRow(label("tranlbTheme"), m_puSkinList, button("tranBtnReload", "reloadSkinList"), button("tranBtnEdit", "editSkinList"));
    m_tbSiteName = field("tbSiteName");
    addRow(label("tranlbSiteName"), m_tbSiteName);
    m_tbSiteURL = field("tbSiteURL");
    addRow(label("tranlbSiteURL"), m_tbSiteURL);
    m_tbSiteDes = field("tbSiteDes");
    addRow(label("tranSiteDes"), m_tbSiteDes);
    m_tbSitePageSize = field("tbSitePageSize");
    addRow(label("tranSitePageSize"), m_tbSitePageSize);
    m_tbSiteListTextNum = field("tbSiteListTextNum");
    addRow(label("tranSiteListTextNum"), m_tbSiteListTextNum);
    m_puDateformat = popUp("puDateformat");
    addRow(label("tranDateFormat"), m_puDateformat);
    m_checkboxIsEnableMathJax = new QCheckBox(view);
    m_checkboxIsEnableMathJax->setObjectName(QStringLiteral("checkboxIsEnableMathJax"));
    m_checkboxIsEnableSeqAndFlowChart = new QCheckBox(view);
    m_checkboxIsEnableSeqAndFlowChart->setObjectName(QStringLiteral("checkboxIsEnableSeqAndFlowChart"));
    addRow(label("tranEnableLaTeX"), m_checkboxIsEnableMathJax, m_checkboxIsEnableSeqAndFlowChart);
    m_tbCommentAndShareCode = field("tbCommentAndShareCode");
    auto *help = button("btnCommentAndShareCodeHelp", "commentAndShareCodeHelpBtn");
    // Set here because this button is not among the keys of translateUI().
    help->setText(QStringLiteral("?"));
    addRow(label("tranCommentShareCode"), m_tbCommentAndShareCode, help);
    m_tbSiteOther = field("tbSiteOther");
    addRow(label("tranOtherCode"), m_tbSiteOther);
    grid->addWidget(button("tranAdvSetting", "openAdvacedSettingsAction"), row++, 1, Qt::AlignRight);
    return view;
}

void KPLCatEditSiteOnViewController::viewDidLoad()
{
    translateUI();
    // Guards against registering twice, which would run the handlers twice for one notification.
    if (!m_isViewAwake) {
        m_isViewAwake = true;
        NotificationCenter &center = NotificationCenter::defaultCenter();
        center.addObserver(this, kKPLTreeViewControllerBuildSiteWillStartNotification,
                           [this](const Notification &) { disableBuildAction(); });
        center.addObserver(this, kKPLTreeViewControllerBuildSiteEndNotification,
                           [this](const Notification &) { enableBuildAction(); });
    }
    // Has to come before setupData(), whose theme list is read from this folder.
    m_skinPath = fullSkinPath();
    setupData();
}

// Each key is both an object name and a text key. It is tried as a label first and then as a
// button, so one loop serves both kinds.
void KPLCatEditSiteOnViewController::translateUI()
{
    QWidget *v = view();
    const QStringList keys{
        QStringLiteral("tranName"), QStringLiteral("tranSortBy"), QStringLiteral("tranSetToLibBtn"),
        QStringLiteral("tranlbBuildPath"), QStringLiteral("tranBtnChange"), QStringLiteral("tranBtnShowInFinder"),
        QStringLiteral("tranlbTheme"), QStringLiteral("tranBtnReload"), QStringLiteral("tranBtnEdit"),
        QStringLiteral("tranlbSiteName"), QStringLiteral("tranlbSiteURL"), QStringLiteral("tranSitePageSize"),
        QStringLiteral("tranSiteListTextNum"), QStringLiteral("tranEnableLaTeX"), QStringLiteral("tranDateFormat"),
        QStringLiteral("tranSiteDes"), QStringLiteral("tranCommentShareCode"), QStringLiteral("tranOtherCode"),
        QStringLiteral("tranAdvSetting"),
    };
    for (const QString &key : keys) {
        if (auto *l = v->findChild<QLabel *>(key)) {
            l->setText(siteText(key));
        } else if (auto *b = v->findChild<QPushButton *>(key)) {
            // Qt reads "&" in a button text as a shortcut mark, hence the extra call; a label
            // without a buddy shows the character as it is.
            b->setText(KPLMnemonicSafe(siteText(key)));
        }
    }
    // The object names of these controls differ from their text keys (`btnBuildSite` against
    // `tranBtnBuildSite`), so the loop above cannot reach them.
    m_btnBuildSite->setText(KPLMnemonicSafe(siteText(QStringLiteral("tranBtnBuildSite"))));
    m_btnClearAndRebuildSite->setText(KPLMnemonicSafe(siteText(QStringLiteral("tranBtnClearRebuild"))));
    m_btnPreviewSite->setText(KPLMnemonicSafe(siteText(QStringLiteral("tranBtnPerviewSite"))));
    m_tbSiteURL->setPlaceholderText(siteText(QStringLiteral("tranlbSiteURLHoder")));
    m_checkboxIsEnableMathJax->setText(KPLMnemonicSafe(siteText(QStringLiteral("tranCheckboxLaTeX"))));
    m_checkboxIsEnableSeqAndFlowChart->setText(KPLMnemonicSafe(siteText(QStringLiteral("tranCheckboxChart"))));
}

void KPLCatEditSiteOnViewController::viewWillClose()
{
    // The text fields have no change handler that stores them, so without this call the last edits
    // would be lost on closing.
    saveCatData();
}

// Refills the theme list with the subfolders of m_skinPath, sorted by name. Refilling loses the
// selection, so both callers select a theme again afterwards: setupData() the stored one,
// reloadSkinList() the one shown before. Without a path the list stays empty, and saveCatData()
// then leaves the stored theme alone.
void KPLCatEditSiteOnViewController::setupSkinList()
{
    m_puSkinList->clear();
    if (m_skinPath.isEmpty()) {
        return;
    }
    const QFileInfoList entries =
        QDir(m_skinPath).entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // Plain files and dot entries are dropped: of `.git`, `notes.txt` and a folder `plain`,
        // only `plain` is listed.
        if (!entry.fileName().startsWith(QLatin1Char('.')) && entry.isDir()) {
            m_puSkinList->addItem(entry.fileName());
        }
    }
}

void KPLCatEditSiteOnViewController::setupDateFormatList()
{
    m_puDateformat->clear();
    for (const DateFormat &format : dateFormatArray()) {
        // Only the title is shown; saveCatData() turns it back into the stored value through
        // dateFormatValueByTitle(), so titles have to be unique.
        m_puDateformat->addItem(format.first);
    }
}

// Fills the lists first and selects the stored entries second, since a search in an empty list
// finds nothing. Without a category or a database the lists are filled and the other controls stay
// as they are.
void KPLCatEditSiteOnViewController::setupData()
{
    // Called for its effect: the control pointers used below are set in loadView().
    view();
    m_puOrderType->clear();
    const QMap<quint64, QString> names = dicListOrderTypeTagNameMaps();
    for (quint64 code : listOrderTypesSorted()) {
        if (names.contains(code)) {
            // The order code travels as item data, so selecting and saving do not depend on the
            // translated text. Codes without a name are left out of the list.
            m_puOrderType->addItem(KPLLocalizedString(names.value(code)), QVariant::fromValue(code));
        }
    }
    setupSkinList();
    setupDateFormatList();
    const KPLCatTreeItemPtr item = catData();
    if (!item || !dbManager()) {
        return;
    }
    const std::optional<KPLDBCat> row = dbManager()->itemDBCatWithUUID(item->uuid());
    if (row) {
        m_tbName->setText(row->name());
        // The cast gives the search value the same type as the item data stored above.
        const int order = m_puOrderType->findData(QVariant::fromValue(quint64(row->sortType())));
        if (order >= 0) {
            m_puOrderType->setCurrentIndex(order);
        }
        if (!row->siteSkinName().isEmpty()) {
            const int theme = m_puSkinList->findText(row->siteSkinName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (theme >= 0) {
                m_puSkinList->setCurrentIndex(theme);
            }
        }
        // The row's path is expanded for display; an empty one is kept empty instead of being
        // expanded.
        m_tbBuildPath->setText(row->siteBuildPath().isEmpty() ? QString() : fullBuildPath(row->siteBuildPath()));
        m_tbSiteName->setText(row->siteName());
        m_tbSiteURL->setText(row->siteURL());
        m_tbSiteDes->setText(row->siteDes());
        m_tbSiteOther->setText(row->siteOther());
        m_tbSiteListTextNum->setText(QString::number(row->siteListTextNum()));
        m_tbSitePageSize->setText(QString::number(row->sitePageSize()));
        if (!row->siteDateFormat().isEmpty()) {
            // The row holds the format's value but the list shows titles, so the value is
            // translated before the search.
            const int date = m_puDateformat->findText(dateFormatTitleByValue(row->siteDateFormat()),
                                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (date >= 0) {
                m_puDateformat->setCurrentIndex(date);
            }
        }
        m_checkboxIsEnableMathJax->setChecked(row->isEnableLaTeX());
        m_checkboxIsEnableSeqAndFlowChart->setChecked(row->isEnableChart());
        m_tbCommentAndShareCode->setText(row->siteShareCode());
    }
    const AppOwners owners = AppOwners::of(appDelegate());
    // Covers a form opened while its site is already building, when the start notification has
    // gone by. Without application owners no build can be asked about, and the buttons are
    // enabled.
    setBuildActionsEnabled(!(!owners.isEmpty() && owners.libraries->siteIsBuilding(item->uuid())));
}

// Reads the row afresh, replaces the fields this form shows and stores the whole row, so values
// edited elsewhere, such as the build path, keep their current state.
void KPLCatEditSiteOnViewController::saveCatData()
{
    const KPLCatTreeItemPtr item = catData();
    // Without a loaded view the control pointers are not set, and there is nothing typed to store.
    if (!item || !dbManager() || !isViewLoaded()) {
        return;
    }
    bool readOk = true;
    std::optional<KPLDBCat> row = dbManager()->itemDBCatWithUUID(item->uuid(), &readOk);
    if (!row) {
        // A missing row after a good read is no error and ends quietly; only a failed read is
        // reported.
        if (!readOk) {
            m_storeErrors.storeDidFail(KPLLocalizedString(QStringLiteral("The site settings could not be read from the library.")));
        }
        return;
    }
    const QString name = m_tbName->text();
    // Compared before setName(), after which both names would be equal.
    const bool nameChanged = name != row->name();
    row->setName(name);
    row->setSortType(m_puOrderType->currentData().toULongLong());
    // An index of -1 means an empty list; the stored theme is then kept instead of being replaced
    // by an empty name. The date format below follows the same rule.
    if (m_puSkinList->currentIndex() >= 0) {
        row->setSiteSkinName(m_puSkinList->currentText());
    }
    if (m_puDateformat->currentIndex() >= 0) {
        row->setSiteDateFormat(dateFormatValueByTitle(m_puDateformat->currentText()));
    }
    row->setSiteName(m_tbSiteName->text());
    row->setSiteURL(m_tbSiteURL->text());
    row->setSiteDes(m_tbSiteDes->text());
    row->setSiteOther(m_tbSiteOther->text());
    const int listTextNum = SiteTextNumber::intValue(m_tbSiteListTextNum->text());
    // Zero is not taken over: with 200 in the row and 0 in the field, the row keeps 200.
    if (listTextNum != 0) {
        row->setSiteListTextNum(listTextNum);
    }
    row->setSitePageSize(SiteTextNumber::intValue(m_tbSitePageSize->text()));
    row->setIsEnableLaTeX(m_checkboxIsEnableMathJax->isChecked());
    row->setIsEnableChart(m_checkboxIsEnableSeqAndFlowChart->isChecked());
    row->setSiteShareCode(m_tbCommentAndShareCode->text());
    const bool stored = dbManager()->saveItemDBCat(*row);
    m_storeErrors.storeDone(stored, KPLLocalizedString(QStringLiteral("The site settings could not be stored in the library.")));
    // The tree item and the observers hear of the new name only once it is stored, so they cannot
    // show a name the library does not have.
    if (!stored) {
        return;
    }
    item->setName(row->name());
    if (nameChanged) {
        NotificationCenter::defaultCenter().post(kKPLLibraryCategoryItemDidChangedNotification, nullptr,
                                                 {{QStringLiteral("uuid"), QVariant::fromValue(qint64(item->uuid()))}});
    }
}

// Switches the three build buttons together, then makes an exception for this site's own build.
// Called with false while this site builds, Build stays enabled as the cancel button and the other
// two are disabled; called with false while only another site builds, all three are disabled.
void KPLCatEditSiteOnViewController::setBuildActionsEnabled(bool enabled)
{
    view();
    m_btnBuildSite->setEnabled(enabled);
    m_btnClearAndRebuildSite->setEnabled(enabled);
    m_btnPreviewSite->setEnabled(enabled);
    // While this site builds, its Build button cancels the build.
    const KPLCatTreeItemPtr item = catData();
    const AppOwners owners = AppOwners::of(appDelegate());
    const bool building = !enabled && item && !owners.isEmpty() && owners.libraries->siteIsBuilding(item->uuid());
    m_btnBuildSite->setText(building ? KPLLocalizedString(QStringLiteral("Cancel Build"))
                                     : siteText(QStringLiteral("tranBtnBuildSite")));
    if (building) {
        m_btnBuildSite->setEnabled(true);
    }
}

// Null without a window controller, so callers test the result before using it.
KPLTreeViewControllerInterface *KPLCatEditSiteOnViewController::treeViewVC() const
{
    return winCtl() ? winCtl()->treeViewVC() : nullptr;
}

void KPLCatEditSiteOnViewController::puOrderTypeChange(QObject *)
{
    // Stored before the notification goes out, so that an observer reading the row finds the new
    // order.
    saveCatData();
    const KPLCatTreeItemPtr item = catData();
    NotificationCenter::defaultCenter().post(
        kKPLCatSortDidChangedNotification, nullptr,
        {{QStringLiteral("sortType"), m_puOrderType->currentData().toULongLong()},
         {QStringLiteral("uuid"), QVariant::fromValue(qint64(item ? item->uuid() : 0))}});
}

void KPLCatEditSiteOnViewController::buildSite(QObject *sender)
{
    const KPLCatTreeItemPtr item = catData();
    // While the site builds, this button means cancel. That is tried first, so a click that
    // stopped a build neither saves nor starts a new one.
    if (item && KPLSiteBuildRun::cancelBuild(item->uuid())) {
        return;
    }
    saveCatData();
    if (KPLTreeViewControllerInterface *tree = treeViewVC()) {
        tree->buildSiteAction(sender);
    }
}

void KPLCatEditSiteOnViewController::clearAndRebuildSite(QObject *sender)
{
    // Stored first, as in buildSite(), so that the rebuild works with the values now in the form.
    saveCatData();
    if (KPLTreeViewControllerInterface *tree = treeViewVC()) {
        tree->clearAndRebuildSiteAction(sender);
    }
}

void KPLCatEditSiteOnViewController::previewSite(QObject *sender)
{
    if (KPLTreeViewControllerInterface *tree = treeViewVC()) {
        tree->previewSiteAction(sender);
    }
}

void KPLCatEditSiteOnViewController::showBuildPathInFinder(QObject *sender)
{
    if (KPLTreeViewControllerInterface *tree = treeViewVC()) {
        tree->openBuildPathInFinderAction(sender);
    }
}

void KPLCatEditSiteOnViewController::changeBuildPath(QObject *sender)
{
    // The sites' folder is chosen on the Library & Backup pane (index 3).
    if (const AppOwners owners = AppOwners::of(appDelegate()); !owners.isEmpty()) {
        owners.windows->openPreferencesPane(3);
    }
}

void KPLCatEditSiteOnViewController::reloadSkinList(QObject *)
{
    // Taken before setupSkinList() clears the list. If that theme's folder is gone, the search
    // fails and the refilled list keeps its own selection. The row is not touched until the next
    // saveCatData().
    const QString selected = m_puSkinList->currentText();
    setupSkinList();
    const int index = m_puSkinList->findText(selected, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        m_puSkinList->setCurrentIndex(index);
    }
}

void KPLCatEditSiteOnViewController::editSkinList(QObject *)
{
    if (!m_skinPath.isEmpty()) {
        // Opens the folder that holds all themes, not that of the selected one.
        UrlOpener::openExternally(QUrl::fromLocalFile(m_skinPath), view()->window());
    }
}

void KPLCatEditSiteOnViewController::openAdvacedSettingsAction(QObject *)
{
    if (const AppOwners owners = AppOwners::of(appDelegate()); !owners.isEmpty()) {
        owners.windows->openExtensionPaneWithCatTree(catData());
    }
}

// Turns the site into a category of type kGeneralCategory. Only the type is changed in a freshly
// read row; what is typed in the form is not part of this store.
void KPLCatEditSiteOnViewController::setToLibCategory(QObject *)
{
    const KPLCatTreeItemPtr item = catData();
    if (!item || !dbManager()) {
        return;
    }
    bool readOk = true;
    std::optional<KPLDBCat> row = dbManager()->itemDBCatWithUUID(item->uuid(), &readOk);
    if (!row) {
        if (!readOk) {
            m_storeErrors.storeDidFail(KPLLocalizedString(QStringLiteral("The site settings could not be read from the library.")));
        }
        return;
    }
    row->setCatType(kGeneralCategory);
    const bool stored = dbManager()->saveItemDBCat(*row);
    m_storeErrors.storeDone(stored, KPLLocalizedString(QStringLiteral("The site settings could not be stored in the library.")));
    if (!stored) {
        return;
    }
    // Set after a successful store and before the notification, so that observers looking at the
    // item already find the new type.
    item->setCatType(kGeneralCategory);
    NotificationCenter::defaultCenter().post(KPLCatEditSiteChangeCatTypeOffNotification);
}

void KPLCatEditSiteOnViewController::commentAndShareCodeHelpBtn(QObject *)
{
    const QString address = commentAndShareCodeHelpURL();
    if (!address.isEmpty()) {
        UrlOpener::openExternally(QUrl(address), view()->window());
    }
}

void KPLCatEditSiteOnViewController::saveAllDocuments(QObject *)
{
    const AppOwners owners = AppOwners::of(appDelegate());
    // The document controller may be absent even when the owners are there, so both are tested.
    if (!owners.isEmpty() && owners.services->documentController()) {
        owners.services->documentController()->saveAllDocuments();
    }
}

void KPLCatEditSiteOnViewController::openWebsiteHTMLFileToPreview(const QString &path)
{
    const AppOwners owners = AppOwners::of(appDelegate());
    if (owners.isEmpty() || path.isEmpty()) {
        return;
    }
    // Access to the build folder is started before the file is opened: on sandboxed macOS, a file
    // outside the container that the user once granted can be reached only while such access is
    // active. Without a window an empty library URL is passed.
    owners.libraries->libraryURLStartAccessingSecurityScopedResourceByURL(
        owners.libraries->libraryModeBuildSiteURLByLibURL(winCtl() ? winCtl()->libraryURL() : QUrl()));

    UrlOpener::openExternally(QUrl::fromLocalFile(path), view()->window());
}
