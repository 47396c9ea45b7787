#pragma once

#include <QString>

#include <functional>

class KPLDocument;
class QObject;
class QWidget;

// Posted by the image export sheet when it is to be closed (object: the sheet's
// controllerObject(), user info {"tag": 11}); the window that began the sheet ends it.
inline const QString kKPLSaveToImageWindowControllerButtonClicked =
    QStringLiteral("kKPLSaveToImageWindowControllerButtonClicked");

// What a main window needs of the image export sheet, which lives in a higher library. The export
// library installs the maker; a window makes one sheet on first use and reuses it.
class KPLSaveToImageWindowControllerInterface
{
public:
    virtual ~KPLSaveToImageWindowControllerInterface();

    // Shows `doc`'s preview page from now on; reloads the sheet when its window exists.
    virtual void setDoc(KPLDocument *doc) = 0;
    // The sheet's window, made on first use.
    virtual QWidget *window() = 0;
    // The object its notification is posted with.
    virtual QObject *controllerObject() = 0;

    using Maker = std::function<KPLSaveToImageWindowControllerInterface *()>;
    static void setMaker(Maker maker);
    // Whether a maker is installed (answered without making anything).
    static bool hasMaker();
    // A new sheet (owned by the caller); null when no maker is installed.
    static KPLSaveToImageWindowControllerInterface *make();
};
