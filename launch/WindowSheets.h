#pragma once

#include "publish/core/KPLPublishingServiceItem.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class KPLBaseWindowController;
class KPLCatTreeItem;
class KPLDocument;
class KPLLibraryListDataItem;
class KPLLocalImagesUploadWindowController;
class KPLPublishingSheets;
class KPLSaveToEpubWindowController;
class KPLSaveToImageWindowController;
class KPLSaveToPDFWindowController;
class QWidget;

// The export, upload and publish sheets of one main window, answering the window's requests for
// them. Each kind is made on its first request, given the window's current document and reused
// for the window's life; a request gives it what to work on and begins it on the window, and the
// window ends it when the sheet emits buttonClicked. The window deletes this object
// before its own widgets.
class WindowSheets : public QObject
{
    Q_OBJECT
public:
    explicit WindowSheets(KPLBaseWindowController *window);
    ~WindowSheets() override;

private:
    KPLSaveToImageWindowController *imageSheet();
    KPLSaveToPDFWindowController *pdfSheet();
    KPLSaveToEpubWindowController *epubSheet();
    KPLLocalImagesUploadWindowController *uploadSheet();
    KPLPublishingSheets *publishingSheets();
    template <typename Sheet>
    Sheet *sheetOnFirstUse(std::unique_ptr<Sheet> &slot);
    void begin(QWidget *sheet);

    QPointer<KPLBaseWindowController> m_window;
    std::unique_ptr<KPLPublishingSheets> m_publishingSheets;
    std::unique_ptr<KPLSaveToImageWindowController> m_image;
    std::unique_ptr<KPLSaveToPDFWindowController> m_pdf;
    std::unique_ptr<KPLSaveToEpubWindowController> m_epub;
    std::unique_ptr<KPLLocalImagesUploadWindowController> m_upload;
};
