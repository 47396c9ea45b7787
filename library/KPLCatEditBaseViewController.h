#pragma once

#include <optional>

#include "app/AppOwners.h"
#include "library/KPLPopoverViewController.h"
#include "librarydb/KPLCatTreeItem.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

// Posted (no object, no user info) after a site popover turned its site into a general category.
inline const QString KPLCatEditSiteChangeCatTypeOffNotification =
    QStringLiteral("KPLCatEditSiteChangeCatTypeOffNotification");
// Posted (no object, no user info) after a general category was made a site category.
inline const QString KPLCatEditSiteChangeCatTypeOnNotification =
    QStringLiteral("KPLCatEditSiteChangeCatTypeOnNotification");

class AppDelegate;
class KPLDBCat;
class KPLDBManager;
class KPLLibraryWindowControllerInterface;
class QGridLayout;
class QLabel;
class QLineEdit;

// The base of the category popovers of the library tree. It holds the category being edited
// (`catData`), the database manager of the library window's library (`dbManager`, taken whenever
// the category changes, so `winCtl` comes first) and the window; it knows the site date formats
// and the site folders. Every close of the popover, of one not on screen too, calls
// `viewWillClose`, then `viewDidClose`. Main thread only.
class KPLCatEditBaseViewController : public KPLPopoverViewController
{
    Q_OBJECT
public:
    using DateFormat = QPair<QString, QString>; // title (a sample date), pattern

    explicit KPLCatEditBaseViewController(QObject *parent = nullptr);
    ~KPLCatEditBaseViewController() override;

    KPLCatTreeItemPtr catData() const { return m_catData; }
    // Takes a different item and the database manager of `winCtl`'s library, then refills the
    // fields of a loaded view (`setupData`). A null item changes nothing.
    virtual void setCatData(const KPLCatTreeItemPtr &item);
    // Fills the fields from the stored category; nothing in the base.
    virtual void setupData() {}
    std::shared_ptr<KPLDBManager> dbManager() const { return m_dbManager; }
    // The stored row of the edited category; nothing without a category, a manager or a row.
    std::optional<KPLDBCat> catRecord() const;
    KPLLibraryWindowControllerInterface *winCtl() const { return m_winCtl; }
    void setWinCtl(KPLLibraryWindowControllerInterface *winCtl) { m_winCtl = winCtl; }
    AppDelegate *appDelegate() const;
    // The owners of appDelegate(); empty without one.
    AppOwners owners() const;

    static QList<DateFormat> dateFormatArray();
    // The title of a pattern (or of a title) of the table; empty when none.
    static QString dateFormatTitleByValue(const QString &value);
    static QString dateFormatValueByTitle(const QString &title);

    // The library's folder for built sites joined with `relative` (the folder itself for an
    // empty path).
    QString fullBuildPath(const QString &relative) const;
    QUrl fullBuildURL(const QString &relative) const;
    // The site themes folder.
    QString fullSkinPath() const;
    static QList<quint64> listOrderTypesSorted();
    static QMap<quint64, QString> dicListOrderTypeTagNameMaps();

protected:
    // Sets the texts (`translateUI`), then fills the fields (`setupData`).
    void viewDidLoad() override;
    virtual void translateUI() {}
    // Adds the name row to `grid` at `row`: the label "tranName" (returned in `label`) and the
    // field "tbName", whose Return closes the popover.
    QLineEdit *addNameRow(QWidget *view, QGridLayout *grid, int row, QLabel **label);
    // Stores `record` with `name`, renames the edited tree item and announces a changed name.
    void saveCatRecordWithName(KPLDBCat &record, const QString &name);

private:
    KPLCatTreeItemPtr m_catData;
    std::shared_ptr<KPLDBManager> m_dbManager;
    KPLLibraryWindowControllerInterface *m_winCtl = nullptr;
};
