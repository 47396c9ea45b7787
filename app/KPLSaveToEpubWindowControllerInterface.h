#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class KPLCatTreeItem;
class KPLDocument;
class KPLLibraryListDataItem;
class QObject;
class QWidget;

// Posted by the EPUB export sheet when it is to be closed (object: the sheet's controllerObject(),
// user info {"tag": 11}, also after a save); the window that began the sheet ends it.
inline const QString kKPLSaveToEpubWindowControllerButtonClicked =
    QStringLiteral("kKPLSaveToEpubWindowControllerButtonClicked");

// What a main window, its document list and its category tree need of the EPUB export sheet,
// which lives in a higher library. The export library installs the maker; a window makes one
// sheet on first use and reuses it for every export.
class KPLSaveToEpubWindowControllerInterface
{
public:
    virtual ~KPLSaveToEpubWindowControllerInterface();

    // Makes a book of `doc` (a library document) from now on; fills the sheet again when its
    // window exists.
    virtual void setDoc(KPLDocument *doc) = 0;
    // Makes a book of these list rows, in this order, from the library at `libraryURL` (empty: the
    // main library) from now on; fills the sheet again when its window exists.
    virtual void setupExportToLibraryListItems(const QList<std::shared_ptr<KPLLibraryListDataItem>> &items,
                                               const QUrl &libraryURL) = 0;
    // Makes a book of the category `cat` with all its sub-categories from now on; fills the sheet
    // again when its window exists.
    virtual void setupExportToLibraryCat(const std::shared_ptr<KPLCatTreeItem> &cat, const QUrl &libraryURL) = 0;
    // The sheet's window, made on first use.
    virtual QWidget *window() = 0;
    // The object its notification is posted with.
    virtual QObject *controllerObject() = 0;

    using Maker = std::function<KPLSaveToEpubWindowControllerInterface *()>;
    static void setMaker(Maker maker);
    // Whether a maker is installed (answered without making anything).
    static bool hasMaker();
    // A new sheet (owned by the caller); null when no maker is installed.
    static KPLSaveToEpubWindowControllerInterface *make();
};
