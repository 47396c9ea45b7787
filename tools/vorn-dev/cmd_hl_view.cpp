// vorn-dev hl-view [--lib DIR] [--style FILE] [--size WxH] [--runs] [--outline] [--math] [--colours]
//                  [--trace] [--edit ins:LOC:TEXT|del:LOC:LEN]... [--timing] [--png OUT] FILE
// Shows FILE in a Markdown text view, off-screen, with a highlighter set up as an editor pane sets
// it up (the editor theme as stored, or FILE of --style), waits for the first whole painting and
// prints, as asked (offsets in UTF-16 units, colours as #RRGGBBAA):
//   error (Line n): ...     each error of the editor theme
//   --trace    each painting pass as "visible LOC LEN" (the characters painted) or "whole", and
//              "parse-all" after the first whole painting since a reset; "edit N" before the
//              passes that follow edit N
//   --runs     one line per attribute run: "START LEN" then fg=, bg=, bold, italic, underline,
//              strike, size=N, family=F, link=VALUE as present; then "para START first=F head=H"
//              for every paragraph with geometry of its own
//   --outline  "LEVEL START LEN TITLE" per outline entry (the element's range, its line break
//              included; the title without it)
//   --math     "START LEN" per math range
//   --colours  "text", "background", "caret", "selection-fg" and "selection-bg" with their colours
//   --images   "INDEX LINEWIDTH WIDTH HEIGHT SETWIDTH ALIGN PATH" per inline image: its character,
//              the width of its line, the size it is laid out at, the width and alignment of its
//              size suffix, the image file
//   --timing   parse_ms=, whole_pass_ms=, visible_pass_ms= of the first parse and its painting
// --edit applies user edits one by one, a second apart, after the first painting: ins:LOC:TEXT
// types TEXT at LOC, del:LOC:LEN deletes LEN characters at LOC ("\n", "\t" and "\\" in TEXT stand
// for a line break, a tab and a backslash). --png writes the viewport as a PNG image at the end.
#include "tests/kit/DevCommand.h"
#include "tests/kit/EditorSession.h"

#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLPictrueTextAttachment.h"
#include "editor/KPLPictureTextAttachmentHandler.h"
#include "platform/TextAttributeStore.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace CmdHlView {

namespace {

const char *const kUsage = "hl-view [--lib DIR] [--style FILE] [--size WxH] [--runs] [--outline] [--math] [--colours] [--images] "
                           "[--trace] [--edit ins:LOC:TEXT|del:LOC:LEN]... [--timing] [--png OUT] FILE";

struct Edit {
    bool insert = true;
    int location = 0;
    int length = 0;
    QString text;
};

QString unescaped(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('t')) {
                out += QLatin1Char('\t');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::optional<Edit> parseEdit(const QString &value)
{
    static const QRegularExpression insert(QStringLiteral("^ins:(\\d+):(.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression remove(QStringLiteral("^del:(\\d+):(\\d+)$"));
    if (const QRegularExpressionMatch m = insert.match(value); m.hasMatch()) {
        const QString text = unescaped(m.captured(2));
        if (text.isEmpty()) {
            return std::nullopt;
        }
        return Edit{true, m.captured(1).toInt(), 0, text};
    }
    if (const QRegularExpressionMatch m = remove.match(value); m.hasMatch() && m.captured(2).toInt() > 0) {
        return Edit{false, m.captured(1).toInt(), m.captured(2).toInt(), {}};
    }
    return std::nullopt;
}

// Offscreen windows say on showing that they cannot propagate size hints: not worth a line.
void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

QString number(double value)
{
    QString text = QString::number(value, 'f', 2);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Runs the event loop for `milliseconds`.
void pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QString runLines(QTextDocument *document)
{
    QString out;
    const TextAttributeStore *store = TextAttributeStore::existingForDocument(document);
    if (!store) {
        return out;
    }
    const int length = document->characterCount() - 1;
    // Runs without their paragraph geometry (listed apart), equal neighbours joined.
    QList<TextAttributeStore::Run> runs;
    for (TextAttributeStore::Run run : store->runs(0, length)) {
        run.attributes.remove(TextAttributes::Paragraph);
        if (run.attributes.isEmpty()) {
            continue;
        }
        if (!runs.isEmpty() && runs.last().end == run.start && runs.last().attributes == run.attributes) {
            runs.last().end = run.end;
        } else {
            runs.append(run);
        }
    }
    for (const TextAttributeStore::Run &run : std::as_const(runs)) {
        out += QStringLiteral("%1 %2 %3\n")
                   .arg(run.start)
                   .arg(run.end - run.start)
                   .arg(EditorSession::attributeTokens(run.attributes).join(QLatin1Char(' ')));
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const TextAttributes attributes = store->attributesAt(block.position());
        if (block.length() > 1 && attributes.has(TextAttributes::Paragraph)) {
            const TextParagraphStyle style = attributes.paragraphStyle();
            out += QStringLiteral("para %1 first=%2 head=%3\n")
                       .arg(block.position())
                       .arg(number(style.firstLineHeadIndent), number(style.headIndent));
        }
    }
    return out;
}

int runHlView(int, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    EditorSession::Options options;
    QString error = EditorSession::takeCommonOptions(args, &options);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    bool runs = false, outline = false, math = false, colours = false, trace = false, timing = false, images = false;
    QString style;
    QString png;
    QList<Edit> edits;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--runs")) {
            runs = true;
        } else if (arg == QLatin1String("--outline")) {
            outline = true;
        } else if (arg == QLatin1String("--math")) {
            math = true;
        } else if (arg == QLatin1String("--colours")) {
            colours = true;
        } else if (arg == QLatin1String("--images")) {
            images = true;
        } else if (arg == QLatin1String("--trace")) {
            trace = true;
        } else if (arg == QLatin1String("--timing")) {
            timing = true;
        } else if (arg == QLatin1String("--style") || arg == QLatin1String("--png") || arg == QLatin1String("--edit")) {
            if (i + 1 >= args.size()) {
                return DevCommand::fail(QStringLiteral("%1 needs a value").arg(arg));
            }
            const QString value = args[++i];
            if (arg == QLatin1String("--style")) {
                style = value;
            } else if (arg == QLatin1String("--png")) {
                png = value;
            } else {
                const std::optional<Edit> edit = parseEdit(value);
                if (!edit) {
                    return DevCommand::fail(
                        QStringLiteral("--edit expects ins:LOC:TEXT or del:LOC:LEN, not '%1'").arg(value));
                }
                edits.append(*edit);
            }
        } else {
            rest << arg;
        }
    }
    if (rest.size() != 1 || rest.first().startsWith(QLatin1String("--"))) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QString::fromLatin1(kUsage)));
    }
    options.file = rest.first();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(quietOffscreenWarnings);
    // Qt reads options of its own (-style, --style, -reverse...) from the arguments it is given.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    EditorSession session;
    error = session.open(options);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    QStringList themeErrors;
    error = session.setUpHighlighter(style, &themeErrors);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    KPLMDTextView *view = session.view();
    HGMarkdownHighlighter *highlighter = session.highlighter();

    QString out;
    for (const QString &e : std::as_const(themeErrors)) {
        out += QStringLiteral("error ") + e + QLatin1Char('\n');
    }
    QString traced;
    std::optional<double> parseMs, wholeMs, visibleMs;
    bool parsedAll = false;
    QObject::connect(highlighter, &HGMarkdownHighlighter::passPainted, [&](const HGMarkdownHighlighter::PassInfo &pass) {
        if (pass.kind == HGMarkdownHighlighter::PassInfo::Whole) {
            traced += QStringLiteral("whole\n");
            if (!wholeMs) {
                wholeMs = pass.milliseconds;
            }
        } else {
            traced += QStringLiteral("visible %1 %2\n").arg(pass.range.location).arg(pass.range.length);
            if (!visibleMs) {
                visibleMs = pass.milliseconds;
            }
        }
    });
    QObject::connect(highlighter, &HGMarkdownHighlighter::didParseAllAndHighlight, [&] {
        traced += QStringLiteral("parse-all\n");
        parsedAll = true;
    });
    QObject::connect(highlighter, &HGMarkdownHighlighter::parseDelivered, [&](bool accepted, double ms, double) {
        if (accepted && !parseMs) {
            parseMs = ms;
        }
    });
    highlighter->activate();
    if (!session.waitForHighlighter() || !parsedAll) {
        return DevCommand::fail(QStringLiteral("the highlighter did not paint %1 within 60 s").arg(options.file));
    }

    for (int n = 0; n < edits.size(); ++n) {
        const Edit &edit = edits[n];
        const int length = int(view->string().size());
        if (edit.location > length || (!edit.insert && edit.location + edit.length > length)) {
            return DevCommand::fail(QStringLiteral("--edit %1 lies outside the text (%2 characters)")
                                        .arg(n + 1)
                                        .arg(length));
        }
        traced += QStringLiteral("edit %1\n").arg(n + 1);
        view->setSelectedRange(TextRange{edit.location, 0});
        if (edit.insert) {
            view->insertText(edit.text);
        } else {
            view->insertText(QString(), TextRange{edit.location, edit.length});
        }
        pause(1000);
    }
    if (!session.waitForHighlighter()) {
        return DevCommand::fail(QStringLiteral("the highlighter did not finish within 60 s"));
    }

    if (trace) {
        out += traced;
    }
    if (runs) {
        out += runLines(view->textStorage());
    }
    if (outline) {
        for (const DocOutlineItem &item : highlighter->docOutlineData()) {
            // The title's first line (an underlined header's title without its underline).
            const QString title = item.title.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
            out += QStringLiteral("%1 %2 %3 %4\n").arg(item.level).arg(item.range.location).arg(item.range.length).arg(title);
        }
    }
    if (math) {
        for (const TextRange &range : highlighter->mathChartPreviewDataItems()) {
            out += QStringLiteral("%1 %2\n").arg(range.location).arg(range.length);
        }
    }
    if (images) {
        QTextDocument *doc = view->textStorage();
        const QString text = view->string();
        const double lineWidth = KPLPictureTextAttachmentHandler::lineWidth(doc);
        for (qsizetype i = text.indexOf(QChar::ObjectReplacementCharacter); i >= 0;
             i = text.indexOf(QChar::ObjectReplacementCharacter, i + 1)) {
            const auto attachment = KPLPictrueTextAttachment::at(doc, int(i));
            if (!attachment || !attachment->attachmentCell()) {
                continue;
            }
            const KPLPictureTextAttachmentCell &cell = *attachment->attachmentCell();
            const QSizeF shown = cell.displaySize(lineWidth);
            out += QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                       .arg(i)
                       .arg(number(lineWidth), number(shown.width()), number(shown.height()))
                       .arg(cell.imageSetingWidth())
                       .arg(cell.imageAlignment())
                       .arg(attachment->pictrueFullPath());
        }
    }
    if (colours) {
        const TextAttributes selection = view->selectedTextAttributes();
        const QPalette palette = view->palette();
        const QColor caret = view->insertionPointColor().isValid() ? view->insertionPointColor() : view->textColor();
        out += QStringLiteral("text %1\n").arg(EditorSession::colourText(view->textColor()));
        out += QStringLiteral("background %1\n").arg(EditorSession::colourText(view->backgroundColor()));
        out += QStringLiteral("caret %1\n").arg(EditorSession::colourText(caret));
        out += QStringLiteral("selection-fg %1\n")
                   .arg(EditorSession::colourText(selection.has(TextAttributes::Foreground)
                                                      ? selection.foreground()
                                                      : palette.color(QPalette::HighlightedText)));
        out += QStringLiteral("selection-bg %1\n")
                   .arg(EditorSession::colourText(selection.has(TextAttributes::Background)
                                                      ? selection.background()
                                                      : palette.color(QPalette::Highlight)));
    }
    if (timing) {
        out += QStringLiteral("parse_ms=%1\nwhole_pass_ms=%2\nvisible_pass_ms=%3\n")
                   .arg(number(parseMs.value_or(0)), number(wholeMs.value_or(0)), number(visibleMs.value_or(0)));
    }
    if (!png.isEmpty()) {
        view->viewport()->repaint();
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        view->viewport()->render(&image);
        if (!image.save(png, "PNG")) {
            return DevCommand::fail(QStringLiteral("cannot write %1").arg(png));
        }
    }
    DevCommand::out(out);
    return 0;
}

DevCommand cmd("hl-view", kUsage, runHlView);

} // namespace

} // namespace CmdHlView
