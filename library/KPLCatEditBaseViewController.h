#pragma once

#include <optional>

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
// the category changes, so `winCtl` comes first), the window and the popover; it knows the site
// date formats and the site folders. The popover is a frameless pop-up holding the view; Return in
// a text field the controller watches closes it, and every close calls `viewWillClose`, then
// `viewDidClose`. Main thread only.
class KPLCatEditBaseViewController : public QObject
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

    // The view, made on first use (`loadView`, then `viewDidLoad`).
    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }

    // The pop-up window that shows the view, made on first use.
    QWidget *popover();
    // Shows the popover below `anchor` (global coordinates).
    void showPopover(const QRect &anchor);
    // Closes the popover; a popover that is not on screen is closed all the same (its close hooks
    // run).
    void closePopover();

    // Hooks of a closing popover; nothing in the base.
    virtual void viewWillClose() {}
    virtual void viewDidClose() {}
    // Takes the popover off the screen without the close hooks (its content is being replaced).
    void dismissPopoverWithoutClosing();

signals:
    // The popover is closing, before `viewWillClose`.
    void popoverWillClose();

public:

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
    virtual QWidget *loadView() = 0;
    // Sets the texts (`translateUI`), then fills the fields (`setupData`).
    virtual void viewDidLoad();
    virtual void translateUI() {}
    // Return in `field` closes the popover.
    void closePopoverOnReturn(QLineEdit *field);
    // Adds the name row to `grid` at `row`: the label "tranName" (returned in `label`) and the
    // field "tbName", whose Return closes the popover.
    QLineEdit *addNameRow(QWidget *view, QGridLayout *grid, int row, QLabel **label);
    // Stores `record` with `name`, renames the edited tree item and announces a changed name.
    void saveCatRecordWithName(KPLDBCat &record, const QString &name);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popoverDidClose();

    KPLCatTreeItemPtr m_catData;
    std::shared_ptr<KPLDBManager> m_dbManager;
    KPLLibraryWindowControllerInterface *m_winCtl = nullptr;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_popover;
    bool m_isDismissing = false;
};
