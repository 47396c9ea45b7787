#include "launch/WindowSheets.h"

#include "publish/core/KPLPublishingServiceItem.h"
#include "export/KPLSaveToEpubWindowController.h"
#include "export/KPLSaveToImageWindowController.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "library/KPLBaseWindowController.h"
#include "publish/KPLPublishingSheets.h"
#include "upload/KPLLocalImagesUploadWindowController.h"

WindowSheets::WindowSheets(KPLBaseWindowController *window) : QObject(window), m_window(window)
{
    window->addSheetOwner(this);
    connect(window, &KPLBaseWindowController::saveToImageRequested, this, [this](KPLDocument *doc) {
        if (KPLSaveToImageWindowController *sheet = imageSheet()) {
            sheet->setDoc(doc);
            begin(sheet->window());
        }
    });
    connect(window, &KPLBaseWindowController::saveToPdfRequested, this, [this](KPLDocument *doc) {
        if (KPLSaveToPDFWindowController *sheet = pdfSheet()) {
            sheet->setDoc(doc);
            begin(sheet->window());
        }
    });
    connect(window, &KPLBaseWindowController::libraryDocsToPdfRequested, this,
            [this](const QList<QUrl> &docs, const QUrl &baseURL) {
                if (KPLSaveToPDFWindowController *sheet = pdfSheet()) {
                    sheet->setupExportLibraryDocs(docs, baseURL);
                    begin(sheet->window());
                }
            });
    connect(window, &KPLBaseWindowController::saveToEpubRequested, this, [this](KPLDocument *doc) {
        if (KPLSaveToEpubWindowController *sheet = epubSheet()) {
            sheet->setDoc(doc);
            begin(sheet->window());
        }
    });
    connect(window, &KPLBaseWindowController::libraryListItemsToEpubRequested, this,
            [this](const QList<std::shared_ptr<KPLLibraryListDataItem>> &items, const QUrl &libraryURL) {
                if (KPLSaveToEpubWindowController *sheet = epubSheet()) {
                    sheet->setupExportToLibraryListItems(items, libraryURL);
                    begin(sheet->window());
                }
            });
    connect(window, &KPLBaseWindowController::libraryCategoryToEpubRequested, this,
            [this](const std::shared_ptr<KPLCatTreeItem> &cat, const QUrl &libraryURL) {
                if (KPLSaveToEpubWindowController *sheet = epubSheet()) {
                    sheet->setupExportToLibraryCat(cat, libraryURL);
                    begin(sheet->window());
                }
            });
    connect(window, &KPLBaseWindowController::uploadLocalImagesRequested, this, [this](KPLDocument *doc) {
        if (KPLLocalImagesUploadWindowController *sheet = uploadSheet()) {
            sheet->setDoc(doc);
            begin(sheet->window());
        }
    });
    connect(window, &KPLBaseWindowController::publishRequested, this,
            [this](const KPLPublishingServiceItemPtr &item) {
                if (KPLPublishingSheets *sheets = publishingSheets()) {
                    sheets->publishDocumentToService(item);
                }
            });
}

WindowSheets::~WindowSheets() = default;

template <typename Sheet>
Sheet *WindowSheets::sheetOnFirstUse(std::unique_ptr<Sheet> &slot)
{
    if (!slot && m_window) {
        slot = std::make_unique<Sheet>();
        slot->setDoc(m_window->theDoc());
        Sheet *sheet = slot.get();
        connect(sheet, &Sheet::buttonClicked, this, [this, sheet](int tag) {
            if (m_window) {
                m_window->endSheet(sheet->window(), tag);
            }
        });
    }
    return slot.get();
}

KPLSaveToImageWindowController *WindowSheets::imageSheet()
{
    return sheetOnFirstUse(m_image);
}

KPLSaveToPDFWindowController *WindowSheets::pdfSheet()
{
    return sheetOnFirstUse(m_pdf);
}

KPLSaveToEpubWindowController *WindowSheets::epubSheet()
{
    return sheetOnFirstUse(m_epub);
}

KPLLocalImagesUploadWindowController *WindowSheets::uploadSheet()
{
    return sheetOnFirstUse(m_upload);
}

KPLPublishingSheets *WindowSheets::publishingSheets()
{
    if (!m_publishingSheets && m_window) {
        QPointer<KPLBaseWindowController> window = m_window;
        m_publishingSheets = std::make_unique<KPLPublishingSheets>(
            m_window->window(), [window]() -> KPLDocument * { return window ? window->theDoc() : nullptr; });
    }
    return m_publishingSheets.get();
}

void WindowSheets::begin(QWidget *sheet)
{
    if (m_window) {
        m_window->beginSheet(sheet);
    }
}
