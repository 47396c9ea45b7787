/*
 * Common ground for popovers that edit one category of a library. It keeps the edited tree item
 * together with the database manager of the window's library, and subclasses fill their fields in
 * setupData(), which runs when the view loads and again when a category is set on a loaded view.
 * Saving goes through the record to the database, then to the tree item, then to observers of a
 * rename. The remaining helpers translate date formats and resolve the site's build and theme
 * folders.
 */
#include "library/KPLCatEditBaseViewController.h"

#include "editor/KPLEditorViewController.h"

#include "app/AppDelegatePointer.h"
#include "app/LibraryRegistry.h"
#include "app/StorageLocations.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

KPLCatEditBaseViewController::KPLCatEditBaseViewController(QObject *parent) : KPLPopoverViewController(parent) {}

KPLCatEditBaseViewController::~KPLCatEditBaseViewController() = default;

void KPLCatEditBaseViewController::setCatData(const KPLCatTreeItemPtr &item)
{
    // A null item keeps the previous category and manager, and the same item skips the lookup; a
    // loaded view is refilled in either case.
    if (item && item != m_catData) {
        m_catData = item;
        LibraryRegistry *libraries = owners().libraries;
        // The manager is looked up only here, so the window controller has to be set before the
        // item; without it the manager is null and catRecord() stays empty.
        m_dbManager = libraries && m_winCtl ? libraries->libraryModeDBManagerByURL(m_winCtl->libraryURL()) : nullptr;
    }
    if (isViewLoaded()) {
        setupData();
    }
}

void KPLCatEditBaseViewController::viewDidLoad()
{
    translateUI();
    setupData();
}

QLineEdit *KPLCatEditBaseViewController::addNameRow(QWidget *view, QGridLayout *grid, int row, QLabel **label)
{
    *label = new QLabel(view);
    (*label)->setObjectName(QStringLiteral("tranName"));
    auto *field = new QLineEdit(view);
    field->setObjectName(QStringLiteral("tbName"));
    field->setMinimumWidth(200);
    closePopoverOnReturn(field);
    grid->addWidget(*label, row, 0);
    grid->addWidget(field, row, 1);
    return field;
}

// Needs a manager, which a record obtained from catRecord() implies. The caller's record is
// changed too.
void KPLCatEditBaseViewController::saveCatRecordWithName(KPLDBCat &record, const QString &name)
{
    // Compared before setName(), after which the old name is gone.
    const bool nameChanged = name != record.name();
    record.setName(name);
    m_dbManager->saveItemDBCat(record);
    if (m_catData) {
        m_catData->setName(record.name());
    }
    // The record is saved even under an unchanged name, but only a rename is announced.
    if (nameChanged) {
        NotificationCenter::defaultCenter().post(kKPLLibraryCategoryItemDidChangedNotification, nullptr,
                                                 {{QStringLiteral("uuid"), record.uuid()}});
    }
}

AppDelegate *KPLCatEditBaseViewController::appDelegate() const
{
    return AppDelegatePointer::runningApplication();
}

AppOwners KPLCatEditBaseViewController::owners() const
{
    return AppOwners::of(appDelegate());
}

std::optional<KPLDBCat> KPLCatEditBaseViewController::catRecord() const
{
    return m_catData && m_dbManager ? m_dbManager->itemDBCatWithUUID(m_catData->uuid()) : std::nullopt;
}

// Pairs of a sample date as title and its pattern as value. Both lookups below take the first
// exact match, so titles and patterns must each stay unique.
QList<KPLCatEditBaseViewController::DateFormat> KPLCatEditBaseViewController::dateFormatArray()
{
    return {
        {QStringLiteral("2014/10/24"), QStringLiteral("yyyy/M/d")},
        {QStringLiteral("2014/10/24 10:24 AM"), QStringLiteral("yyyy/M/d H:m aa")},
        {QStringLiteral("10/24/2014"), QStringLiteral("M/d/yyyy")},
        {QStringLiteral("10/24/2014 10:24 AM"), QStringLiteral("M/d/yyyy H:m aa")},
        {QStringLiteral("10/24"), QStringLiteral("M/d")},
        {QStringLiteral("10/24 10:24 AM"), QStringLiteral("M/d H:m aa")},
    };
}

// "M/d" gives "10/24"; an unlisted pattern gives an empty string.
QString KPLCatEditBaseViewController::dateFormatTitleByValue(const QString &value)
{
    for (const DateFormat &format : dateFormatArray()) {
        if (format.second == value) {
            return format.first;
        }
    }
    return {};
}

QString KPLCatEditBaseViewController::dateFormatValueByTitle(const QString &title)
{
    for (const DateFormat &format : dateFormatArray()) {
        if (format.first == title) {
            return format.second;
        }
    }
    return {};
}

QString KPLCatEditBaseViewController::fullBuildPath(const QString &relative) const
{
    LibraryRegistry *libraries = owners().libraries;
    if (!libraries) {
        return {};
    }
    const QString base = libraries->libraryModeBuildSiteURLByLibURL(m_winCtl ? m_winCtl->libraryURL() : QUrl()).toLocalFile();
    // An empty base is returned as it is; joined with "blog" it would become "/blog", a folder at
    // the file system's root.
    if (relative.isEmpty() || base.isEmpty()) {
        return base;
    }
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

QUrl KPLCatEditBaseViewController::fullBuildURL(const QString &relative) const
{
    const QString path = fullBuildPath(relative);
    // The closing slash marks a folder, so relative links resolve inside it instead of beside it.
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path + QLatin1Char('/'));
}

QString KPLCatEditBaseViewController::fullSkinPath() const
{
    StorageLocations *storage = owners().storage;
    return storage ? storage->applicationThemesDirectorySiteThemes().toLocalFile() : QString();
}

QList<quint64> KPLCatEditBaseViewController::listOrderTypesSorted()
{
    return KPLDBCat::listOrderTypesSorted();
}

QMap<quint64, QString> KPLCatEditBaseViewController::dicListOrderTypeTagNameMaps()
{
    return KPLDBCat::dicListOrderTypeTagNameMaps();
}
