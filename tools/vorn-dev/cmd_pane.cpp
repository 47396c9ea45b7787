// vorn-dev pane [--lib DIR] [--size WxH] [--select LOC[:LEN]] [--scroll F] [--set KEY=VALUE]...
//               [--keys K,...] [--find TEXT] [--replace TEXT] [--action NAME]... [--typing-seconds S]
//               [--state-in FILE] [--state-out FILE] [--menu LOC] [--out FILE] [--png OUT] FILE
// Settings written during the run (--set, the pane's own) last for this run only.
// Opens FILE in an editor pane of an off-screen stand-in window (with --lib DIR the file is an
// article of that library). --state-in stores a view state for FILE first (JSON: "visibleRect"
// [x, y, w, h], "selectedRange" and "charRange" [loc, len], "activeNumber"). Waits until the pane
// shows, then in this order: the selection, a scroll to the fraction F of the scroll range, the
// settings written live, key events to the text view (Return, Tab, ...), the find and replace
// fields, the actions through the text view's responders (findNext, replaceAll, uppercaseWord,
// ...), one typed character per 50 ms for S seconds (and 2.5 s more), then until the highlighter
// is idle. Closing the pane saves its view state (to --state-out too). Writes the text to --out,
// the pane to --png, and prints key=value lines: revealed (ms from binding to showing), theme,
// theme_source (user|bundled), alert (JSON [message, text] pairs, or none), selection (LOC,LEN),
// visible_rect (x,y,w,h), outline_posts, wordcount_posts, first_change_posts, title_refreshes
// (each counted after the pane showed), line_height (of the first line, without its spacing), inset_h, column (the
// text column's width), links (runs with a link value, task boxes excluded), menu (with --menu:
// the context menu's titles at LOC joined by "|", "-" a separator, none without a menu).
#include "DevAlertRecorder.h"
#include "DevCommand.h"
#include "DevKeys.h"
#include "DevRun.h"
#include "EditorSession.h"
#include "PrefsText.h"

#include "HGMarkdownHighlighter.h"
#include "KPLEditorTextGeometry.h"
#include "KPLEditorViewController.h"
#include "KPLFindBar.h"
#include "KPLMDTextView.h"
#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/TextAttributeStore.h"
#include "platform/TextDocumentLayout.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char *const kUsage =
    "pane [--lib DIR] [--size WxH] [--select LOC[:LEN]] [--scroll F] [--set KEY=VALUE]... [--keys K,...] "
    "[--find TEXT] [--replace TEXT] [--action NAME]... [--typing-seconds S] [--state-in FILE] [--state-out FILE] "
    "[--menu LOC] [--out FILE] [--png OUT] FILE";

struct StandInController : QObject, KPLBaseWindowControllerInterface {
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

bool waitFor(const std::function<bool()> &done, int seconds)
{
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void runFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, int(milliseconds - clock.elapsed()));
    }
}

std::optional<KPLTextViewStateData> readState(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!json.isObject()) {
        *error = QStringLiteral("%1 is no JSON object: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    QVariantMap coded = json.object().toVariantMap();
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
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        static const QStringList valued{
            QStringLiteral("--scroll"),   QStringLiteral("--set"),       QStringLiteral("--keys"),
            QStringLiteral("--find"),     QStringLiteral("--replace"),   QStringLiteral("--action"),
            QStringLiteral("--typing-seconds"), QStringLiteral("--state-in"), QStringLiteral("--state-out"),
            QStringLiteral("--menu"),     QStringLiteral("--out"),       QStringLiteral("--png")};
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    DevAppDelegate delegate(library);
    auto alerts = std::make_shared<DevAlertRecorder>();
    delegate.setAlertPresenter(alerts);
    if (!library.isEmpty()) {
        delegate.libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(library));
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
        delegate.addTextViewStateData(document->fileURL(), *state);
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

    QElapsedTimer clock;
    clock.start();
    auto *pane = new KPLEditorViewController(window.get());
    box->addWidget(pane);
    bool revealed = false;
    QObject::connect(pane, &KPLEditorViewController::revealed, [&] { revealed = true; });
    pane->setDoc(document.get());
    window->resize(options.size);
    window->show();
    if (!waitFor([&] { return revealed; }, 120)) {
        return DevCommand::fail(QStringLiteral("the pane did not show within 120 s"));
    }
    const qint64 revealedMs = clock.elapsed();
    QApplication::processEvents();
    counting = true;
    KPLMDTextView *view = pane->textView();
    const int length = int(view->string().size());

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
    for (const QString &name : std::as_const(keys)) {
        const std::optional<QKeyCombination> key = DevKeys::keyNamed(name);
        if (!key) {
            return DevCommand::fail(QStringLiteral("--keys: no key named '%1'").arg(name));
        }
        DevKeys::sendKey(view, *key);
        QApplication::processEvents();
    }
    if (find) {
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
    if (!waitFor([&] { return !pane->highlighter()->hasPendingParse(); }, 60)) {
        return DevCommand::fail(QStringLiteral("the highlighter did not finish within 60 s"));
    }
    QApplication::processEvents();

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
    if (!pngFile.isEmpty() && !window->grab().save(pngFile)) {
        return DevCommand::fail(QStringLiteral("cannot write %1").arg(pngFile));
    }
    const QString text = view->string();

    // Closing the pane saves its view state.
    pane->saveCurrentDocumentTextViewStateData();
    if (!stateOut.isEmpty()) {
        const std::optional<KPLTextViewStateData> state = delegate.getTextViewStateByURL(document->fileURL());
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
    DevCommand::out(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    window.reset();
    return 0;
}

DevCommand cmd("pane", kUsage, runPane);

} // namespace
