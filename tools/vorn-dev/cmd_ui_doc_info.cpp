// vorn-dev ui doc-info [--lib DIR] [--type 0|1|2] [--dark] [--timing] [--no-pane] FILE [STEP]...
//   The main window off-screen with FILE in its editor area (with --lib an article of library
//   DIR, else a file of an external folder) and the document info pane shown (--type: the
//   display setting). Openers and the clipboard are recorded, never followed. Each STEP is one
//   argument:
//     "type TEXT"      types TEXT at the end of the text, as keys ("\n" a Return, "\t" a Tab)
//     "wait MS"        runs the event loop MS milliseconds
//     "idle"           waits until the outline and the count have settled
//     "click-heading N" clicks row N of the outline
//     "mode 0|1|2"     the editor area's layout (editor, both, preview)
//     "attach FILE"    copies FILE into the document's media folder and links it at the end
//     "other TEXT"     posts the three info notifications for another open document holding TEXT
//     "media copy|markdown|reveal|trash N"  a media row's command
//     "choose-display TAG"  chooses the display menu's item of that mode
//     "dark 0|1"       the theme setting
//     "typing S"       one character every 50 ms for S seconds
//   Prints one JSON object: sections {outline, media, extension: [x, y, w, h] or null when
//   hidden}, columnHeight, rows [{title, level, fontPx, bold, indent, colour}], label, menu, media
//   [{name, picture, size, thumb [w, h] or null}], clipboard, opened, selection [loc, len],
//   previewJump (or null), alerts; with --timing also timing {outlineMainMs, countMainMs,
//   countWorkerMs, keyP99Ms}. --no-pane never shows the pane (the typing baseline of a
//   benchmark); it prints only timing {keyP99Ms}.
// vorn-dev ui doc-settings DIR DOC [STEP]...
//   The settings popup of article DOC of library DIR. STEPs: "check CAT 0|1", "tags TEXT" (typed,
//   then editing ends), "tag-button NAME", "name TEXT" (typed), "page 0|1", "date ISO-8601",
//   "reopen". Prints one JSON object: cats [{uuid, checked, expanded}], tags, buttons [{name, x, y,
//   w, h}], tagAreaHeight, name, error, page, date, changed, commits.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevAppDelegate.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/DevUiFrame.h"

#include "library/KPLCatSettingViewController.h"
#include "library/KPLDocumentExternalInfoViewController.h"
#include "library/KPLDocumentInfoViewController.h"
#include "library/KPLDocumentMediaInfoViewController.h"

#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "app/KPLMediaFilePlacement.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace CmdUiDocInfo {

namespace {

// Turns the two-character sequences backslash-n, backslash-t and a doubled backslash into a
// Return, a Tab and one backslash. A backslash before another character, or at the very end, stays
// as it is. Pairs are taken from the left, so two backslashes followed by n give one backslash and
// the letter n, not a Return.
QString unescape(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('n') || next == QLatin1Char('t') || next == QLatin1Char('\\')) {
                out += next == QLatin1Char('n') ? QLatin1Char('\n') : next == QLatin1Char('t') ? QLatin1Char('\t') : next;
                // Skips the second character of the pair as well, so the second of two backslashes
                // cannot start a new sequence.
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// One character as a key press and release, the way a keyboard sends it.
void typeChar(QWidget *view, QChar c)
{
    // A character outside printable ASCII keeps Key_unknown, and its text alone carries it to the
    // view.
    int key = Qt::Key_unknown;
    QString text(c);
    if (c == QLatin1Char('\n')) {
        key = Qt::Key_Return;
        // Qt reports the Return key with a carriage return as its text, so the newline of the step
        // is swapped for that.
        text = QStringLiteral("\r");
    } else if (c == QLatin1Char('\t')) {
        key = Qt::Key_Tab;
    } else if (c.unicode() > 32 && c.unicode() < 127) {
        // Qt's key codes for printable ASCII equal the character codes, with letters in upper
        // case: 'a' (97) becomes 65, which is Qt::Key_A. The text keeps the original case, and no
        // Shift modifier is set for capitals.
        key = c.toUpper().unicode();
    } else if (c == QLatin1Char(' ')) {
        key = Qt::Key_Space;
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // sendEvent delivers straight to the view and returns after its handlers have run, which is
    // what lets typeTimed take the time around this function.
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(view, &release);
}

// Position and size relative to the parent widget, or JSON null for a missing or hidden one.
// isHidden asks about the widget itself, so one that is merely inside a hidden parent still gives
// its rectangle.
QJsonValue rectJson(const QWidget *widget)
{
    if (!widget || widget->isHidden()) {
        return QJsonValue::Null;
    }
    const QRect r = widget->geometry();
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

// The outline items of a text: its ATX heading lines.
QList<DocOutlineItem> headingsOf(const QString &text)
{
    // Offsets count QString's 16-bit units from the start of the text. For "# A", "text" and "##
    // B" on three lines, the first item has start 0 and length 3, and the second has start 9 and
    // length 4. The title keeps its # marks.
    QList<DocOutlineItem> items;
    int start = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        int level = 0;
        while (level < line.size() && line[level] == QLatin1Char('#')) {
            ++level;
        }
        // One to six marks must be followed by a space or by the end of the line: "##" alone is a
        // heading, while "#x" and seven marks are not.
        if (level >= 1 && level <= 6 && (line.size() == level || line[level] == QLatin1Char(' '))) {
            DocOutlineItem item;
            item.title = line;
            item.level = level;
            item.start = start;
            item.range = TextRange{start, int(line.size())};
            items << item;
        }
        // The extra 1 stands for the newline that split removed. Without it each later heading
        // would start one position too early per line.
        start += int(line.size()) + 1;
    }
    return items;
}

// State of one doc-info run. The application is declared before the frame because members are
// destroyed in reverse order and widgets must go before their QApplication. The link recorders
// write into opened through a reference to this object, so it has to outlive the window's use of
// them.
struct DocInfoRun {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<DevUiFrame> frame;
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    QStringList opened;
    // Milliseconds per key press and release, gathered over the whole run by both the type and the
    // typing steps. keyP99 reads them.
    QList<double> keyMs;
    // Kept as a member because the posted notifications carry a bare pointer to it. It lives until
    // the next "other" step replaces it or the run ends.
    std::unique_ptr<KPLDocument> other;

    // runDocInfo checks this for null once, after showing the pane. idle, step and report then use
    // it unchecked, so they must not be called before that.
    KPLDocumentInfoViewController *info() const { return frame->docInfoVC(); }
    KPLMDTextView *view() const { return frame->editorVC() ? frame->editorVC()->textView() : nullptr; }

    // Until the outline and the count stop changing, and no count runs.
    void idle()
    {
        // What the pane shows, flattened to strings so that two moments can be compared: the
        // heading titles, the count label and the column height.
        auto snapshot = [this] {
            QStringList state;
            for (const DocOutlineItem &item : info()->docExtInfoVC()->listContent()) {
                state << item.title;
            }
            state << info()->docExtInfoVC()->wordsCharactersText() << QString::number(info()->columnHeight());
            return state;
        };
        QStringList last = snapshot();
        QElapsedTimer quiet;
        quiet.start();
        // Gives up after 20 seconds without an error. The caller goes on with whatever the pane
        // shows by then.
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            const QStringList now = snapshot();
            KPLEditorViewController *pane = frame->editorVC();
            // Work that is queued or running has not changed the snapshot yet. Without this test,
            // a timer or a parse that takes longer than the quiet time would look like a settled
            // pane.
            const bool busy = info()->isCounting() || info()->docMediaInfoVC()->pendingThumbnails() > 0
                              || pane->isOutlineTimerPending() || pane->isWordCountTimerPending()
                              || (pane->highlighter() && pane->highlighter()->hasPendingParse());
            // A change or pending work starts the quiet period over. If the last count ends 900 ms
            // into the wait, the function returns no sooner than about 1300 ms.
            if (now != last || busy) {
                last = now;
                quiet.restart();
            } else if (quiet.elapsed() >= 400) {
                return;
            }
        }
    }

    // Measures the direct handling of a key, press plus release. Work that the handlers leave to
    // timers or posted events is not in the figure. Nanoseconds are divided by 1e6, so 2,500,000
    // ns is stored as 2.5.
    void typeTimed(QChar c)
    {
        QElapsedTimer clock;
        clock.start();
        typeChar(view(), c);
        keyMs << clock.nsecsElapsed() / 1e6;
    }

    // Runs one step and returns an empty string on success, else the message that ends the run.
    // The verb is the text before the first space, and the rest keeps its own spaces.
    QString step(const QString &text)
    {
        const QString verb = text.section(QLatin1Char(' '), 0, 0);
        const QString rest = text.section(QLatin1Char(' '), 1);
        bool isNumber = false;
        // Parsed once for all verbs that take a number. Where the number is missing or out of the
        // range a branch tests for, the branch is passed over and the step ends as unknown: "mode
        // 3" gives "unknown step: mode 3".
        const int number = rest.toInt(&isNumber);
        if (verb == QLatin1String("type")) {
            KPLMDTextView *v = view();
            v->setFocus();
            // An empty selection at the end of the text, so the first key adds to the text and
            // replaces nothing.
            v->setSelectedRange(TextRange{int(v->string().size()), 0});
            // The keys follow each other with no event loop turn in between, so timers started by
            // the first key cannot fire until the processEvents after the loop. The typing step is
            // the one that leaves time between keys.
            for (const QChar c : unescape(rest)) {
                typeTimed(c);
            }
            QApplication::processEvents();
        } else if (verb == QLatin1String("wait") && isNumber && number >= 0) {
            devUiRunFor(number);
        } else if (verb == QLatin1String("idle")) {
            idle();
        } else if (verb == QLatin1String("click-heading") && isNumber) {
            QTableView *table = info()->docExtInfoVC()->tableView();
            // Checked against the table's model before the index is built, since an invalid index
            // would give an empty rectangle and a click in the wrong place.
            if (number < 0 || number >= table->model()->rowCount()) {
                return QStringLiteral("no heading row %1").arg(number);
            }
            table->setFocus();
            // visualRect answers in viewport coordinates, and a scroll area takes its mouse events
            // on the viewport. Both events therefore go there and not to the table itself.
            const QPoint at = table->visualRect(table->model()->index(number, 0)).center();
            const QPointF global = table->viewport()->mapToGlobal(QPointF(at));
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, {});
            QApplication::sendEvent(table->viewport(), &press);
            // On release the left button is the one that changed, but it is no longer among those
            // held down, hence NoButton.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(table->viewport(), &release);
            QApplication::processEvents();
        } else if (verb == QLatin1String("mode") && isNumber && number >= 0 && number <= 2) {
            frame->editorVC()->setupEditorPreviewViewMode(number);
            // Gives the event loop 200 ms so that work deferred by the layout change can run
            // before the next step.
            devUiRunFor(200);
        } else if (verb == QLatin1String("attach") && !rest.isEmpty()) {
            return attach(rest);
        } else if (verb == QLatin1String("other")) {
            postOther(unescape(rest));
        } else if (verb == QLatin1String("media")) {
            const QString command = rest.section(QLatin1Char(' '), 0, 0);
            // Reuses isNumber for the second word: in "media copy 0" the whole rest, "copy 0", was
            // no number. The row is checked before the command, so a wrong row is reported even
            // when the command is unknown too.
            const int row = rest.section(QLatin1Char(' '), 1).toInt(&isNumber);
            KPLDocumentMediaInfoViewController *media = info()->docMediaInfoVC();
            if (!isNumber || row < 0 || row >= media->mediaFileListsArray().size()) {
                return QStringLiteral("no media row %1").arg(rest.section(QLatin1Char(' '), 1));
            }
            if (command == QLatin1String("copy")) {
                media->mediaPathCopy(row);
            } else if (command == QLatin1String("markdown")) {
                media->mediaPathMarkdownCopy(row);
            } else if (command == QLatin1String("reveal")) {
                media->showMediaInFinder(row);
            } else if (command == QLatin1String("trash")) {
                // The run keeps its own data folder; the Trash is the user's.
                const DevUiFrame::UserTrash trash;
                media->mediaPathDelete(row);
            } else {
                return QStringLiteral("media takes copy, markdown, reveal or trash, not %1").arg(command);
            }
            QApplication::processEvents();
        } else if (verb == QLatin1String("choose-display") && isNumber) {
            QAction *chosen = nullptr;
            // Items are matched by the mode stored in their data, not by their text, so a change
            // of wording does not break the step.
            for (QAction *action : info()->docExtInfoVC()->displayTypeMenu()->actions()) {
                if (action->data().toInt() == number) {
                    chosen = action;
                }
            }
            if (!chosen) {
                return QStringLiteral("the display menu offers no mode %1").arg(number);
            }
            chosen->trigger();
            devUiRunFor(500);
        } else if (verb == QLatin1String("dark") && isNumber && (number == 0 || number == 1)) {
            MyPreferences::sharedInstance()->setIsDarkThemes(number == 1);
            devUiRunFor(100);
        } else if (verb == QLatin1String("typing")) {
            // Parsed again as a double, so that fractions such as 0.5 are allowed. The upper limit
            // is ten minutes.
            const double seconds = rest.toDouble(&isNumber);
            if (!isNumber || seconds < 0 || seconds > 600) {
                return QStringLiteral("typing takes seconds, not %1").arg(rest);
            }
            typing(seconds);
        } else {
            return QStringLiteral("unknown step: %1").arg(text);
        }
        return {};
    }

    // Types at a steady pace with the event loop running, so the outline and count work started by
    // earlier keys competes with later ones. The first key goes out at once and the rest on timer
    // ticks: 2 seconds give about 40 characters, one at the start and one at each tick from 50 to
    // 1950 ms.
    void typing(double seconds)
    {
        KPLMDTextView *v = view();
        v->setFocus();
        v->setSelectedRange(TextRange{int(v->string().size()), 0});
        QElapsedTimer clock;
        clock.start();
        QTimer keys;
        keys.setInterval(50);
        QObject::connect(&keys, &QTimer::timeout, [&] {
            // The end is tested on a tick, before typing, so the tick that reaches the limit adds
            // no character. Slow key handling delays ticks and lowers the number of keys, not the
            // duration.
            if (clock.elapsed() >= qint64(seconds * 1000)) {
                keys.stop();
                return;
            }
            typeTimed(QLatin1Char('x'));
        });
        keys.start();
        typeTimed(QLatin1Char('x'));
        // Runs until the timer has stopped itself, with 5 seconds to spare for slow keys. The
        // timer and the clock are locals that the lambda refers to, and the timer's destruction on
        // return rules out a later tick.
        DevCommand::waitFor([&] { return !keys.isActive(); }, int(seconds * 1000) + 5000);
    }

    QString attach(const QString &path)
    {
        KPLDocument *doc = frame->document();
        // The target folder is built from the library's directory and the article's id, which a
        // file of an external folder does not have.
        if (!doc || !doc->isLibraryDocument()) {
            return QStringLiteral("attach needs a library article (--lib)");
        }
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            return QStringLiteral("cannot read %1").arg(path);
        }
        // For article 12 of a library in /tmp/lib the file goes to /tmp/lib/docs/media/12.
        const QString docs = QDir(doc->libraryURL().toLocalFile()).filePath(QStringLiteral("docs"));
        const QString folder = docs + QStringLiteral("/media/%1").arg(doc->libraryDocumentUUID());
        const KPLMediaFilePlacement::Result placed =
            KPLMediaFilePlacement::placeData(source.readAll(), QFileInfo(path).fileName(), folder, docs);
        if (!placed.ok) {
            return placed.error;
        }
        // The link is built from the name that the placement returned, not from the source path,
        // so it matches the file in the media folder. The leading newline puts it on a line of its
        // own.
        KPLMDTextView *v = view();
        const int end = int(v->string().size());
        v->insertText(QStringLiteral("\n") + KPLDocumentMediaInfoViewController::markdownCopyText(
                          doc->libraryDocumentUUID(), placed.fileName,
                          KPLLibraryMediaItem::isPictureFileName(placed.fileName)),
                      TextRange{end, 0});
        // Posted last, when both the file and its link are in place for whoever reacts to it.
        v->postAddAttachmentNotification();
        QApplication::processEvents();
        return {};
    }

    // Imitates a second document that reports its own outline and count, to show whether the pane
    // keeps to the one in its window. Only the headings of the text are sent; the new document
    // itself is not filled with it.
    void postOther(const QString &text)
    {
        other = std::make_unique<KPLDocument>();
        // The cast fixes the type held by the variant to QObject*, not KPLDocument*.
        const QVariant doc = QVariant::fromValue(static_cast<QObject *>(other.get()));
        NotificationCenter &center = NotificationCenter::defaultCenter();
        center.post(kKPLInfoPanelOutlineDataDidChangedNotification, nullptr,
                    {{QStringLiteral("doc"), doc}, {QStringLiteral("data"), QVariant::fromValue(headingsOf(text))}});
        center.post(kKPLInfoPanelWordCountDidChangedNotification, nullptr, {{QStringLiteral("doc"), doc}});
        center.post(kKPLInfoPanelCurrentDocDidChangedNotification, nullptr, {{QStringLiteral("doc"), doc}});
        QApplication::processEvents();
    }

    // 99th percentile by position in a sorted copy, or 0 when no key was typed. With 200 keys the
    // index is 198, the second slowest. With 100 or fewer it is the last one, so the figure is
    // then simply the slowest key.
    double keyP99() const
    {
        QList<double> keys = keyMs;
        std::sort(keys.begin(), keys.end());
        return keys.isEmpty() ? 0 : keys.at(qMin(keys.size() - 1, qsizetype(keys.size() * 0.99)));
    }

    // Reads the pane as it stands and waits for nothing, so the caller decides when the state is
    // settled.
    QJsonObject report(bool timing) const
    {
        KPLDocumentInfoViewController *pane = info();
        KPLDocumentExternalInfoViewController *outline = pane->docExtInfoVC();
        QJsonObject out;
        out.insert(QStringLiteral("sections"),
                   QJsonObject{{QStringLiteral("outline"), rectJson(pane->outlineContainer())},
                               {QStringLiteral("media"), rectJson(pane->mediaContainer())},
                               {QStringLiteral("extension"), rectJson(pane->extensionContainer())}});
        out.insert(QStringLiteral("columnHeight"), pane->columnHeight());
        QJsonArray rows;
        for (int row = 0; row < outline->listContent().size(); ++row) {
            // Rows come from the computed style and not from pixels, so font, indent and colour
            // can be compared exactly.
            const auto style = outline->rowStyle(row);
            rows.append(QJsonObject{{QStringLiteral("title"), style.title},
                                    {QStringLiteral("level"), style.level},
                                    {QStringLiteral("fontPx"), style.fontPx},
                                    {QStringLiteral("bold"), style.bold},
                                    {QStringLiteral("indent"), style.indent},
                                    {QStringLiteral("colour"), style.colour.name()}});
        }
        out.insert(QStringLiteral("rows"), rows);
        out.insert(QStringLiteral("label"), outline->wordsCharactersText());
        QJsonArray menu;
        for (const QAction *action : outline->displayTypeMenu()->actions()) {
            menu.append(action->text());
        }
        out.insert(QStringLiteral("menu"), menu);
        QJsonArray media;
        // A file of an external folder has no media list to show. The key is still printed then,
        // with an empty array.
        if (pane->librarySectionsShown()) {
            for (const KPLLibraryMediaItem &item : pane->docMediaInfoVC()->mediaFileListsArray()) {
                // An unknown file size and a missing thumbnail become null, which keeps them apart
                // from a size of 0.
                media.append(QJsonObject{
                    {QStringLiteral("name"), item.fileName},
                    {QStringLiteral("picture"), item.isPicture},
                    {QStringLiteral("size"), item.fileSize ? QJsonValue(double(*item.fileSize)) : QJsonValue()},
                    {QStringLiteral("thumb"), item.displayImage.isNull()
                                                  ? QJsonValue()
                                                  : QJsonValue(QJsonArray{item.displayImage.width(),
                                                                          item.displayImage.height()})}});
            }
        }
        out.insert(QStringLiteral("media"), media);
        out.insert(QStringLiteral("clipboard"), QGuiApplication::clipboard()->text());
        out.insert(QStringLiteral("opened"), QJsonArray::fromStringList(opened));
        // Falls back to an empty selection at 0 when the frame has no editor.
        const TextRange selection = view() ? view()->selectedRange() : TextRange{0, 0};
        out.insert(QStringLiteral("selection"), QJsonArray{selection.location, selection.length});
        out.insert(QStringLiteral("previewJump"),
                   pane->lastPreviewJump().isEmpty() ? QJsonValue() : QJsonValue(pane->lastPreviewJump()));
        out.insert(QStringLiteral("alerts"), alerts->toJson());
        if (timing) {
            const double p99 = keyP99();
            const auto t = pane->timing();
            out.insert(QStringLiteral("timing"), QJsonObject{{QStringLiteral("outlineMainMs"), t.outlineMainMs},
                                                             {QStringLiteral("countMainMs"), t.countMainMs},
                                                             {QStringLiteral("countWorkerMs"), t.countWorkerMs},
                                                             {QStringLiteral("keyP99Ms"), p99}});
        }
        return out;
    }
};

// Starts at the verb; the failure messages put "usage: ui " before it.
const char *const kDocInfoUsage = "doc-info [--lib DIR] [--type 0|1|2] [--dark] [--timing] [--no-pane] FILE [STEP]...";

// Reads the options, opens the window with recorders in place of the real openers, runs the steps
// in order and prints the report. The first failing step ends the run with its message and without
// a JSON object.
int runDocInfo(int, char **, const QStringList &arguments)
{
    QStringList args = arguments;
    DevUiFrame::Options options;
    bool timing = false;
    bool noPane = false;
    // -1 means that --type was not given, and the display setting is then left out of the run's
    // settings.
    int type = -1;
    options.library = false;
    // Options end at the first argument without leading dashes, which is FILE. Whatever follows it
    // is a step, even if it starts with dashes. An option whose value is missing falls through to
    // the usage message.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--lib") && !args.isEmpty()) {
            options.libraryDir = args.takeFirst();
            options.library = true;
        } else if (option == QLatin1String("--type") && !args.isEmpty()) {
            bool ok = false;
            type = args.takeFirst().toInt(&ok);
            if (!ok || type < 0 || type > 2) {
                return DevCommand::fail(QStringLiteral("--type takes 0, 1 or 2"));
            }
        } else if (option == QLatin1String("--dark")) {
            options.dark = true;
        } else if (option == QLatin1String("--timing")) {
            timing = true;
        } else if (option == QLatin1String("--no-pane")) {
            noPane = true;
        } else {
            return DevCommand::fail(QStringLiteral("usage: ui %1").arg(QString::fromLatin1(kDocInfoUsage)));
        }
    }
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: ui %1").arg(QString::fromLatin1(kDocInfoUsage)));
    }
    options.file = args.takeFirst();
    options.size = QSize(1000, 640);
    if (type >= 0) {
        options.settings << QStringLiteral("documentOutlineDisplayType=%1").arg(type);
    }
    QString error = DevUiFrame::prepareRun();
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    DocInfoRun run;
    // Made before the frame, since no widget may be created without a QApplication.
    run.app = std::make_unique<DevApplication>();
    UrlOpener::Backend recorder;
    // Both this and handToApplication record with the prefix "open ", so the output does not tell
    // the two apart. A reveal and a question have prefixes of their own.
    recorder.openExternally = [&run](const QUrl &url) {
        run.opened << QStringLiteral("open ") + url.toString(QUrl::FullyEncoded);
        return true;
    };
    recorder.reveal = [&run](const QString &path) {
        run.opened << QStringLiteral("reveal ") + path;
        return true;
    };
    recorder.handToApplication = [&run](const QString &link) {
        run.opened << QStringLiteral("open ") + link;
        return true;
    };
    recorder.ask = [&run](const QUrl &url, QWidget *) {
        run.opened << QStringLiteral("ask ") + url.toString(QUrl::FullyEncoded);
        return false;
    };
    // Installed before the frame is built, so that links opened while the document loads are
    // recorded too.
    UrlOpener::setBackend(recorder);
    options.composition = VornComposition::Overrides();
    run.frame = std::make_unique<DevUiFrame>(options);
    error = run.frame->open();
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    run.frame->appDelegate()->sharedServices()->setAlertPresenter(run.alerts);
    // Has its own short step loop because DocInfoRun::step and idle reach into the pane, which is
    // not shown here. "idle" is accepted and does nothing, so a benchmark can pass the same
    // typing, wait and idle steps with and without the pane.
    if (noPane) {
        for (const QString &step : args) {
            if (step.startsWith(QLatin1String("typing "))) {
                run.typing(step.section(QLatin1Char(' '), 1).toDouble());
            } else if (step.startsWith(QLatin1String("wait "))) {
                devUiRunFor(step.section(QLatin1Char(' '), 1).toInt());
            } else if (step != QLatin1String("idle")) {
                return DevCommand::fail(QStringLiteral("--no-pane takes only typing, wait and idle steps"));
            }
        }
        DevJSON::printLine(QJsonObject{{QStringLiteral("timing"), QJsonObject{{QStringLiteral("keyP99Ms"), run.keyP99()}}}});
        // Closes the window while the application, the recorders and the alert list still exist.
        // Left to the destructor, the frame would go after the list of opened links.
        run.frame.reset();
        return 0;
    }
    // Shows the pane through the window's own toggle.
    run.frame->toggleShowOrHideOutlineView(nullptr);
    if (!run.info()) {
        return DevCommand::fail(QStringLiteral("the window shows no info pane"));
    }
    // The first step must find a finished outline: "click-heading 0" on a pane still being filled
    // would fail for want of rows.
    run.idle();
    for (const QString &step : args) {
        error = run.step(step);
        if (!error.isEmpty()) {
            return DevCommand::fail(error);
        }
    }
    // Handles what is already queued but does not wait for timers or the count worker. A step list
    // whose result depends on those should end with "idle".
    QApplication::processEvents();
    DevJSON::printLine(run.report(timing));
    run.frame.reset();
    return 0;
}

const char *const kDocSettingsUsage = "doc-settings DIR DOC [STEP]...";

// Opens the popup without a main window, drives its widgets step by step and prints what they hold
// at the end. As in doc-info, a failing step ends the run before anything is printed.
int runDocSettings(int, char **, const QStringList &arguments)
{
    QStringList args = arguments;
    if (args.size() < 2) {
        return DevCommand::fail(QStringLiteral("usage: ui %1").arg(QString::fromLatin1(kDocSettingsUsage)));
    }
    // One absolute, cleaned spelling serves both the delegate and the URL by which the library's
    // database manager is looked up.
    const QString dir = QDir::cleanPath(QFileInfo(args.takeFirst()).absoluteFilePath());
    bool ok = false;
    const qint64 doc = args.takeFirst().toLongLong(&ok);
    // Text that is no number fails here, as do 0 and negative ids.
    if (!ok || doc <= 0) {
        return DevCommand::fail(QStringLiteral("DOC must be an article id"));
    }
    if (!QFileInfo(dir + QStringLiteral("/mainlib.db")).isFile()) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (no mainlib.db)").arg(dir));
    }
    QString error = DevUiFrame::prepareRun();
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    // Order matters for the end of the function: the popup, declared last, is destroyed first,
    // then the delegate with its library, then the application.
    DevApplication app;
    DevAppDelegate delegate(dir);
    const QUrl lib = QUrl::fromLocalFile(dir);
    if (!delegate.libraryModeDBManagerByURL(lib)->itemDBArticleWithUUID(doc)) {
        return DevCommand::fail(QStringLiteral("no article %1 in %2").arg(doc).arg(dir));
    }
    auto made = std::make_unique<KPLCatSettingViewController>();
    KPLCatSettingViewController *popup = made.get();
    popup->setupDataWithLibURL(lib, doc);
    popup->show();
    QApplication::processEvents();
    for (const QString &step : args) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString rest = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("check")) {
            const qint64 cat = rest.section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
            const QString state = rest.section(QLatin1Char(' '), 1);
            // The state is compared as text, so "true" or a missing value is refused and not read
            // as 0.
            if (!ok || (state != QLatin1String("0") && state != QLatin1String("1"))) {
                return DevCommand::fail(QStringLiteral("check takes CAT 0|1, not %1").arg(rest));
            }
            if (!popup->setCategoryChecked(cat, state == QLatin1String("1"))) {
                return DevCommand::fail(QStringLiteral("no category %1").arg(cat));
            }
        } else if (verb == QLatin1String("tags")) {
            QLineEdit *field = popup->tbTags();
            field->setFocus();
            field->selectAll();
            // With everything selected, the insertion replaces the old tags.
            field->insert(rest);
            // Inserting from code does not finish the editing, so the signal is sent by hand, as
            // leaving the field would do. Without it, handlers of that signal would not see the
            // new tags.
            emit field->editingFinished();
        } else if (verb == QLatin1String("tag-button")) {
            if (!popup->clickTagButton(rest)) {
                return DevCommand::fail(QStringLiteral("no tag button %1").arg(rest));
            }
        } else if (verb == QLatin1String("name")) {
            // Typed: one change per character.
            QLineEdit *field = popup->tbFileName();
            // Emptying the field is a change of its own. For "ab" over an old name the field goes
            // through "", "a" and "ab", so checks tied to text changes run on each of these.
            field->clear();
            for (const QChar c : rest) {
                field->insert(QString(c));
            }
        } else if (verb == QLatin1String("page") && (rest == QLatin1String("0") || rest == QLatin1String("1"))) {
            popup->checkboxIsPage()->setChecked(rest == QLatin1String("1"));
        } else if (verb == QLatin1String("date")) {
            const QDateTime date = QDateTime::fromString(rest, Qt::ISODate);
            if (!date.isValid()) {
                return DevCommand::fail(QStringLiteral("date takes ISO 8601, not %1").arg(rest));
            }
            popup->dateArtDatePicker()->setDateTime(date);
        } else if (verb == QLatin1String("reopen")) {
            // The same popup object is set up again for the same article, so the report can show
            // what survives closing and what a new set-up brings back.
            popup->hide();
            popup->setupDataWithLibURL(lib, doc);
            popup->show();
        } else {
            return DevCommand::fail(QStringLiteral("unknown step: %1").arg(step));
        }
        // Lets work queued by one step run before the next step looks at the widgets.
        QApplication::processEvents();
    }
    QJsonObject out;
    QJsonArray cats;
    for (const auto &row : popup->catRows()) {
        // JSON numbers are doubles, which hold whole ids exactly up to 2 to the power of 53.
        cats.append(QJsonObject{{QStringLiteral("uuid"), double(row.uuid)},
                                {QStringLiteral("checked"), row.checked},
                                {QStringLiteral("expanded"), row.expanded}});
    }
    out.insert(QStringLiteral("cats"), cats);
    out.insert(QStringLiteral("tags"), popup->tbTags()->text());
    QJsonArray buttons;
    for (const QPushButton *button : popup->tagButtons()) {
        // Relative to the button's parent. Together with tagAreaHeight this shows how the buttons
        // wrap into rows.
        const QRect r = button->geometry();
        buttons.append(QJsonObject{{QStringLiteral("name"), button->text()},
                                   {QStringLiteral("x"), r.x()},
                                   {QStringLiteral("y"), r.y()},
                                   {QStringLiteral("w"), r.width()},
                                   {QStringLiteral("h"), r.height()}});
    }
    out.insert(QStringLiteral("buttons"), buttons);
    out.insert(QStringLiteral("tagAreaHeight"), popup->tagsView()->height());
    out.insert(QStringLiteral("name"), popup->tbFileName()->text());
    out.insert(QStringLiteral("error"), popup->lbErrorMsg()->text());
    out.insert(QStringLiteral("page"), popup->checkboxIsPage()->isChecked());
    out.insert(QStringLiteral("date"), popup->dateArtDatePicker()->dateTime().toString(Qt::ISODate));
    out.insert(QStringLiteral("changed"), popup->isDataChnaged());
    out.insert(QStringLiteral("commits"), popup->commits());
    DevJSON::printLine(out);
    return 0;
}

// Objects at namespace scope, normally constructed before main runs. The usage pointers they take
// are constants set at compile time, so they are valid by then.
DevUiVerb docInfoVerb("doc-info", kDocInfoUsage, runDocInfo);
DevUiVerb docSettingsVerb("doc-settings", kDocSettingsUsage, runDocSettings);

} // namespace

} // namespace CmdUiDocInfo
