#include "app/KPLDocumentControllerInterface.h"

#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLDocument.h"

void KPLDocumentControllerInterface::openDocumentInNewWindow(const QUrl &url, WindowOpenCompletion completion)
{
    openDocumentWithContentsOfURL(url, true, [completion = std::move(completion)](KPLDocument *document, bool) {
        const QList<KPLBaseWindowControllerInterface *> windows =
            document ? document->documentWindowControllers() : QList<KPLBaseWindowControllerInterface *>();
        if (completion) {
            completion(document, windows.value(0));
        }
    });
}
