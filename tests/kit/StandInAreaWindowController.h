#pragma once

#include "app/KPLBaseWindowControllerInterface.h"

#include <QObject>

class StandInDocumentController;

// The controller of a plain widget that shows an editor area as a main window would, for tests,
// benchmarks and developer-command runs: its document is the open document that holds it as a
// window controller.
struct StandInAreaWindowController : QObject, KPLBaseWindowControllerInterface {
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    StandInDocumentController *documents = nullptr;
    KPLEditorWrapViewController *area = nullptr;
    bool editorOnly = false;
    bool fullScreen = false;
    // The title a main window would show: its shown document's, as of the last title update.
    QString title;

    void makeKeyAndOrderFront(QObject *sender) override;
    void parseAllTextHihlightNow() override;
    KPLDocument *document() const override;
    KPLEditorWrapViewController *editorWrapViewVC() const override;
    KPLEditorViewController *currentEditorViewController() const override;
    bool isEditorOnlyMode() const override;
    bool isInFullScreen() const override;
    void synchronizeWindowTitleWithDocumentName() override;
};
