#pragma once

#include <QString>

#include <functional>

class KPLDocument;
class QObject;
class QWidget;

// Posted by the local-images upload sheet when it is to be closed (object: the sheet's
// controllerObject(), user info {"tag": 11}); the window that began the sheet ends it.
inline const QString kKPLLocalImagesUploadWindowControllerButtonClicked =
    QStringLiteral("kKPLLocalImagesUploadWindowControllerButtonClicked");

// What a main window needs of the sheet that uploads a document's local images, which lives in a
// higher library. The upload library installs the maker; a window makes one sheet on first use,
// gives it the current document each time and begins its window as a sheet.
class KPLLocalImagesUploadWindowControllerInterface
{
public:
    virtual ~KPLLocalImagesUploadWindowControllerInterface();

    // Works on `doc` from now on; reads its images, accounts and upload record again when the
    // window exists.
    virtual void setDoc(KPLDocument *doc) = 0;
    // The sheet's window, made on first use.
    virtual QWidget *window() = 0;
    // The object its notification is posted with.
    virtual QObject *controllerObject() = 0;

    using Maker = std::function<KPLLocalImagesUploadWindowControllerInterface *()>;
    static void setMaker(Maker maker);
    // Whether a maker is installed (answered without making anything).
    static bool hasMaker();
    // A new sheet (owned by the caller); null when no maker is installed.
    static KPLLocalImagesUploadWindowControllerInterface *make();
};
