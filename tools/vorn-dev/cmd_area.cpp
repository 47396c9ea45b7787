// vorn-dev area: an off-screen stand-in main window around a real editor area, driven by steps.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tools/vorn-dev/DevKeys.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/PrefsText.h"
#include "tests/kit/StandInDocumentController.h"
#include "tests/kit/StandInAreaWindowController.h"

#include "app/LibraryRegistry.h"
#include "app/KPLBorderContainerView.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLToolbarViewController.h"
#include "editor/tabs/LITabButton.h"
#include "editor/tabs/LITabCell.h"
#include "editor/tabs/LITabControl.h"
#include "editor/tabs/LITabModel.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace CmdArea {

namespace {

// A step's form is written down in three places: here for the reader, in the pattern of
// wellFormed, and in the branches of runStep. A new step needs all three, since wellFormed refuses
// what its pattern does not know before runStep sees it.
const char kUsage[] =
    "area (--lib DIR | --folder DIR) [--size WxH] [--dark] [--set KEY=VALUE]... [--geometry] [--out FILE]\n"
    "      [--png OUT] STEP...\n"
    "      an off-screen stand-in window around a library (--lib) or external (--folder) editor area, with\n"
    "      stand-ins for the document list or folder tree and a document controller that opens files.\n"
    "      Steps: select:ID|PATH (single click in the list or tree), dclick:ID|PATH[,...], tab:N (tabs count\n"
    "      from 0), press:N:DX (DX px left of the close image), menu:N:close|others|left|right|confirm,\n"
    "      drag:N:M, close-current, next, prev, select-text:LOC:LEN, type:TEXT (into the shown pane),\n"
    "      delete:PATH (removed from disk, then announced), rename:OLD:NEW (the open document moves its\n"
    "      file, then it is announced), editor-only:0|1, full-screen:0|1, outline:0|1|2 (0 hides the\n"
    "      fixed outline, 1 left, 2 right), toolbar:TAG[:ITEM] (button TAG pressed, ITEM chosen from its\n"
    "      menu). After each step, once idle: STEP<TAB>TITLE:STATE<TAB>... in tab order (* after the\n"
    "      shown one, - without tabs), docs<TAB>N, saved<TAB>PATH per file written, notice<TAB>TEXT per\n"
    "      notice; with --geometry also tabbar H, toolbar H, inset L, outline left|right|none, editor X W.\n"
    "      --out writes the shown document's text at the end. PATHs are relative to the folder.";

// The stand-in window's controller: its document is the one that holds it.
struct DevWindowController : StandInAreaWindowController {
    // Not owned by this struct. runArea makes the widget and sets the pointer before the first
    // step, and showOutline passes it to the area.
    QWidget *outlineView = nullptr;
    // InsertPhotos leaves its name here and opens nothing, so pressing its toolbar button cannot
    // stop a run at a file dialog.
    QStringList actions;

    qint64 paneState() const override { return editorOnly ? KPLPaneStateEditorOnly : KPLPaneStateThreePanes; }

    // The flag changes first, so paneState() already answers with the new mode while the area
    // works out whether to show the tab bar and how far to indent it.
    void setEditorOnly(bool on)
    {
        editorOnly = on;
        area->checkTabControlHideORVisible();
        area->updateTabBarLeftInnerSpace();
    }
    void setFullScreen(bool on)
    {
        fullScreen = on;
        area->updateTabBarLeftInnerSpace();
    }
    // Type 0 hides the outline and leaves the stored side alone, so a later toggle can bring it
    // back where it was. For 1 (left) and 2 (right) the preference is written before the area is
    // asked to show the view.
    void showOutline(int type)
    {
        if (type == 0) {
            area->hideFixedOutlineView();
            return;
        }
        MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(type);
        area->showFixedOutlineViewWithView(outlineView);
    }
    void toggleShowPaneEditorOnly(QObject *) override { setEditorOnly(!editorOnly); }
    void toggleEditorAndPreviewViewMode(QObject *) override
    {
        if (KPLEditorViewController *pane = area->editorVC()) {
            pane->toggleEditorAndPreviewViewMode();
        }
    }
    void toggleEditorOnlyORPreviewOnlyMode(QObject *) override
    {
        if (KPLEditorViewController *pane = area->editorVC()) {
            pane->toggleEditorOnlyORPreviewOnlyMode();
        }
    }
    void InsertPhotos(QObject *) override { actions << QStringLiteral("InsertPhotos"); }
    void toggleShowOrHideOutlineView(QObject *) override
    {
        const bool shown = area->containerViewOutline()->isVisible();
        // A visible outline is hidden. A hidden one returns to the stored side, where 2 means
        // right and every other value, such as an unset 0, becomes 1. Passing that 0 on would hide
        // the outline instead of showing it.
        showOutline(shown ? 0 : (MyPreferences::sharedInstance()->documentOutlineDisplayType() == 2 ? 2 : 1));
    }
};

// Installed as Qt's message handler, it replaces the default output. Messages with this one
// beginning are dropped; the rest go to standard error in Qt's usual format, so real warnings stay
// visible.
void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// processEvents leaves out objects waiting through deleteLater, so those are sent by hand in
// between. The second call handles what the deletions cause, such as layout changes. Without the
// middle step a closed tab's widgets could still be around for the next event.
void settleOnce()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Mouse events enter through the window, so grabs and hover apply as for a real pointer. The
// target may go away on the way (a tab that closes), so the point is taken in the window first.
void sendMouseAt(QWidget *window, QPointF inWindow, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // Local and window position are the same, as the event is addressed to the window itself, and
    // Qt passes it on to the widget under the point. The window must have been shown before,
    // because windowHandle() is null until its native window exists.
    QMouseEvent event(type, inWindow, inWindow, window->mapToGlobal(inWindow), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &event);
    settleOnce();
}

void sendMouse(QWidget *target, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget *window = target->window();
    sendMouseAt(window, target->mapTo(window, local), type, button, buttons);
}

// The point is worked out once, so the release lands at the same place even if the press removes
// or moves the target. The move comes first to set the hover state. On release the set of held
// buttons is already empty, as with a real mouse.
void click(QWidget *target, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *window = target->window();
    const QPointF inWindow = target->mapTo(window, at);
    sendMouseAt(window, inWindow, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    sendMouseAt(window, inWindow, QEvent::MouseButtonPress, button, button);
    sendMouseAt(window, inWindow, QEvent::MouseButtonRelease, button, Qt::NoButton);
}

// Closes popups one by one from the top, since closing a submenu leaves its parent menu active.
// The events are handled after each close, so that the next look sees the popup gone.
void closePopups()
{
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        settleOnce();
    }
}

// Runs over the whole step, so runStep may index parts[1] and parts[2] without checking.
// "drag:0:2" passes, while "drag:0", "tab:-1" and "type:" do not; DX alone may be negative. The
// dot also matches line breaks, which lets type: carry several lines.
bool wellFormed(const QString &step)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:(?:select|dclick|type|delete):.+|tab:\\d+|press:\\d+:-?\\d+|menu:\\d+:(?:close|others|left|right|confirm)"
        "|drag:\\d+:\\d+|close-current|next|prev|select-text:\\d+:\\d+|rename:.+:.+|(?:editor-only|full-screen):[01]"
        "|outline:[012]|toolbar:\\d+(?::.+)?)$"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(step).hasMatch();
}

// Holds the state of one run for runArea, which fills it, and for runStep, which acts on it.
// Exactly one of library and folder is set once the arguments have been checked, and runStep picks
// its notifications by that.
class AreaRun
{
public:
    QString library;  // absolute, or empty
    QString folder;   // absolute, or empty
    std::shared_ptr<RecordingAlertPresenter> alerts;
    StandInDocumentController documents{kDevDocumentOptions};
    DevWindowController controller;
    std::unique_ptr<QWidget> window;
    // Belongs to window, which is its parent widget, so the pointer must not be used after window
    // has been reset.
    KPLEditorWrapViewController *area = nullptr;
    QObject browser; // the stand-in list or tree
    // Files written since the last step's output. The documents' onFileWritten callback adds to
    // it, and runArea prints and clears it after each step.
    QStringList saved;
    // How many of the recorded notices have been printed. The presenter hands over its whole list
    // each time, so this is where the next output starts.
    qsizetype noticesShown = 0;

    // An article id of the library, or a path inside the folder (relative paths from the folder).
    QString pathArg(const QString &text) const
    {
        // An absolute path is kept and a relative one starts at folder; then the path is tidied.
        // With folder /tmp/n, "sub/../a.md" becomes /tmp/n/a.md, the same spelling that "a.md"
        // gives.
        return QDir::cleanPath(QDir(folder).absoluteFilePath(text));
    }

    KPLEditorViewController *shownPane() const
    {
        KPLEditorViewController *pane = area->editorVC();
        // A pane that exists but is hidden counts as none. Visibility is asked relative to the
        // area, so the answer does not depend on the state of the window around it.
        return pane && pane->isVisibleTo(area) ? pane : nullptr;
    }

    // Waits at least 150 ms, then until the area has stopped animating, the pane is fully opaque
    // and the highlighter has no parse left. After 60 seconds it gives up without an error, and
    // the run goes on with the state as it is.
    void settle()
    {
        QElapsedTimer clock;
        clock.start();
        const QDeadlineTimer deadline(std::chrono::seconds{60});
        while (!deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The conditions are not looked at this early: right after a step its work may not
            // have begun, and the area would seem idle already.
            if (clock.elapsed() < 150) {
                continue;
            }
            // Asked for again on each turn, because the events just handled can replace or remove
            // the pane.
            KPLEditorViewController *pane = shownPane();
            const bool paneReady = !pane || !pane->doc() || pane->editorViewAlpha() >= 1.0;
            const bool parsed = !pane || !pane->highlighter() || !pane->highlighter()->hasPendingParse();
            if (!area->isAnimating() && paneReady && parsed) {
                break;
            }
        }
        settleOnce();
    }

    LITabButton *tabButton(int n)
    {
        // value(n) gives null for a number past the last tab, and the callers turn that into the
        // "no such tab" message. Otherwise the tab is scrolled into view first: the mouse events
        // go through the window, so one aimed at a tab scrolled out of sight would land on
        // something else.
        LITabButton *button = area->tabControl()->tabButtons().value(n);
        if (button) {
            area->tabControl()->scrollView()->ensureWidgetVisible(button, 0, 0);
            settleOnce();
        }
        return button;
    }

    // Two tabs with the second one shown give, for the step tab:1,
    // "tab:1<TAB>Notes:0<TAB>Plan:0*". An item without a state is printed as 0, and an area
    // without tabs as a lone "-".
    QString stateLine(const QString &step) const
    {
        QString line = step;
        const QList<KPLEditorTabItem *> &items = area->editorViewsArr();
        KPLEditorViewController *shown = shownPane();
        for (KPLEditorTabItem *item : items) {
            line += QLatin1Char('\t') + item->title() + QLatin1Char(':')
                + QString::number(area->tabStateOfItem(item).value_or(0));
            if (shown && item->VC() == shown) {
                line += QLatin1Char('*');
            }
        }
        if (items.isEmpty()) {
            line += QStringLiteral("\t-");
        }
        return line + QLatin1Char('\n');
    }

    QString geometryLines() const
    {
        QString outline = QStringLiteral("none");
        KPLBorderContainerView *pane = area->containerViewOutline();
        if (pane->isVisibleTo(area)) {
            // The border runs along the edge that faces the editor, so a border on the pane's left
            // edge means that the outline stands to the right.
            outline = pane->borderMask() == KPLBorderEdgeLeft ? QStringLiteral("right") : QStringLiteral("left");
        }
        const QRect editor = area->editorContainerView()->geometry();
        return QStringLiteral("tabbar %1\ntoolbar %2\ninset %3\noutline %4\neditor %5 %6\n")
            .arg(area->tabsBarHeightContranit())
            .arg(area->toolbarHeightContranit())
            .arg(area->tabsBarInnerSpaceWidthContranit())
            .arg(outline)
            .arg(editor.x())
            .arg(editor.width());
    }

    // An error message, or empty.
    QString runStep(const QString &step)
    {
        const QStringList parts = step.split(QLatin1Char(':'));
        const QString verb = parts.value(0);
        // Everything after the first colon, unlike parts, which is cut at each one. "type:a:b"
        // therefore types "a:b". Steps whose text may hold colons use rest, the others use parts.
        const QString rest = step.section(QLatin1Char(':'), 1);
        const bool isLib = !library.isEmpty();
        auto noTab = [&] { return QStringLiteral("step '%1': no such tab").arg(step); };
        if (verb == QLatin1String("select")) {
            // The notifications name browser as their sender, the same object that runArea gave
            // the area as its list or tree. An id that is no number becomes 0.
            if (isLib) {
                NotificationCenter::defaultCenter().post(kKPLListViewControllerSelectionDidChanged, &browser,
                                                         {{QStringLiteral("artUUID"), rest.toLongLong()}});
            } else {
                NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerSelectionFileDidChangeNotification,
                                                         &browser, {{QStringLiteral("path"), pathArg(rest)}});
            }
        } else if (verb == QLatin1String("dclick")) {
            // One notification carries the whole list, as a double click on several selected rows
            // does: "dclick:3,5" sends two items at once. A comma separates items, so a path given
            // here cannot contain one.
            QVariantList items;
            for (const QString &one : rest.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                items << (isLib ? QVariantMap{{QStringLiteral("artUUID"), one.toLongLong()}}
                                : QVariantMap{{QStringLiteral("path"), pathArg(one)}});
            }
            NotificationCenter::defaultCenter().post(isLib ? kKPLListViewControllerDidDoubleClicked
                                                           : kKPLExternalTreeViewControllerDoubleClickedFileNotification,
                                                     &browser, {{QStringLiteral("items"), items}});
        } else if (verb == QLatin1String("tab")) {
            LITabButton *button = tabButton(parts[1].toInt());
            if (!button) {
                return noTab();
            }
            click(button, QPointF(button->width() / 2.0, button->height() / 2.0));
        } else if (verb == QLatin1String("press")) {
            LITabButton *button = tabButton(parts[1].toInt());
            if (!button) {
                return noTab();
            }
            // DX counts to the left from the image's left edge. With the image at x = 120,
            // "press:0:3" clicks at 117, just beside it, and "press:0:-4" at 124, inside it.
            const QRectF image = button->cell()->popupRectWithFrame(QRectF(button->rect()));
            click(button, QPointF(image.x() - parts[2].toInt(), button->height() / 2.0));
        } else if (verb == QLatin1String("menu")) {
            LITabButton *button = tabButton(parts[1].toInt());
            if (!button) {
                return noTab();
            }
            const QPointF middle(button->width() / 2.0, button->height() / 2.0);
            QWidget *window = button->window();
            // Taken before the menu is used, because choosing "close" can delete the button. The
            // release at the end is sent through the window to this point and does not touch the
            // button again.
            const QPointF inWindow = button->mapTo(window, middle);
            sendMouse(button, QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton);
            sendMouse(button, QEvent::MouseButtonPress, middle, Qt::RightButton, Qt::RightButton);
            QList<QAction *> entries;
            // Separators are left out, so that the position of an entry matches the position of
            // its name in the list below.
            if (QMenu *menu = button->contextMenu()) {
                for (QAction *action : menu->actions()) {
                    if (!action->isSeparator()) {
                        entries << action;
                    }
                }
            }
            const QStringList names{QStringLiteral("close"), QStringLiteral("others"), QStringLiteral("left"),
                                    QStringLiteral("right"), QStringLiteral("confirm")};
            // Cannot be -1, since wellFormed lets only these five words through. An entry that is
            // disabled or not in the menu is not triggered, and the step still succeeds; the state
            // line then shows that nothing changed.
            const int which = int(names.indexOf(parts[2]));
            closePopups();
            if (which < entries.size() && entries[which]->isEnabled()) {
                entries[which]->trigger();
            }
            sendMouseAt(window, inWindow, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
        } else if (verb == QLatin1String("drag")) {
            LITabButton *button = tabButton(parts[1].toInt());
            const int from = parts[1].toInt();
            const int to = parts[2].toInt();
            // The source tab is checked through the button, the target against the number of
            // items, so both ends of the drag exist before the mouse goes down.
            if (!button || to >= area->editorViewsArr().size()) {
                return noTab();
            }
            LITabControl *bar = area->tabControl();
            const QPointF start(button->width() / 2.0, button->height() / 2.0);
            // From here on the position is counted in the bar, which stays where it is; the button
            // moves along with the drag and would shift the coordinates.
            const QPointF inBar = button->mapTo(bar, start);
            // One place further is kTabWidth - 1 pixels, so a drag from 0 to 2 covers twice that
            // to the right, and one from 2 to 0 the same to the left.
            const double distance = (to - from) * (LITabModel::kTabWidth - 1);
            sendMouse(button, QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
            sendMouse(button, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
            // The way is cut into moves of 5 pixels. A distance of 203 gives 41 moves: 5, 10 and
            // so on up to 200, then exactly 203, so rounding does not change where the tab is
            // dropped. With equal numbers there are no moves, just a press and a release.
            const int moves = int(std::ceil(std::abs(distance) / 5.0));
            for (int i = 1; i <= moves; ++i) {
                const double dx = (i == moves) ? distance : (distance < 0 ? -5.0 : 5.0) * i;
                sendMouse(bar, QEvent::MouseMove, inBar + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
            }
            sendMouse(bar, QEvent::MouseButtonRelease, inBar + QPointF(distance, 0), Qt::LeftButton, Qt::NoButton);
        } else if (verb == QLatin1String("close-current")) {
            area->closeTheCurrentTab();
        } else if (verb == QLatin1String("next")) {
            area->gotoToNextTabAction();
        } else if (verb == QLatin1String("prev")) {
            area->gotoToPrevTabAction();
        } else if (verb == QLatin1String("select-text") || verb == QLatin1String("type")) {
            KPLEditorViewController *pane = shownPane();
            if (!pane || !pane->doc()) {
                return QStringLiteral("step '%1': no pane is shown").arg(step);
            }
            KPLMDTextView *view = pane->textView();
            if (verb == QLatin1String("type")) {
                view->setFocus();
                for (const QChar c : rest) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(view, &press);
                    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(view, &release);
                }
            } else {
                const TextRange range{parts[1].toInt(), parts[2].toInt()};
                // The range may end at the very end of the text but not behind it:
                // "select-text:3:4" needs at least 7 characters, counted in UTF-16 units.
                if (range.end() > view->string().size()) {
                    return QStringLiteral("step '%1': the range lies outside the text").arg(step);
                }
                view->setSelectedRange(range);
            }
        } else if (verb == QLatin1String("delete")) {
            // The file is really removed from disk, a folder with everything in it, before the
            // notification goes out, so whoever receives it finds the path already gone. If the
            // removal fails, nothing is announced.
            const QString path = isLib ? QDir(library).absoluteFilePath(rest) : pathArg(rest);
            const QFileInfo info(path);
            const bool removed = info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
            if (!removed) {
                return QStringLiteral("step '%1': cannot delete %2").arg(step, path);
            }
            NotificationCenter::defaultCenter().post(kKPLDocumentFileDidDeleteNotification, &browser,
                                                     {{QStringLiteral("path"), path}});
        } else if (verb == QLatin1String("rename")) {
            // Cut at the first colon, so NEW may contain one and OLD may not: "rename:a.md:b:c.md"
            // moves a.md to "b:c.md".
            const int split = int(rest.indexOf(QLatin1Char(':')));
            const QString from = pathArg(rest.left(split));
            const QString to = pathArg(rest.mid(split + 1));
            KPLDocument *open = nullptr;
            for (KPLDocument *doc : documents.documents()) {
                if (doc->fileURL() == QUrl::fromLocalFile(from)) {
                    open = doc;
                }
            }
            // An open document moves its own file, so that it knows its new place; otherwise the
            // file is renamed directly, which fails if the target exists. moved is read right
            // after the call, so the completion handler must have run by then.
            bool moved = false;
            if (open) {
                open->moveToURL(QUrl::fromLocalFile(to), [&](bool ok, const QString &) { moved = ok; });
            } else {
                moved = QFile::rename(from, to);
            }
            if (!moved) {
                return QStringLiteral("step '%1': cannot move %2").arg(step, from);
            }
            NotificationCenter::defaultCenter().post(kKPLExternalTabsControlRearrageDataNotification, &browser,
                                                     {{QStringLiteral("path"), to}});
        } else if (verb == QLatin1String("editor-only")) {
            controller.setEditorOnly(parts[1] == QLatin1String("1"));
        } else if (verb == QLatin1String("full-screen")) {
            controller.setFullScreen(parts[1] == QLatin1String("1"));
        } else if (verb == QLatin1String("outline")) {
            controller.showOutline(parts[1].toInt());
        } else if (verb == QLatin1String("toolbar")) {
            KPLToolbarViewController *toolbar = area->toolbarViewVC();
            KPLToolbarButton *button = toolbar->buttonWithTag(parts[1].toInt());
            if (!button) {
                return QStringLiteral("step '%1': no toolbar button %2").arg(step, parts[1]);
            }
            button->click();
            settleOnce();
            if (parts.size() > 2) {
                // Takes the rest of the step, so an item's text may contain colons. The item is
                // compared without its "&" marks: "&Bold" is found as "Bold". text() returns a
                // copy, so the menu itself keeps them.
                const QString wanted = step.section(QLatin1Char(':'), 2);
                QAction *chosen = nullptr;
                if (QMenu *menu = button->menu()) {
                    for (QAction *action : menu->actions()) {
                        if (action->text().remove(QLatin1Char('&')) == wanted) {
                            chosen = action;
                        }
                    }
                }
                // The menu is closed before its item is triggered, so the action does not run
                // under an open popup. The call at the end closes what the button or the action
                // has opened.
                closePopups();
                if (!chosen) {
                    return QStringLiteral("step '%1': the menu has no item '%2'").arg(step, wanted);
                }
                chosen->trigger();
            }
            closePopups();
        }
        return {};
    }
};

int runArea(int argc, char **argv, const QStringList &args)
{
    AreaRun run;
    QSize size(1000, 700);
    bool dark = false;
    bool geometry = false;
    QStringList sets, steps;
    QString outFile, pngFile;
    // All arguments are checked before settings, application or files are touched, so a bad step
    // at the end of the line stops the run before its first step.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        static const QStringList valued{QStringLiteral("--lib"), QStringLiteral("--folder"), QStringLiteral("--size"),
                                        QStringLiteral("--set"), QStringLiteral("--out"), QStringLiteral("--png")};
        if (valued.contains(arg)) {
            if (i + 1 >= args.size()) {
                return DevCommand::fail(QStringLiteral("%1 needs a value").arg(arg));
            }
            const QString value = args[++i];
            if (arg == QLatin1String("--lib")) {
                run.library = QDir::cleanPath(QFileInfo(value).absoluteFilePath());
            } else if (arg == QLatin1String("--folder")) {
                run.folder = QDir::cleanPath(QFileInfo(value).absoluteFilePath());
            } else if (arg == QLatin1String("--size")) {
                static const QRegularExpression form(QStringLiteral("^(\\d+)x(\\d+)$"));
                const QRegularExpressionMatch m = form.match(value);
                // "1000x700" passes and "99x700" is refused. A number too large for int is read as
                // 0 and is refused as well.
                if (!m.hasMatch() || m.captured(1).toInt() < 100 || m.captured(2).toInt() < 100) {
                    return DevCommand::fail(QStringLiteral("--size needs WxH (at least 100x100)"));
                }
                size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
            } else if (arg == QLatin1String("--set")) {
                // Refuses both a value without "=" (-1) and one with an empty key (0). "KEY="
                // passes, with an empty text as the value.
                if (value.indexOf(QLatin1Char('=')) <= 0) {
                    return DevCommand::fail(QStringLiteral("--set needs KEY=VALUE"));
                }
                sets << value;
            } else if (arg == QLatin1String("--out")) {
                outFile = value;
            } else {
                pngFile = value;
            }
        } else if (arg == QLatin1String("--dark")) {
            dark = true;
        } else if (arg == QLatin1String("--geometry")) {
            geometry = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return DevCommand::fail(QStringLiteral("unknown option %1 (try vorn-dev help)").arg(arg));
        } else if (!wellFormed(arg)) {
            return DevCommand::fail(QStringLiteral("bad step '%1' (try vorn-dev help)").arg(arg));
        } else {
            steps << arg;
        }
    }
    // True when both are given and when neither is.
    if (run.library.isEmpty() == run.folder.isEmpty()) {
        return DevCommand::fail(QStringLiteral("give one of --lib DIR and --folder DIR"));
    }
    if (!run.library.isEmpty() && (!QFileInfo(run.library + QStringLiteral("/mainlib.db")).isFile()
                                   || !QFileInfo(run.library + QStringLiteral("/docs")).isDir())) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(run.library));
    }
    if (!run.folder.isEmpty() && !QFileInfo(run.folder).isDir()) {
        return DevCommand::fail(QStringLiteral("%1 is no folder").arg(run.folder));
    }

    // Settings written by the run last for this run only.
    QTemporaryDir settingsFolder;
    QString error = useSettingsCopy(settingsFolder);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    // Must happen before QApplication is made, which picks its platform then. A platform already
    // named in the environment is kept. The message handler is also in place by that time, so it
    // filters messages from the start-up too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(quietOffscreenWarnings);
    // With a count of 1 Qt sees the program name and none of the command's options. It keeps a
    // reference to the variable, which therefore has to outlive the application object.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    MyPreferences *prefs = MyPreferences::sharedInstance();
    for (const QString &set : std::as_const(sets)) {
        // Cut at the first "=", so the value may contain more: "KEY=a=b" sets "a=b".
        const qsizetype eq = set.indexOf(QLatin1Char('='));
        error = setPreferenceFromText(*prefs, set.left(eq), set.mid(eq + 1));
        if (!error.isEmpty()) {
            return DevCommand::fail(QStringLiteral("--set %1: %2").arg(set, error));
        }
    }
    // Set after the --set values and in both cases, so the theme follows --dark and not the stored
    // setting.
    prefs->setIsDarkThemes(dark);

    AppDelegateHolder delegate;
    delegate.makeForDevRun(run.library);
    const AppOwners owners = delegate.owners();
    // The recorder is in place before the window exists, so notices from the set-up are kept as
    // well; they come out with the first step.
    run.alerts = std::make_shared<RecordingAlertPresenter>();
    owners.services->setAlertPresenter(run.alerts);
    owners.services->setDocumentController(&run.documents);
    if (!run.library.isEmpty()) {
        owners.libraries->libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(run.library));
    }
    run.documents.onFileWritten = [&run](const QUrl &url) { run.saved << url.toLocalFile(); };

    run.window = std::make_unique<QWidget>();
    run.window->resize(size);
    auto *box = new QVBoxLayout(run.window.get());
    box->setContentsMargins(0, 0, 0, 0);
    // The controller gets its documents and its window before the area is made inside that window.
    run.controller.documents = &run.documents;
    KPLBaseWindowControllerInterface::setControllerForWindow(run.window.get(), &run.controller);
    run.area = new KPLEditorWrapViewController(run.window.get());
    box->addWidget(run.area);
    run.controller.area = run.area;
    // The outline stand-in belongs to the outline pane while it is shown, else to nobody.
    QPointer<QLabel> outline = new QLabel(QStringLiteral("  Outline"));
    outline->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outline->setStyleSheet(dark ? QStringLiteral("color: #c8c8c8") : QStringLiteral("color: #333333"));
    run.controller.outlineView = outline;
    if (!run.library.isEmpty()) {
        run.area->setLibraryURL(QUrl::fromLocalFile(run.library));
        run.area->setListViewVC(&run.browser);
    } else {
        // An external-folders window opens on a document: here an untitled one.
        if (KPLDocument *untitled = run.documents.openUntitledDocument(false)) {
            untitled->addWindowController(&run.controller);
        }
        run.area->setExternalTreeViewVC(&run.browser);
    }
    // Shown before the first step because the mouse events need the native window, which exists
    // from here on.
    run.window->show();
    run.area->setupAllUI();
    run.area->updateThemeMode(dark);
    run.settle();
    // Drops the files written while the window was set up, so that the first step reports just its
    // own.
    run.saved.clear();

    for (const QString &step : std::as_const(steps)) {
        // The first failing step ends the run. What earlier steps printed has already gone out,
        // and later steps, --out and --png are not reached.
        error = run.runStep(step);
        if (!error.isEmpty()) {
            return DevCommand::fail(error);
        }
        run.settle();
        QString out = run.stateLine(step);
        out += QStringLiteral("docs\t%1\n").arg(run.documents.documents().size());
        for (const QString &path : std::as_const(run.saved)) {
            out += QStringLiteral("saved\t%1\n").arg(path);
        }
        run.saved.clear();
        const QJsonArray notices = run.alerts->toJson();
        // With two notices printed before and three recorded now, the loop starts at 2 and prints
        // the third alone.
        for (qsizetype i = run.noticesShown; i < notices.size(); ++i) {
            const QJsonArray pair = notices.at(i).toArray();
            out += QStringLiteral("notice\t%1 %2\n").arg(pair.at(0).toString(), pair.at(1).toString());
        }
        run.noticesShown = notices.size();
        if (geometry) {
            out += run.geometryLines();
        }
        DevCommand::out(out);
    }

    if (!outFile.isEmpty()) {
        KPLEditorViewController *pane = run.shownPane();
        QFile file(outFile);
        // The pane is tested before the file is opened, so without a shown document an existing
        // output file is not emptied.
        if (!pane || !pane->doc() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(pane->textView()->string().toUtf8()) < 0) {
            return DevCommand::fail(QStringLiteral("cannot write %1 (is a document shown?)").arg(outFile));
        }
    }
    if (!pngFile.isEmpty() && !run.window->grab().save(pngFile, "PNG")) {
        return DevCommand::fail(QStringLiteral("cannot write %1").arg(pngFile));
    }
    // run was made before the application and outlives it, but widgets must be gone while the
    // application still exists, so the window is deleted here by hand. The area and its panes go
    // with it.
    run.window.reset();
    // If the outline pane held the label, it went with the window and the QPointer is null, which
    // delete accepts. Otherwise nobody owns it and it is freed here. Done before the reset, this
    // would take the label from a pane still holding it.
    delete outline.data();
    return 0;
}

} // namespace

static DevCommand areaCommand("area", kUsage, runArea);

} // namespace CmdArea
