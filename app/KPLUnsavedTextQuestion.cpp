#include "app/KPLUnsavedTextQuestion.h"

#include "app/AppDelegate.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/SharedServices.h"
#include "core/LocalizedStrings.h"

#include <QPointer>

#include <memory>

namespace {

using Pending = QList<QPointer<KPLDocument>>;

KPLAlert questionFor(KPLDocument *doc)
{
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText =
        KPLLocalizedString(QStringLiteral("Do you want to save the changes to “%1”?")).arg(doc->displayName());
    alert.informativeText = doc->fileURL().isEmpty()
        ? KPLLocalizedString(QStringLiteral("This document was never saved. Its text is lost if you don't save it."))
        : KPLLocalizedString(QStringLiteral("Its file was deleted. Your text is lost if you don't save it."));
    alert.buttons = {KPLLocalizedString(QStringLiteral("Save...")), KPLLocalizedString(QStringLiteral("Don't Save")),
                     KPLLocalizedString(QStringLiteral("Cancel"))};
    return alert;
}

void askNext(std::shared_ptr<Pending> pending, std::function<void()> proceed)
{
    while (!pending->isEmpty()) {
        QPointer<KPLDocument> doc = pending->takeFirst();
        if (!doc || !doc->wouldLoseTextOnClose()) {
            continue;
        }
        AppDelegate *app = doc->appDelegate();
        if (!app) {
            // Nobody to ask: the text is not given up.
            return;
        }
        const int answer = app->sharedServices()->alertPresenter()->runModal(questionFor(doc));
        if (answer == KPLUnsavedTextQuestion::DontSave) {
            doc->letTextGo();
            continue;
        }
        if (answer != KPLUnsavedTextQuestion::Save) {
            return;
        }
        doc->saveBeforeClosing([pending, proceed](bool saved) {
            if (saved) {
                askNext(pending, proceed);
            }
        });
        return;
    }
    if (proceed) {
        proceed();
    }
}

} // namespace

void KPLUnsavedTextQuestion::resolve(const QList<KPLDocument *> &documents, std::function<void()> proceed)
{
    auto pending = std::make_shared<Pending>();
    for (KPLDocument *doc : documents) {
        if (doc && !pending->contains(doc)) {
            pending->append(doc);
        }
    }
    askNext(std::move(pending), std::move(proceed));
}

bool KPLUnsavedTextQuestion::anyWouldLoseText(const QList<KPLDocument *> &documents)
{
    for (KPLDocument *doc : documents) {
        if (doc && doc->wouldLoseTextOnClose()) {
            return true;
        }
    }
    return false;
}

QList<KPLDocument *> KPLUnsavedTextQuestion::openDocuments(KPLDocumentControllerInterface *controller)
{
    QList<KPLDocument *> open;
    if (controller) {
        for (KPLDocumentInterface *doc : controller->documents()) {
            if (auto *document = dynamic_cast<KPLDocument *>(doc)) {
                open << document;
            }
        }
    }
    return open;
}
