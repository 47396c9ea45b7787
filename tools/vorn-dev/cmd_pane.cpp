// vorn-dev pane [--lib DIR] [--size WxH] [--select LOC[:LEN]] [--scroll F] [--set KEY=VALUE]...
//               [--keys K,...] [--find TEXT] [--replace TEXT] [--action NAME]... [--typing-seconds S]
//               [--state-in FILE] [--state-out FILE] [--menu LOC] [--out FILE] [--png OUT]
//               [--mode 0|1|2] [--toggle editorPreview|editorOnlyPreviewOnly] [--scroll-editor F]
//               [--scroll-preview Y] [--click-link HREF] [--page-js JS] [--pane-state N] [--strip]
//               [--popover-changed] FILE
// Settings written during the run (--set, the pane's own) last for this run only.
// Opens FILE in an editor pane of an off-screen stand-in window (with --lib DIR the file is an
// article of that library). --state-in stores a view state for FILE first (JSON: "visibleRect"
// [x, y, w, h], "selectedRange" and "charRange" [loc, len], "activeNumber"). Waits until the pane
// shows, then in this order: the layout mode (0 editor, 1 editor and preview, 2 preview), the
// selection, a scroll to the fraction F of the scroll range, the settings written live, key events
// to the text view (Return, Tab, ...), the find and replace fields, the actions through the text
// view's responders (findNext, replaceAll, uppercaseWord, ...), one typed character per 50 ms for S
// seconds (and 2.5 s more), then until the highlighter is idle; then the layout toggle, the editor
// scrolled to the fraction F of the range it shares with the preview (its content less the bottom
// space and the visible height), a user's scroll of the preview to Y followed by one more render,
// a real mouse click on the page's link with that href, a script run in the page. Links go to a
// recording opener, never launched. Closing the pane saves its view state (to --state-out too).
// Writes the text to --out, the pane with its preview to --png, and prints key=value lines:
// revealed (ms from binding to showing), theme,
// theme_source (user|bundled), alert (JSON [message, text] pairs, or none), selection (LOC,LEN),
// with --find: find (what the find bar says: "2 of 3", "Replaced 3", none) and find_marks (the
// matches marked in the text),
// visible_rect (x,y,w,h), outline_posts, wordcount_posts, first_change_posts, title_refreshes
// (each counted after the pane showed), line_height (of the first line, without its spacing), inset_h, column (the
// text column's width), links (runs with a link value, task boxes excluded), menu (with --menu:
// the context menu's titles at LOC joined by "|", "-" a separator, none without a menu), mode,
// focus (editor|preview), renders (pages the preview showed), loads (of them loaded whole),
// preview_y and preview_max (the preview's offset and scroll range, none without a preview),
// opened (the URLs the opener got, space-separated, none) and refused (main-frame navigations
// the page refused, the same way); the counts from the first step on.
// --pane-state N makes the pane in a window of that pane state (1: editor only); the stand-in
// window then hides or shows a library document's categories strip after the settings written
// live, as the editor area does. --strip adds strip=X Y W H shown|hidden (none without a strip),
// strip_anchor=X Y W H (the settings popover's anchor, content coordinates), strip_cats= and
// strip_tags= (comma-separated). The settings popover's content is a stand-in that reports a
// change of the document with --popover-changed; the action showLibraryCategoriesAndTagsInfoView
// opens it, and it is closed after the actions; popover=LIBURL ID (what it was opened on, none)
// and cat_changed_posts=N follow.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tools/vorn-dev/DevKeys.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/EditorSession.h"
#include "tests/kit/PrefsText.h"

#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLCatSettingViewControllerInterface.h"
#include "editor/KPLCategoriesAndTagsInfoView.h"
#include "editor/KPLEditorTextGeometry.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLFindBar.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLPreviewWebView.h"
#include "app/EditorViewStateStore.h"
#include "render/PreviewAssetSnippets.h"
#include "app/LibraryRegistry.h"
#include "launch/VornComposition.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/TextAttributeStore.h"
#include "platform/TextDocumentLayout.h"
#include "platform/UrlOpener.h"
#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageRenderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWebEngineScript>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace CmdPane {

namespace {

const char *const kUsage =
    "pane [--lib DIR] [--size WxH] [--select LOC[:LEN]] [--scroll F] [--set KEY=VALUE]... [--keys K,...] "
    "[--find TEXT] [--replace TEXT] [--action NAME]... [--typing-seconds S] [--state-in FILE] [--state-out FILE] "
    "[--menu LOC] [--out FILE] [--png OUT] [--mode 0|1|2] [--toggle editorPreview|editorOnlyPreviewOnly] "
    "[--scroll-editor F] [--scroll-preview Y] [--click-link HREF] [--page-js JS] [--pane-state N] [--strip] "
    "[--popover-changed] FILE";

// The settings popover's content: records what it was opened on; changed or not as asked.
struct StandInCatSetting : KPLCatSettingViewControllerInterface {
    bool changes = false;
    bool changed = false;
    QString *openedOn = nullptr;
    QWidget *widget = nullptr;
    ~StandInCatSetting() override { delete widget; }
    QWidget *view() override
    {
        if (!widget) {
            widget = new QWidget;
            widget->resize(200, 120);
        }
        return widget;
    }
    void setupDataWithLibURL(const QUrl &libURL, qint64 docUUID) override
    {
        changed = changes;
        *openedOn = QStringLiteral("%1 %2").arg(libURL.toString(), QString::number(docUUID));
    }
    bool isDataChnaged() const override { return changed; }
    // The pane shows the content in its own popover.
    void showRelativeToRect(const QRect &, QWidget *, std::function<void()>) override {}
};

struct StandInController : QObject, KPLBaseWindowControllerInterface {
    bool isExternalWindow() const override { return false; }
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    QPointer<KPLDocument> doc;
    int titleRefreshes = 0;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    KPLDocument *document() const override { return doc; }
    void updateTabsTitlesAndRearrangeData() override { ++titleRefreshes; }
};

QString menuTitles(QMenu *menu)
{
    if (!menu) {
        return QStringLiteral("none");
    }
    QStringList titles;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            titles << QStringLiteral("-");
            continue;
        }
        QString title = action->text().section(QLatin1Char('\t'), 0, 0);
        title.remove(QLatin1Char('&'));
        titles << title;
    }
    return titles.join(QLatin1Char('|'));
}

void runFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, int(milliseconds - clock.elapsed()));
    }
}

// Runs a script in one of the page's worlds and waits for its answer (invalid after 10 s).
QVariant evaluate(QWebEnginePage *page, const QString &script, quint32 world)
{
    bool done = false;
    QVariant answer;
    page->runJavaScript(script, world, [&](const QVariant &value) {
        answer = value;
        done = true;
    });
    DevCommand::waitFor([&] { return done; }, 10000);
    return answer;
}

QString jsonString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)) + QStringLiteral("[0]");
}

// A real left click on the page's first link whose href attribute is `href`, brought into view
// first (by a scroll of the preview's own). False when the page has no such link.
bool clickLink(KPLPreviewWebView *preview, const QString &href)
{
    const QVariantList at = evaluate(preview->page(), QStringLiteral(
        "(function (h) { var all = document.querySelectorAll('a[href]');"
        " for (var i = 0; i < all.length; ++i) { var a = all[i]; if (a.getAttribute('href') !== h) { continue; }"
        "  var r = a.getBoundingClientRect();"
        "  if (r.top < 0 || r.bottom > innerHeight) { vornPreview.scrollTo(scrollY + r.top - innerHeight / 3); }"
        "  var rs = a.getClientRects(); r = rs.length ? rs[0] : a.getBoundingClientRect();"
        "  return [r.left + r.width / 2, r.top + r.height / 2]; }"
        " return null; })(%1)").arg(jsonString(href)), QWebEngineScript::ApplicationWorld).toList();
    if (at.size() != 2) {
        return false;
    }
    runFor(100);
    const QPointF point(at[0].toDouble(), at[1].toDouble());
    QWidget *target = preview->focusProxy() ? preview->focusProxy() : preview;
    QMouseEvent press(QEvent::MouseButtonPress, point, target->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, target->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    return true;
}

// The preview as the web layer images it: the view's own rendering once two shots agree, else
// drawn from the printed page.
QImage previewImage(KPLPreviewWebView *preview)
{
    QImage previous;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QImage shot = preview->grab().toImage();
        if (shot.isNull()) {
            break;
        }
        if (shot == previous) {
            return shot;
        }
        previous = shot;
        runFor(100);
    }
    if (!previous.isNull()) {
        return previous;
    }
    QByteArray pdf;
    bool printed = false;
    preview->page()->printToPdf([&](const QByteArray &bytes) {
        pdf = bytes;
        printed = true;
    });
    DevCommand::waitFor([&] { return printed; }, 30000);
    return WebPageRenderer::imageFromPdf(pdf, preview->width()).copy(0, 0, preview->width(), preview->height());
}

std::optional<KPLTextViewStateData> readState(const QString &path, QString *error)
{
    std::optional<QVariantMap> read = DevCommand::readJsonObject(path, error);
    if (!read) {
        return std::nullopt;
    }
    QVariantMap coded = *read;
    if (!coded.contains(QStringLiteral("activeNumber"))) {
        coded.insert(QStringLiteral("activeNumber"), 0);
    }
    std::optional<KPLTextViewStateData> state = KPLTextViewStateData::decode(coded);
    if (!state) {
        *error = QStringLiteral("%1: expected visibleRect [x, y, w, h], selectedRange and charRange [loc, len]").arg(path);
    }
    return state;
}

QJsonObject stateJson(const KPLTextViewStateData &state)
{
    const QRectF r = state.visibleRect;
    return QJsonObject{
        {QStringLiteral("visibleRect"), QJsonArray{r.x(), r.y(), r.width(), r.height()}},
        {QStringLiteral("selectedRange"), QJsonArray{state.selectedRange.location, state.selectedRange.length}},
        {QStringLiteral("charRange"), QJsonArray{state.charRange.location, state.charRange.length}},
        {QStringLiteral("activeNumber"), state.activeNumber},
    };
}

int runPane(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    EditorSession::Options options;
    QString error = EditorSession::takeCommonOptions(args, &options);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    std::optional<double> scroll;
    QStringList sets, keys, actions;
    std::optional<QString> find, replace;
    double typingSeconds = 0;
    QString stateIn, stateOut, outFile, pngFile;
    std::optional<int> menuAt;
    std::optional<qint64> mode;
    QString toggle, clickHref;
    std::optional<QString> pageScript;
    std::optional<double> scrollEditor, scrollPreview;
    std::optional<qint64> paneState;
    const bool stripLines = args.removeAll(QStringLiteral("--strip")) > 0;
    const bool popoverChanges = args.removeAll(QStringLiteral("--popover-changed")) > 0;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        static const QStringList valued{
            QStringLiteral("--scroll"),   QStringLiteral("--set"),       QStringLiteral("--keys"),
            QStringLiteral("--find"),     QStringLiteral("--replace"),   QStringLiteral("--action"),
            QStringLiteral("--typing-seconds"), QStringLiteral("--state-in"), QStringLiteral("--state-out"),
            QStringLiteral("--menu"),     QStringLiteral("--out"),       QStringLiteral("--png"),
            QStringLiteral("--mode"),     QStringLiteral("--toggle"),    QStringLiteral("--scroll-editor"),
            QStringLiteral("--scroll-preview"), QStringLiteral("--click-link"), QStringLiteral("--page-js"),
            QStringLiteral("--pane-state")};
        if (!valued.contains(arg)) {
            rest << arg;
            continue;
        }
        if (i + 1 >= args.size()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(arg));
        }
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--scroll")) {
            scroll = value.toDouble(&ok);
            ok = ok && *scroll >= 0 && *scroll <= 1;
        } else if (arg == QLatin1String("--set")) {
            ok = value.indexOf(QLatin1Char('=')) > 0;
            sets << value;
        } else if (arg == QLatin1String("--keys")) {
            keys << value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (arg == QLatin1String("--find")) {
            find = value;
        } else if (arg == QLatin1String("--replace")) {
            replace = value;
        } else if (arg == QLatin1String("--action")) {
            actions << value;
        } else if (arg == QLatin1String("--typing-seconds")) {
            typingSeconds = value.toDouble(&ok);
            ok = ok && typingSeconds >= 0 && typingSeconds <= 600;
        } else if (arg == QLatin1String("--state-in")) {
            stateIn = value;
        } else if (arg == QLatin1String("--state-out")) {
            stateOut = value;
        } else if (arg == QLatin1String("--menu")) {
            menuAt = value.toInt(&ok);
            ok = ok && *menuAt >= 0;
        } else if (arg == QLatin1String("--out")) {
            outFile = value;
        } else if (arg == QLatin1String("--mode")) {
            mode = value.toInt(&ok);
            ok = ok && *mode >= 0 && *mode <= 2;
        } else if (arg == QLatin1String("--toggle")) {
            toggle = value;
            ok = value == QLatin1String("editorPreview") || value == QLatin1String("editorOnlyPreviewOnly");
        } else if (arg == QLatin1String("--scroll-editor")) {
            scrollEditor = value.toDouble(&ok);
            ok = ok && std::isfinite(*scrollEditor) && *scrollEditor >= 0 && *scrollEditor <= 100;
        } else if (arg == QLatin1String("--scroll-preview")) {
            scrollPreview = value.toDouble(&ok);
            ok = ok && std::isfinite(*scrollPreview) && *scrollPreview >= 0;
        } else if (arg == QLatin1String("--click-link")) {
            clickHref = value;
            ok = !value.isEmpty();
        } else if (arg == QLatin1String("--page-js")) {
            pageScript = value;
        } else if (arg == QLatin1String("--pane-state")) {
            paneState = value.toInt(&ok);
            ok = ok && *paneState >= 1 && *paneState <= 3;
        } else {
            pngFile = value;
        }
        if (!ok) {
            return DevCommand::fail(QStringLiteral("bad value for %1: '%2'").arg(arg, value));
        }
    }
    if (rest.size() != 1 || rest.first().startsWith(QLatin1String("--"))) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QString::fromLatin1(kUsage)));
    }
    const QString path = QFileInfo(rest.first()).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        return DevCommand::fail(QStringLiteral("no file %1").arg(rest.first()));
    }
    QString library;
    if (!options.library.isEmpty()) {
        library = QDir::cleanPath(QFileInfo(options.library).absoluteFilePath());
        if (!QFileInfo(library + QStringLiteral("/mainlib.db")).isFile() || !QFileInfo(library + QStringLiteral("/docs")).isDir()) {
            return DevCommand::fail(QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(options.library));
        }
        if (!QDir::cleanPath(path).startsWith(library + QStringLiteral("/docs/"))) {
            return DevCommand::fail(QStringLiteral("%1 is not an article of %2").arg(rest.first(), options.library));
        }
    }

    // Settings written by the run (--set, the pane's own) last for this run only.
    QTemporaryDir settingsFolder;
    error = useSettingsCopy(settingsFolder);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    WebEngineContext::prepareBeforeApplication();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppDelegateHolder delegate;
    delegate.makeForDevRun(library);
    const AppOwners owners = delegate.owners();
    // Links are recorded, never followed.
    QStringList opened;
    UrlOpener::Backend recorder;
    recorder.openExternally = [&](const QUrl &url) {
        opened << url.toString(QUrl::FullyEncoded);
        return true;
    };
    recorder.reveal = [&](const QString &path) {
        opened << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        return true;
    };
    recorder.handToApplication = [&](const QString &link) {
        opened << QUrl(link).toString(QUrl::FullyEncoded);
        return true;
    };
    recorder.ask = [&](const QUrl &url, QWidget *) {
        opened << url.toString(QUrl::FullyEncoded);
        return false;
    };
    UrlOpener::setBackend(recorder);
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    owners.services->setAlertPresenter(alerts);
    if (!library.isEmpty()) {
        owners.libraries->libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(library));
    }
    auto document = std::make_unique<KPLDocument>();
    if (!document->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error)) {
        return DevCommand::fail(error);
    }
    if (!library.isEmpty() && !document->isLibraryDocument()) {
        return DevCommand::fail(QStringLiteral("%1 is no article of %2 (its name must be its id)").arg(rest.first(), options.library));
    }
    if (!stateIn.isEmpty()) {
        const std::optional<KPLTextViewStateData> state = readState(stateIn, &error);
        if (!state) {
            return DevCommand::fail(error);
        }
        owners.editorViewStates->add(document->fileURL(), *state);
    }

    auto window = std::make_unique<QWidget>();
    auto *box = new QVBoxLayout(window.get());
    box->setContentsMargins(0, 0, 0, 0);
    StandInController controller;
    controller.doc = document.get();
    KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), &controller);
    document->addWindowController(&controller);

    int outlinePosts = 0, wordCountPosts = 0, firstChangePosts = 0;
    bool counting = false;
    QObject counter;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(&counter, kKPLInfoPanelOutlineDataDidChangedNotification, [&](const Notification &) {
        outlinePosts += counting;
    });
    center.addObserver(&counter, kKPLInfoPanelWordCountDidChangedNotification, [&](const Notification &) {
        wordCountPosts += counting;
    });
    center.addObserver(&counter, kKPLEditorTextViewTextDidFirstChangeNotification, [&](const Notification &) {
        firstChangePosts += counting;
    });

    int catChangedPosts = 0;
    center.addObserver(&counter, kKPLCatSettingViewControllerCatDidChangedNotification, [&](const Notification &) {
        catChangedPosts += counting;
    });
    QString popoverOpenedOn = QStringLiteral("none");
    VornComposition::Overrides overrides;
    overrides.catSetting = [&popoverOpenedOn, popoverChanges] {
        auto *content = new StandInCatSetting;
        content->changes = popoverChanges;
        content->openedOn = &popoverOpenedOn;
        return content;
    };
    VornComposition::compose(delegate.get(), overrides);

    QElapsedTimer clock;
    clock.start();
    auto *pane = new KPLEditorViewController(window.get());
    if (paneState) {
        pane->setWinCtlPaneState(*paneState);
    }
    box->addWidget(pane);
    bool revealed = false;
    QObject::connect(pane, &KPLEditorViewController::revealed, [&] { revealed = true; });
    int renders = 0, loads = 0;
    QStringList refused;
    QPointer<WebPage> watchedPage;
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    QObject::connect(pane, &KPLEditorViewController::previewUpdated, [&](bool fullLoad) {
        sinceUpdate.restart();
        renders += counting;
        loads += counting && fullLoad;
        WebPage *page = pane->previewWebView()->previewPage();
        if (page != watchedPage) {
            watchedPage = page;
            QObject::connect(page, &WebPage::navigationRefused, [&](const QUrl &url) {
                if (counting) {
                    refused << url.toString(QUrl::FullyEncoded);
                }
            });
        }
    });
    // Until a shown preview has its page and no new one came for a while.
    const auto previewSettles = [&](int quietMs) {
        return DevCommand::waitFor([&] {
            KPLPreviewWebView *preview = pane->previewWebView();
            const bool waiting = preview && !preview->isHidden() && (!preview->hasPage() || preview->isUpdating());
            return !waiting && sinceUpdate.elapsed() >= quietMs && !pane->isLivePreviewTimerPending();
        }, 120000);
    };
    pane->setDoc(document.get());
    window->resize(options.size);
    window->show();
    window->activateWindow();
    if (!DevCommand::waitFor([&] { return revealed; }, 120000)) {
        return DevCommand::fail(QStringLiteral("the pane did not show within 120 s"));
    }
    const qint64 revealedMs = clock.elapsed();
    QApplication::processEvents();
    counting = true;
    KPLMDTextView *view = pane->textView();
    const int length = int(view->string().size());

    if (mode) {
        pane->setupEditorPreviewViewMode(*mode);
        QApplication::processEvents();
    }

    if (options.select) {
        if (options.select->end() > length) {
            return DevCommand::fail(QStringLiteral("--select lies outside the text (%1 characters)").arg(length));
        }
        view->setSelectedRange(*options.select);
        view->scrollRangeToVisible(*options.select);
    }
    if (scroll) {
        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(int(std::lround(*scroll * bar->maximum())));
    }
    QApplication::processEvents();
    for (const QString &set : std::as_const(sets)) {
        const qsizetype eq = set.indexOf(QLatin1Char('='));
        error = setPreferenceFromText(*MyPreferences::sharedInstance(), set.left(eq), set.mid(eq + 1));
        if (!error.isEmpty()) {
            return DevCommand::fail(QStringLiteral("--set %1: %2").arg(set, error));
        }
        QApplication::processEvents();
    }
    if (paneState) {
        // The editor area's answer to its bar settings.
        pane->makeLibraryCatsTabsSettingHidden(*paneState == 1 &&
                                               MyPreferences::sharedInstance()->isHideTabbarToolbarOnEditorOnly());
    }
    for (const QString &name : std::as_const(keys)) {
        const std::optional<QKeyCombination> key = DevKeys::keyNamed(name);
        if (!key) {
            return DevCommand::fail(QStringLiteral("--keys: no key named '%1'").arg(name));
        }
        DevKeys::sendKey(view, *key);
        QApplication::processEvents();
    }
    if (find) {
        // As a user finds: the bar shows (with its replace row for --replace), then the text goes in.
        pane->findBar()->showBar(replace.has_value());
        pane->findBar()->setFindString(*find);
    }
    if (replace) {
        pane->findBar()->setReplaceString(*replace);
    }
    for (const QString &action : std::as_const(actions)) {
        QString selector = action;
        if (!selector.endsWith(QLatin1Char(':'))) {
            selector += QLatin1Char(':');
        }
        if (!ActionDispatcher::answers(ActionDispatcher::targetForAction(selector, view), selector)
            || !ActionDispatcher::sendAction(selector, nullptr, view)) {
            return DevCommand::fail(QStringLiteral("--action %1: nothing answers it").arg(action));
        }
        QApplication::processEvents();
    }
    if (pane->isCatAndTagEditPopoverShown()) {
        pane->showCatAndTagEditPopover()->hide();
        runFor(50);
    }
    if (typingSeconds > 0) {
        QElapsedTimer typing;
        typing.start();
        QTimer keystrokes;
        keystrokes.setInterval(50);
        QObject::connect(&keystrokes, &QTimer::timeout, [&] {
            if (typing.elapsed() >= qint64(typingSeconds * 1000)) {
                keystrokes.stop();
                return;
            }
            DevKeys::sendKey(view, QKeyCombination(Qt::Key_X));
        });
        DevKeys::sendKey(view, QKeyCombination(Qt::Key_X));
        keystrokes.start();
        runFor(int(typingSeconds * 1000) + 2500);
    }
    if (!DevCommand::waitFor([&] { return !pane->highlighter()->hasPendingParse(); }, 60000)) {
        return DevCommand::fail(QStringLiteral("the highlighter did not finish within 60 s"));
    }
    QApplication::processEvents();
    if (!previewSettles(300)) {
        return DevCommand::fail(QStringLiteral("the preview did not show its page within 120 s"));
    }

    if (toggle == QLatin1String("editorPreview")) {
        pane->toggleEditorAndPreviewViewMode();
    } else if (toggle == QLatin1String("editorOnlyPreviewOnly")) {
        pane->toggleEditorOnlyORPreviewOnlyMode();
    }
    if (!toggle.isEmpty() && !previewSettles(300)) {
        return DevCommand::fail(QStringLiteral("the preview did not show its page within 120 s"));
    }
    if (scrollEditor) {
        const double range = view->contentHeight() - PreviewAssetSnippets::theEditorBottomSpaceHeight() - view->visibleRect().height();
        view->verticalScrollBar()->setValue(int(std::lround(*scrollEditor * std::max(0.0, range))));
        runFor(300);
    }
    KPLPreviewWebView *preview = pane->previewWebView();
    const bool previewShown = preview && !preview->isHidden();
    if ((scrollPreview || !clickHref.isEmpty() || pageScript) && !previewShown) {
        return DevCommand::fail(QStringLiteral("--scroll-preview, --click-link and --page-js need a mode with a preview"));
    }
    if (scrollPreview) {
        bool ended = false;
        const QMetaObject::Connection c =
            QObject::connect(preview, &KPLPreviewWebView::userScrollEnded, [&] { ended = true; });
        preview->userScrollTo(*scrollPreview);
        DevCommand::waitFor([&] { return ended; }, 10000);
        QObject::disconnect(c);
        const int before = renders;
        document->setIsReRenderMarkdownPreviewHtml(true);
        pane->renderEditorPreviewWebViewIfNeeded();
        if (!DevCommand::waitFor([&] { return renders > before; }, 120000) || !previewSettles(300)) {
            return DevCommand::fail(QStringLiteral("the preview did not render again within 120 s"));
        }
    }
    if (!clickHref.isEmpty()) {
        if (!clickLink(preview, clickHref)) {
            return DevCommand::fail(QStringLiteral("--click-link: the page has no link to '%1'").arg(clickHref));
        }
        runFor(800);
    }
    if (pageScript) {
        evaluate(preview->page(), *pageScript, QWebEngineScript::MainWorld);
        runFor(800);
    }
    double previewY = -1, previewMax = -1;
    if (previewShown) {
        previewSettles(300);
        const QVariantList metrics =
            evaluate(preview->page(), QStringLiteral("vornPreview.metrics()"), QWebEngineScript::ApplicationWorld).toList();
        if (metrics.size() == 2) {
            previewY = metrics[0].toDouble();
            previewMax = metrics[1].toDouble();
        }
    }

    QString menu;
    if (menuAt) {
        std::unique_ptr<QMenu> built(pane->textViewMenu(*menuAt));
        menu = menuTitles(built.get());
    }
    const TextRange selection = view->selectedRange();
    const QRectF visible = view->visibleRect();
    double lineHeight = 0;
    if (TextDocumentLayout *layout = view->textLayout()) {
        // The first line's height without its spacing.
        const QList<TextDocumentLayout::LineFragment> lines = layout->lineFragments(view->lineFragmentRect(0));
        lineHeight = lines.isEmpty() ? 0 : lines.first().rect.height();
    }
    int links = 0;
    for (const TextAttributeStore::Run &run : TextAttributeStore::forDocument(view->textStorage())->runs(0, int(view->string().size()))) {
        if (run.attributes.has(TextAttributes::Link) && run.attributes.link() != QLatin1String("[x]")
            && run.attributes.link() != QLatin1String("[ ]")) {
            ++links;
        }
    }
    if (!pngFile.isEmpty()) {
        QImage shot = window->grab().toImage();
        if (previewShown) {
            QPainter painter(&shot);
            const qreal scale = qreal(shot.width()) / window->width();
            painter.scale(scale, scale);
            painter.drawImage(preview->mapTo(window.get(), QPoint(0, 0)), previewImage(preview));
        }
        if (!shot.save(pngFile)) {
            return DevCommand::fail(QStringLiteral("cannot write %1").arg(pngFile));
        }
    }
    const QString text = view->string();

    // Closing the pane saves its view state.
    pane->saveCurrentDocumentTextViewStateData();
    if (!stateOut.isEmpty()) {
        const std::optional<KPLTextViewStateData> state = owners.editorViewStates->stateFor(document->fileURL());
        QFile file(stateOut);
        if (!state || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(QJsonDocument(stateJson(*state)).toJson(QJsonDocument::Compact) + '\n') < 0) {
            return DevCommand::fail(QStringLiteral("cannot write %1").arg(stateOut));
        }
    }
    if (!outFile.isEmpty()) {
        QFile file(outFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
            return DevCommand::fail(QStringLiteral("cannot write %1").arg(outFile));
        }
    }
    QStringList lines;
    lines << QStringLiteral("revealed=%1").arg(revealedMs);
    lines << QStringLiteral("theme=%1").arg(pane->appliedThemeName());
    lines << QStringLiteral("theme_source=%1").arg(pane->appliedThemeIsUser() ? QStringLiteral("user") : QStringLiteral("bundled"));
    lines << QStringLiteral("alert=%1").arg(alerts->count() ? QString::fromUtf8(QJsonDocument(alerts->toJson()).toJson(QJsonDocument::Compact))
                                                            : QStringLiteral("none"));
    lines << QStringLiteral("selection=%1,%2").arg(selection.location).arg(selection.length);
    if (find) {
        const QString status = pane->findBar()->statusText();
        lines << QStringLiteral("find=%1").arg(status.isEmpty() ? QStringLiteral("none") : status);
        lines << QStringLiteral("find_marks=%1").arg(view->findMatches().size());
    }
    lines << QStringLiteral("visible_rect=%1,%2,%3,%4").arg(visible.x()).arg(visible.y()).arg(visible.width()).arg(visible.height());
    lines << QStringLiteral("outline_posts=%1").arg(outlinePosts);
    lines << QStringLiteral("wordcount_posts=%1").arg(wordCountPosts);
    lines << QStringLiteral("first_change_posts=%1").arg(firstChangePosts);
    lines << QStringLiteral("title_refreshes=%1").arg(controller.titleRefreshes);
    lines << QStringLiteral("line_height=%1").arg(lineHeight);
    lines << QStringLiteral("inset_h=%1").arg(view->textContainerInset().width());
    lines << QStringLiteral("column=%1").arg(pane->textGeometry()->contentWidth());
    lines << QStringLiteral("links=%1").arg(links);
    if (menuAt) {
        lines << QStringLiteral("menu=%1").arg(menu);
    }
    const auto listOrNone = [](const QStringList &list) {
        return list.isEmpty() ? QStringLiteral("none") : list.join(QLatin1Char(' '));
    };
    const auto number = [](double value) {
        return value < 0 ? QStringLiteral("none") : QString::number(value);
    };
    lines << QStringLiteral("mode=%1").arg(pane->editorAreaViewState());
    lines << QStringLiteral("focus=%1").arg(pane->isPreviewFocused() ? QStringLiteral("preview") : QStringLiteral("editor"));
    lines << QStringLiteral("renders=%1").arg(renders);
    lines << QStringLiteral("loads=%1").arg(loads);
    lines << QStringLiteral("preview_y=%1").arg(number(previewY));
    lines << QStringLiteral("preview_max=%1").arg(number(previewMax));
    lines << QStringLiteral("opened=%1").arg(listOrNone(opened));
    lines << QStringLiteral("refused=%1").arg(listOrNone(refused));
    if (stripLines) {
        KPLCategoriesAndTagsInfoView *strip = pane->libraryCategoriesAndTagsInfoView();
        if (!strip) {
            lines << QStringLiteral("strip=none");
        } else {
            const QRect g = strip->geometry().translated(0, view->verticalScrollBar()->value());
            lines << QStringLiteral("strip=%1 %2 %3 %4 %5")
                         .arg(g.x())
                         .arg(g.y())
                         .arg(g.width())
                         .arg(g.height())
                         .arg(strip->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"));
            const QRectF a = pane->libraryCategoriesAndTagsPopoverAnchor();
            lines << QStringLiteral("strip_anchor=%1 %2 %3 %4").arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height());
            lines << QStringLiteral("strip_cats=%1").arg(strip->categories().join(QLatin1Char(',')));
            lines << QStringLiteral("strip_tags=%1").arg(strip->tags().join(QLatin1Char(',')));
        }
    }
    lines << QStringLiteral("popover=%1").arg(popoverOpenedOn);
    lines << QStringLiteral("cat_changed_posts=%1").arg(catChangedPosts);
    DevCommand::out(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    window.reset();
    UrlOpener::resetBackend();
    return 0;
}

DevCommand cmd("pane", kUsage, runPane);

} // namespace

} // namespace CmdPane
