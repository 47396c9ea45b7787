#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class KPLDocument;
class QObject;
class QWidget;

// Posted by the PDF export sheet when it is to be closed (object: the sheet's controllerObject(),
// user info {"tag": 11}); the window that began the sheet ends it.
inline const QString kKPLSaveToPDFWindowControllerButtonClicked =
    QStringLiteral("kKPLSaveToPDFWindowControllerButtonClicked");

// What a main window needs of the PDF export sheet, which lives in a higher library. The export
// library installs the maker; a window makes one sheet on first use and reuses it.
class KPLSaveToPDFWindowControllerInterface
{
public:
    virtual ~KPLSaveToPDFWindowControllerInterface();

    // Exports `doc` (its whole text) from now on; reloads the sheet when its window exists.
    virtual void setDoc(KPLDocument *doc) = 0;
    // Exports these library document files joined with page breaks from now on, with the
    // library's docs folder as base of their relative links; reloads when the window exists.
    virtual void setupExportLibraryDocs(const QList<QUrl> &docs, const QUrl &baseURL) = 0;
    // The sheet's window, made on first use.
    virtual QWidget *window() = 0;
    // The object its notification is posted with.
    virtual QObject *controllerObject() = 0;

    using Maker = std::function<KPLSaveToPDFWindowControllerInterface *()>;
    static void setMaker(Maker maker);
    // Whether a maker is installed (answered without making anything).
    static bool hasMaker();
    // A new sheet (owned by the caller); null when no maker is installed.
    static KPLSaveToPDFWindowControllerInterface *make();
};
