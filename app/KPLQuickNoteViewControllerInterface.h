#pragma once

#include <functional>

class QMimeData;
class QWidget;

// What the quick-note status item needs of the note editor it shows in its popover. The editor
// library installs the maker; the status item makes one editor on first use and keeps it.
class KPLQuickNoteViewControllerInterface
{
public:
    using Maker = std::function<KPLQuickNoteViewControllerInterface *()>;

    virtual ~KPLQuickNoteViewControllerInterface();
    // The editor's widget (owned by the controller's owner once placed in the popover).
    virtual QWidget *view() = 0;
    // Puts what was dropped at the end of the note.
    virtual void performDragWithDraggingInfo(const QMimeData *data) = 0;
    // The popover was shown / closed: focus and caret, and saving the note.
    virtual void viewDidAppear() = 0;
    virtual void viewDidDisappear() = 0;

    static void setMaker(Maker maker);
    // A new editor (owned by the caller); null when no maker is installed.
    static KPLQuickNoteViewControllerInterface *make();
};
