#include "app/KPLUnsavedTextQuestion.h"

#include "app/AppOwners.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/SharedServices.h"
#include "core/LocalizedStrings.h"

#include <QPointer>

#include <memory>

namespace {

using Pending = QList<QPointer<KPLDocument>>;

KPLAlert questionFor(KPLDocument *doc, bool deleting)
{
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    // A library document's file is named after its id: the question about deleting it names its title.
    const QString name = deleting && doc->isLibraryDocument() ? doc->documentTitleRemoveMark() : doc->displayName();
    alert.messageText = KPLLocalizedString(QStringLiteral("Do you want to save the changes to “%1”?")).arg(name);
    alert.informativeText = deleting
        ? KPLLocalizedString(QStringLiteral("The document is being deleted for good. Your edits are lost if you "
                                            "don't save them to a file of your own."))
        : doc->fileURL().isEmpty()
        ? KPLLocalizedString(QStringLiteral("This document was never saved. Its text is lost if you don't save it."))
        : doc->isLibraryDocument() && !doc->isFileDeleted()
        ? KPLLocalizedString(QStringLiteral("It is no longer in the library. Your edits are lost if you don't save "
                                            "them to a file of your own."))
        : KPLLocalizedString(QStringLiteral("Its file was deleted. Your text is lost if you don't save it."));
    alert.buttons = {KPLLocalizedString(QStringLiteral("Save...")), KPLLocalizedString(QStringLiteral("Don't Save")),
                     KPLLocalizedString(QStringLiteral("Cancel"))};
    return alert;
}

void askNext(std::shared_ptr<Pending> pending, bool deleting, std::function<void()> proceed)
{
    while (!pending->isEmpty()) {
        QPointer<KPLDocument> doc = pending->takeFirst();
        if (!doc || !(deleting ? doc->isDocumentEdited() : doc->wouldLoseTextOnClose())) {
            continue;
        }
        SharedServices *services = AppOwners::of(doc->appDelegate()).services;
        if (!services) {
            // Nobody to ask: the text is not given up.
            return;
        }
        if (!deleting && doc->isDocumentEdited() && doc->isOutsideChangeUnanswered()) {
            // The question the user closed earlier comes back, now with a way to cancel.
            if (!doc->answerOutsideChangeBeforeClosing()) {
                return;
            }
            continue;
        }
        const int answer = services->alertPresenter()->runModal(questionFor(doc, deleting));
        if (answer == KPLUnsavedTextQuestion::DontSave) {
            doc->letTextGo();
            continue;
        }
        if (answer != KPLUnsavedTextQuestion::Save) {
            return;
        }
        auto next = [pending, deleting, proceed](bool saved) {
            if (saved) {
                askNext(pending, deleting, proceed);
            }
        };
        if (deleting) {
            doc->runSaveAsPanel(next);
        } else {
            doc->saveBeforeClosing(next);
        }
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
    askNext(std::move(pending), false, std::move(proceed));
}

void KPLUnsavedTextQuestion::resolveBeforeDeleting(const QList<KPLDocument *> &documents, std::function<void()> proceed)
{
    auto pending = std::make_shared<Pending>();
    for (KPLDocument *doc : documents) {
        if (doc && !pending->contains(doc)) {
            pending->append(doc);
        }
    }
    askNext(std::move(pending), true, std::move(proceed));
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
        for (KPLDocument *doc : controller->documents()) {
            if (doc) {
                open << doc;
            }
        }
    }
    return open;
}
