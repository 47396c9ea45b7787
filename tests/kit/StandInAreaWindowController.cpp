#include "tests/kit/StandInAreaWindowController.h"

#include "tests/kit/StandInDocumentController.h"

#include "app/KPLDocument.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"

void StandInAreaWindowController::makeKeyAndOrderFront(QObject *) {}

void StandInAreaWindowController::parseAllTextHihlightNow() {}

KPLDocument *StandInAreaWindowController::document() const
{
    for (KPLDocument *open : documents->documents()) {
        auto *doc = open;
        if (doc->windowControllers().contains(const_cast<StandInAreaWindowController *>(this))) {
            return doc;
        }
    }
    return nullptr;
}

KPLEditorWrapViewController *StandInAreaWindowController::editorWrapViewVC() const
{
    return area;
}

KPLEditorViewController *StandInAreaWindowController::currentEditorViewController() const
{
    return area ? area->editorVC() : nullptr;
}

bool StandInAreaWindowController::isEditorOnlyMode() const
{
    return editorOnly;
}

bool StandInAreaWindowController::isInFullScreen() const
{
    return fullScreen;
}

void StandInAreaWindowController::synchronizeWindowTitleWithDocumentName()
{
    KPLEditorViewController *pane = currentEditorViewController();
    KPLDocument *doc = pane ? pane->doc() : nullptr;
    title = doc ? doc->documentTitleRemoveMark() : QString();
}
