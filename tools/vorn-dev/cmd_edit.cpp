// vorn-dev edit [--lib DIR] [--select LOC[:LEN]] [--size WxH] [--link LOC:LEN:VALUE]... [--highlight] [--timing]
//               [--upload-double] FILE|--untitled ACTION...
// Opens FILE (an article of the library DIR, a document of one of the external folders listed
// with `ext folders add`, or any other file; --untitled: an untitled document) in a Markdown text
// view off-screen, carries out the actions in order and prints one JSON object: "text",
// "selection" [loc, len], "undo" (undo steps available), "clipboard", "opened" (what following
// links would do, never done: "open URL", "reveal PATH", "ask URL"), "sent" (actions, without
// their colon, that nothing answered), "alerts" ([{"message", "info"}], shown alerts),
// "attachment_posts" (how often the view told that media were added) and "uploads" (file names
// handed to the uploader, in call order). Offsets are UTF-16 units.
// --upload-double: one image account whose uploader answers http://127.0.0.1:1/u/<file name> on a
// later turn of the event loop, the calls of a turn in reverse order, and refuses ("upload
// refused") names containing "fail".
//
// --link puts a link value on a range, as the highlighter does for links and task boxes.
// --highlight sets a highlighter up as an editor pane does (theme, links and math as stored); then
// "wait" waits until the pending parse is painted (no other action waits for it), click:N uses the
// link values it painted, ctrl-click:N holds Ctrl alone first (links become clickable while it is
// held), and the JSON key "typing" lists the typing attributes at the caret ("bold", "italic",
// "fg=#RRGGBBAA", ...).
// --timing adds "ms": the time spent in the actions, each followed by a repaint of the view.
// Actions: type:TEXT (one insertion, as typed), append:TEXT (appended at the end),
// replace:LOC:LEN:TEXT, select:LOC:LEN, undo, redo, copy, click:N, ctrl-click:N (on character N),
// key:NAME (a key such as Backtab, Return, Tab, Backspace, Left or Ctrl+Z; Return, Tab and
// Backspace go through the editor's key handling for lists, indentation and inline images), wait
// (for the pending highlighting, then for uploads and downloads, 20 s at most),
// clip-files:P[::P]... (files on the clipboard), clip-image:FILE (an image object, its resolution
// kept), clip-image-url:FILE::URL (an image with its web address), clip-url:URL, clip-text:TEXT,
// paste, pasteToPNG, pasteToPainText, drop:N (the clipboard's content dropped on character N as
// another program's drag),
// image:actual, image:half, image:delete and image:menu (the image menu's commands on the first
// inline image, or with @N on the image at character N: image:half@12; image:menu adds the JSON key
// "menu", the menu's item titles), and the
// Markdown commands by their action names: toggleStrong, toggleEmphasis, toggleInlineCode,
// toggleBlockCode, toggleStrikethrough, toggleUnderline, toggleHighlight, toggleComment,
// toggleLink, toggleImage, toggleUnorderedList, toggleOrderedList, toggleTaskList,
// toggleBlockquote, convertToH1 ... convertToH6, convertToParagraph, indent, unindent,
// insertNewParagraph, insertCommentReadMore, insertHR, insertAmp, insertLt, insertGt,
// insertNbsp, insertQuot, insert39, insertEmsp, insertEnsp.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tools/vorn-dev/DevKeys.h"
#include "tests/kit/EditorSession.h"

#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLMDTextViewKeyHook.h"
#include "editor/KPLPictrueTextAttachment.h"
#include "app/AppOwners.h"
#include "app/KPLDocument.h"
#include "upload/core/KPLImagesUploadManager.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/TextAttributeStore.h"
#include "platform/TextDocumentLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>

namespace CmdEdit {

namespace {

const char *const kUsage =
    "edit [--lib DIR] [--select LOC[:LEN]] [--size WxH] [--link LOC:LEN:VALUE]... [--highlight] [--timing] "
    "[--upload-double] FILE|--untitled ACTION...";

// ---- The upload double ----

struct UploadLog {
    QStringList names;
    QList<QPair<QString, KPLImagesUploadManager::Completion>> waiting;
    bool scheduled = false;

    void answerWaiting()
    {
        const auto calls = waiting;
        waiting.clear();
        scheduled = false;
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->first.contains(QLatin1String("fail"))) {
                it->second(QString(), QStringLiteral("upload refused"));
            } else {
                it->second(QStringLiteral("http://127.0.0.1:1/u/") + it->first, QString());
            }
        }
    }
};

struct DoubleUploader : KPLImagesUploadManager {
    using KPLImagesUploadManager::KPLImagesUploadManager;
    std::shared_ptr<UploadLog> log;
    void uploadImageWithData(const QByteArray &, const QString &fileName, Completion completion) override
    {
        log->names << fileName;
        log->waiting.append({fileName, std::move(completion)});
        if (!log->scheduled) {
            log->scheduled = true;
            std::shared_ptr<UploadLog> shared = log;
            QTimer::singleShot(0, [shared] { shared->answerWaiting(); });
        }
    }
};

// A copy of what the clipboard holds, as another program would offer it.
QMimeData *copyOfMimeData(const QMimeData *source)
{
    auto *copy = new QMimeData;
    if (!source) {
        return copy;
    }
    for (const QString &format : source->formats()) {
        if (format != QLatin1String("application/x-qt-image") && format != QLatin1String("text/uri-list") &&
            format != QLatin1String("text/plain")) {
            copy->setData(format, source->data(format));
        }
    }
    if (source->hasImage()) {
        copy->setImageData(source->imageData());
    }
    if (source->hasUrls()) {
        copy->setUrls(source->urls());
    }
    if (source->hasFormat(QStringLiteral("text/plain"))) {
        copy->setText(source->text());
    }
    return copy;
}

struct LinkOption {
    TextRange range;
    QString value;
};

void click(KPLMDTextView *view, int index, Qt::KeyboardModifiers modifiers)
{
    TextDocumentLayout *layout = view->textLayout();
    const QRectF left = layout->caretRect(index);
    const QRectF right = layout->caretRect(index + 1);
    QPointF at((left.x() + right.x()) / 2, left.center().y());
    if (right.y() != left.y()) {
        at.setX(left.x() + 2); // the last character of a line
    }
    at -= QPointF(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QPointF global = view->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(view->viewport(), &release);
}

// The undo steps available: undone one by one, then redone again.
int countUndoSteps(QTextDocument *doc)
{
    int steps = 0;
    while (doc->isUndoAvailable() && steps < 100000) {
        doc->undo();
        ++steps;
    }
    for (int i = 0; i < steps; ++i) {
        doc->redo();
    }
    return steps;
}

int runEdit(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    EditorSession::Options options;
    QString error = EditorSession::takeCommonOptions(args, &options);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    QList<LinkOption> links;
    QStringList rest;
    const bool highlight = args.removeAll(QStringLiteral("--highlight")) > 0;
    const bool uploadDouble = args.removeAll(QStringLiteral("--upload-double")) > 0;
    options.untitled = args.removeAll(QStringLiteral("--untitled")) > 0;
    bool timing = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--timing")) {
            timing = true;
            continue;
        }
        if (args[i] != QLatin1String("--link")) {
            rest << args[i];
            continue;
        }
        if (i + 1 >= args.size()) {
            return DevCommand::fail(QStringLiteral("--link needs LOC:LEN:VALUE"));
        }
        const QString value = args[++i];
        const int first = int(value.indexOf(QLatin1Char(':')));
        const int second = first < 0 ? -1 : int(value.indexOf(QLatin1Char(':'), first + 1));
        const std::optional<TextRange> range = second < 0 ? std::nullopt : EditorSession::parseRange(value.left(second));
        if (!range || range->length <= 0) {
            return DevCommand::fail(QStringLiteral("--link expects LOC:LEN:VALUE, not '%1'").arg(value));
        }
        links.append(LinkOption{*range, value.mid(second + 1)});
    }
    if (!options.untitled && (rest.size() < 1 || rest.first().startsWith(QLatin1String("--")))) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QString::fromLatin1(kUsage)));
    }
    if (!options.untitled) {
        options.file = rest.takeFirst();
    }
    const QStringList actions = rest;

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    EditorSession session;
    error = session.open(options);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    KPLMDTextView *view = session.view();
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    SharedServices *services = AppOwners::of(session.appDelegate()).services;
    services->setAlertPresenter(alerts);
    auto uploadLog = std::make_shared<UploadLog>();
    if (uploadDouble) {
        // One account, kept in memory only.
        auto account = std::make_shared<KPLImagesUploadServiceItem>();
        account->setServiceType(KPLImagesUploadServiceTypeCustom);
        account->setName(QStringLiteral("double"));
        account->setApiURL(QStringLiteral("http://127.0.0.1:1/u"));
        auto accounts = std::make_shared<KPLImagesUploadServiceManager>(QString());
        accounts->setServices({account});
        services->setImagesUploadServiceManager(accounts);
        services->setImagesUploaderStandIn([uploadLog](const KPLImagesUploadServiceItemPtr &item) {
            auto uploader = std::make_shared<DoubleUploader>(item);
            uploader->log = uploadLog;
            return uploader;
        });
    }
    int attachmentPosts = 0;
    QObject postCounter;
    NotificationCenter::defaultCenter().addObserver(&postCounter, kKPLMDTextViewDidAddAttachmentNotification,
                                                    [&](const Notification &) { ++attachmentPosts; });
    // Return, Tab and Backspace as the editor pane routes them.
    KPLMDTextViewKeyHook keyHook;
    view->setDelegate(&keyHook);
    QTextDocument *doc = view->textStorage();
    if (highlight) {
        error = session.setUpHighlighter(QString(), nullptr);
        if (!error.isEmpty()) {
            return DevCommand::fail(error);
        }
        session.highlighter()->activate();
    }
    HGMarkdownHighlighter *highlighter = session.highlighter();
    const int length = int(view->string().size());
    for (const LinkOption &link : std::as_const(links)) {
        if (link.range.end() > length) {
            return DevCommand::fail(QStringLiteral("--link %1:%2 lies outside the text").arg(link.range.location).arg(link.range.length));
        }
        TextAttributeStore::forDocument(doc)->addAttributes(TextAttributes().setLink(link.value), link.range.location,
                                                            link.range.length);
    }
    QApplication::processEvents();

    QElapsedTimer clock;
    qint64 actionNanoseconds = 0;
    QStringList menuTitles;
    bool hasMenu = false;
    for (const QString &action : actions) {
        clock.start();
        const int colon = int(action.indexOf(QLatin1Char(':')));
        const QString name = colon < 0 ? action : action.left(colon);
        const QString argument = colon < 0 ? QString() : action.mid(colon + 1);
        const int textLength = int(view->string().size());
        auto position = [&](const QString &text) -> std::optional<int> {
            bool ok = false;
            const int n = text.toInt(&ok);
            return ok && n >= 0 && n < textLength ? std::optional<int>(n) : std::nullopt;
        };
        if (name == QLatin1String("type") && colon >= 0) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, argument);
            QApplication::sendEvent(view, &press);
        } else if (name == QLatin1String("append") && colon >= 0) {
            view->kpl_insertText(argument);
        } else if (name == QLatin1String("replace")) {
            const int second = int(argument.indexOf(QLatin1Char(':'), argument.indexOf(QLatin1Char(':')) + 1));
            const std::optional<TextRange> range = second < 0 ? std::nullopt : EditorSession::parseRange(argument.left(second));
            if (!range || range->end() > textLength) {
                return DevCommand::fail(QStringLiteral("replace expects LOC:LEN:TEXT inside the text, not '%1'").arg(argument));
            }
            view->replaceText(argument.mid(second + 1), *range);
        } else if (name == QLatin1String("select")) {
            const std::optional<TextRange> range = EditorSession::parseRange(argument);
            if (!range || range->end() > textLength) {
                return DevCommand::fail(QStringLiteral("select expects LOC:LEN inside the text, not '%1'").arg(argument));
            }
            view->setSelectedRange(*range);
        } else if (action == QLatin1String("undo")) {
            view->undo(nullptr);
        } else if (action == QLatin1String("redo")) {
            view->redo(nullptr);
        } else if (action == QLatin1String("copy")) {
            view->copy(nullptr);
        } else if (name == QLatin1String("click") || name == QLatin1String("ctrl-click")) {
            const std::optional<int> at = position(argument);
            if (!at) {
                return DevCommand::fail(QStringLiteral("%1 expects a character of the text, not '%2'").arg(name, argument));
            }
            view->ensureCursorVisible();
            const bool ctrl = name == QLatin1String("ctrl-click");
            // While Ctrl alone is held the window makes the editor's links clickable.
            if (ctrl && highlighter && !highlighter->isEnableLinkClickable()) {
                highlighter->setIsEnableLinkClickable(true);
                highlighter->highlightNow();
            }
            click(view, *at, ctrl ? Qt::ControlModifier : Qt::NoModifier);
            if (ctrl && highlighter && highlighter->isEnableLinkClickable()) {
                highlighter->setIsEnableLinkClickable(false);
                highlighter->highlightNow();
            }
        } else if (name == QLatin1String("key")) {
            const std::optional<QKeyCombination> key = DevKeys::keyNamed(argument);
            if (!key) {
                return DevCommand::fail(QStringLiteral("key: no key named '%1'").arg(argument));
            }
            QKeyEvent press(QEvent::KeyPress, int(key->key()), key->keyboardModifiers(), DevKeys::keyText(*key));
            QApplication::sendEvent(view, &press);
            QKeyEvent release(QEvent::KeyRelease, int(key->key()), key->keyboardModifiers(), DevKeys::keyText(*key));
            QApplication::sendEvent(view, &release);
        } else if (name == QLatin1String("image")) {
            const QString command = argument.section(QLatin1Char('@'), 0, 0);
            int at = -1;
            if (argument.contains(QLatin1Char('@'))) {
                at = position(argument.section(QLatin1Char('@'), 1)).value_or(-2);
            } else {
                const QString current = view->string();
                for (qsizetype i = current.indexOf(QChar::ObjectReplacementCharacter); i >= 0 && at < 0;
                     i = current.indexOf(QChar::ObjectReplacementCharacter, i + 1)) {
                    if (KPLPictrueTextAttachment::at(doc, int(i))) {
                        at = int(i);
                    }
                }
            }
            if (at < 0 || !KPLPictrueTextAttachment::at(doc, at)) {
                return DevCommand::fail(QStringLiteral("image: no inline image %1").arg(at == -1 ? QStringLiteral("in the text") : QStringLiteral("at ") + argument.section(QLatin1Char('@'), 1)));
            }
            std::unique_ptr<QMenu> imageMenu(view->rightClickImageMenuWithAttachment(at, view));
            if (command == QLatin1String("actual")) {
                view->rightClickedHalfOfSizeImage(1);
            } else if (command == QLatin1String("half")) {
                view->rightClickedHalfOfSizeImage(2);
            } else if (command == QLatin1String("delete")) {
                view->rightClickedDeleteImage();
            } else if (command == QLatin1String("menu")) {
                for (const QAction *item : imageMenu->actions()) {
                    if (!item->isSeparator()) {
                        menuTitles << item->text();
                    }
                }
                hasMenu = true;
            } else {
                return DevCommand::fail(QStringLiteral("image: expects actual, half, delete or menu, not '%1'").arg(command));
            }
        } else if (action == QLatin1String("wait")) {
            if (!session.waitForHighlighter()) {
                return DevCommand::fail(QStringLiteral("wait: the highlighter did not paint within 60 s"));
            }
            const QDeadlineTimer deadline(20000);
            while (view->pendingTransfers() > 0 && !deadline.hasExpired()) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            if (view->pendingTransfers() > 0) {
                return DevCommand::fail(QStringLiteral("wait: uploads or downloads still running after 20 s"));
            }
        } else if (name.startsWith(QLatin1String("clip-")) && colon >= 0) {
            auto *data = new QMimeData;
            if (name == QLatin1String("clip-files")) {
                QList<QUrl> urls;
                for (const QString &path : argument.split(QStringLiteral("::"))) {
                    urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
                }
                data->setUrls(urls);
            } else if (name == QLatin1String("clip-image") || name == QLatin1String("clip-image-url")) {
                const QString file = argument.section(QStringLiteral("::"), 0, 0);
                const QImage image(file);
                if (image.isNull()) {
                    delete data;
                    return DevCommand::fail(QStringLiteral("%1: cannot read the image %2").arg(name, file));
                }
                data->setImageData(image);
                if (name == QLatin1String("clip-image-url")) {
                    const QUrl url(argument.section(QStringLiteral("::"), 1));
                    if (!url.isValid() || url.isEmpty()) {
                        delete data;
                        return DevCommand::fail(QStringLiteral("clip-image-url expects FILE::URL, not '%1'").arg(argument));
                    }
                    data->setUrls({url});
                }
            } else if (name == QLatin1String("clip-url")) {
                data->setUrls({QUrl(argument)});
            } else if (name == QLatin1String("clip-text")) {
                data->setText(argument);
            } else {
                delete data;
                return DevCommand::fail(QStringLiteral("unknown action '%1' (usage: vorn-dev %2)").arg(action, QString::fromLatin1(kUsage)));
            }
            QGuiApplication::clipboard()->setMimeData(data);
        } else if (action == QLatin1String("paste")) {
            view->paste(nullptr);
        } else if (action == QLatin1String("pasteToPNG")) {
            view->pasteToPNG(nullptr);
        } else if (action == QLatin1String("pasteToPainText")) {
            view->pasteToPainText(nullptr);
        } else if (name == QLatin1String("drop")) {
            bool ok = false;
            const int at = argument.toInt(&ok);
            if (!ok || at < 0 || at > textLength || !view->textLayout()) {
                return DevCommand::fail(QStringLiteral("drop expects a position in the text, not '%1'").arg(argument));
            }
            view->scrollRangeToVisible(TextRange{at, 0});
            QApplication::processEvents();
            const QRectF caret = view->textLayout()->caretRect(at);
            const QPointF point = caret.center() - QPointF(view->horizontalScrollBar()->value(),
                                                           view->verticalScrollBar()->value());
            std::unique_ptr<QMimeData> data(copyOfMimeData(QGuiApplication::clipboard()->mimeData()));
            // As a drag from elsewhere: let in first, then let go.
            QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &enter);
            if (enter.isAccepted()) {
                QDropEvent drop(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(view->viewport(), &drop);
            }
        } else if (colon < 0 && KPLMDTextView::markdownCommandSelectors().contains(action + QLatin1Char(':'))) {
            ActionDispatcher::sendAction(action + QLatin1Char(':'), nullptr, view);
        } else {
            return DevCommand::fail(QStringLiteral("unknown action '%1' (usage: vorn-dev %2)").arg(action, QString::fromLatin1(kUsage)));
        }
        if (timing) {
            view->viewport()->repaint();
            actionNanoseconds += clock.nsecsElapsed();
        }
        QApplication::processEvents();
    }

    const QString text = view->string();
    const TextRange selection = view->selectedRange();
    const int undo = countUndoSteps(doc);
    QJsonObject out;
    out.insert(QStringLiteral("text"), text);
    out.insert(QStringLiteral("selection"), QJsonArray{selection.location, selection.length});
    out.insert(QStringLiteral("undo"), undo);
    out.insert(QStringLiteral("clipboard"), QGuiApplication::clipboard()->text());
    out.insert(QStringLiteral("opened"), QJsonArray::fromStringList(session.opened()));
    out.insert(QStringLiteral("sent"), QJsonArray::fromStringList(session.sent()));
    QJsonArray alertList;
    for (const KPLAlert &alert : alerts->alerts) {
        alertList.append(QJsonObject{{QStringLiteral("message"), alert.messageText},
                                     {QStringLiteral("info"), alert.informativeText}});
    }
    out.insert(QStringLiteral("alerts"), alertList);
    out.insert(QStringLiteral("attachment_posts"), attachmentPosts);
    out.insert(QStringLiteral("uploads"), QJsonArray::fromStringList(uploadLog->names));
    TextAttributes typing = view->typingAttributes();
    typing.remove(TextAttributes::Link);
    out.insert(QStringLiteral("typing"), QJsonArray::fromStringList(EditorSession::attributeTokens(typing)));
    if (hasMenu) {
        out.insert(QStringLiteral("menu"), QJsonArray::fromStringList(menuTitles));
    }
    if (timing) {
        out.insert(QStringLiteral("ms"), double(actionNanoseconds) / 1e6);
    }
    DevCommand::outBytes(QJsonDocument(out).toJson(QJsonDocument::Compact) + '\n');
    return 0;
}

DevCommand cmd("edit", kUsage, runEdit);

} // namespace

} // namespace CmdEdit
