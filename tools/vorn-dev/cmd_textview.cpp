// vorn-dev textview [--lib DIR] [--size WxH] [--select LOC[:LEN]] [--set KEY=VALUE]... [--keys N]
//                   [--scroll-roundtrip] [--png OUT] FILE
// Shows FILE in a Markdown text view with the editor pane's geometry (insets, column, paragraph
// style, bottom space and current-line band from the settings), off-screen, and prints:
//   view W H                  the viewport (without the scroll bar)
//   content H                 the height of the content (at least the viewport's)
//   line BLOCK Y HEIGHT X WIDTH   per visible line, in view coordinates; HEIGHT without the line
//                             spacing, WIDTH the width the line was laid out in
//   text_end Y                the end of the laid-out text in content coordinates, the last
//                             line's spacing included
//   band Y HEIGHT             the current-line band, in view coordinates
//   visible LOC LEN           the characters of the visible lines
// --set changes settings for this run only (as `prefs set` writes them). --keys N types N
// characters at the selection, each followed by a repaint, and prints "key_ms P50 P99".
// --scroll-roundtrip scrolls to the end and back, then prints "band_after Y HEIGHT".
// --png writes the viewport as a PNG image.
#include "tests/kit/DevCommand.h"
#include "tests/kit/EditorSession.h"
#include "tests/kit/PrefsText.h"

#include "editor/KPLEditorTextGeometry.h"
#include "editor/KPLMDTextView.h"
#include "render/PreviewAssetSnippets.h"
#include "core/MyPreferences.h"
#include "platform/TextDocumentLayout.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace CmdTextview {

namespace {

const char *const kUsage = "textview [--lib DIR] [--size WxH] [--select LOC[:LEN]] [--set KEY=VALUE]... [--keys N] "
                           "[--scroll-roundtrip] [--png OUT] FILE";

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

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = size_t(std::ceil(p / 100.0 * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

int runTextview(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    EditorSession::Options options;
    QString error = EditorSession::takeCommonOptions(args, &options);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    QList<QPair<QString, QString>> settings;
    int keys = 0;
    bool roundtrip = false;
    QString png;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--scroll-roundtrip")) {
            roundtrip = true;
            continue;
        }
        if (arg != QLatin1String("--set") && arg != QLatin1String("--keys") && arg != QLatin1String("--png")) {
            rest << arg;
            continue;
        }
        if (i + 1 >= args.size()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(arg));
        }
        const QString value = args[++i];
        if (arg == QLatin1String("--set")) {
            const int eq = int(value.indexOf(QLatin1Char('=')));
            if (eq <= 0) {
                return DevCommand::fail(QStringLiteral("--set expects KEY=VALUE, not '%1'").arg(value));
            }
            settings.append({value.left(eq), value.mid(eq + 1)});
        } else if (arg == QLatin1String("--keys")) {
            bool ok = false;
            keys = value.toInt(&ok);
            if (!ok || keys < 1 || keys > 100000) {
                return DevCommand::fail(QStringLiteral("--keys expects a count from 1 to 100000, not '%1'").arg(value));
            }
        } else {
            png = value;
        }
    }
    if (rest.size() != 1 || rest.first().startsWith(QLatin1String("--"))) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QString::fromLatin1(kUsage)));
    }
    options.file = rest.first();

    QTemporaryDir settingsFolder;
    if (!settings.isEmpty()) {
        error = useSettingsCopy(settingsFolder);
        if (!error.isEmpty()) {
            return DevCommand::fail(error);
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    MyPreferences *prefs = MyPreferences::sharedInstance();
    for (const auto &[key, value] : std::as_const(settings)) {
        error = setPreferenceFromText(*prefs, key, value);
        if (!error.isEmpty()) {
            return DevCommand::fail(QStringLiteral("--set: %1").arg(error));
        }
    }

    EditorSession session;
    error = session.open(options);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    KPLMDTextView *view = session.view();

    // The editor pane's set-up of its text view.
    QFont font = prefs->editorFont().value_or(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    if (!prefs->editorFont()) {
        font.setPixelSize(16);
    }
    view->setFont(font);
    KPLEditorTextGeometry geometry(view);
    geometry.setPrfsEditorTextInsetsH(prefs->editorTextInsetsH());
    geometry.setPrfsEditorTextInsetsV(prefs->editorTextInsetsV());
    geometry.setPrfsChangeCurrentLineBGColorState(prefs->changeCurrentLineBGColor());
    view->setIsEnableTypewriterScrolling(prefs->typewriterScrollingState());
    geometry.setupTextViewContainerInsetWithHeight(PreviewAssetSnippets::theEditorBottomSpaceHeight());
    view->setDefaultParagraphStyle(geometry.makeTextViewDefaultPraragraphStyle());
    geometry.setIsDocumentReadyToEditing(true);
    QObject::connect(view, &KPLMDTextView::selectionDidChange, &geometry, &KPLEditorTextGeometry::highlightCurrentLine);
    if (options.select) {
        view->setSelectedRange(*options.select);
    }
    view->scrollRangeToVisible(view->selectedRange());
    QApplication::processEvents();
    geometry.highlightCurrentLine();
    view->viewport()->repaint();

    TextDocumentLayout *layout = view->textLayout();
    const QRectF visible = view->visibleRect();
    const double scrollY = visible.y();
    QString out;
    out += QStringLiteral("view %1 %2\n").arg(view->viewport()->width()).arg(view->viewport()->height());
    out += QStringLiteral("content %1\n").arg(number(view->contentHeight()));
    for (const TextDocumentLayout::LineFragment &line : layout->lineFragments(visible)) {
        out += QStringLiteral("line %1 %2 %3 %4 %5\n")
                   .arg(line.block)
                   .arg(number(line.rect.y() - scrollY), number(line.rect.height()), number(line.x - visible.x()),
                        number(line.width));
    }
    out += QStringLiteral("text_end %1\n").arg(number(layout->textEndY()));
    const QRectF band = view->highlightLineRect();
    out += QStringLiteral("band %1 %2\n").arg(number(band.y() - scrollY), number(band.height()));
    const TextRange seen = view->theVisibleCharRange();
    out += QStringLiteral("visible %1 %2\n").arg(seen.location).arg(seen.length);

    if (!png.isEmpty()) {
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        view->viewport()->render(&image);
        if (!image.save(png, "PNG")) {
            return DevCommand::fail(QStringLiteral("cannot write %1").arg(png));
        }
    }
    if (keys > 0) {
        std::vector<double> times;
        times.reserve(size_t(keys));
        QElapsedTimer timer;
        for (int i = 0; i < keys; ++i) {
            const QString letter(QChar(u'a' + i % 26));
            timer.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, letter);
            QApplication::sendEvent(view, &press);
            view->viewport()->repaint();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        out += QStringLiteral("key_ms %1 %2\n").arg(number(percentile(times, 50)), number(percentile(times, 99)));
    }
    if (roundtrip) {
        QScrollBar *bar = view->verticalScrollBar();
        const int start = bar->value();
        bar->setValue(bar->maximum());
        view->viewport()->repaint();
        QApplication::processEvents();
        bar->setValue(start);
        view->viewport()->repaint();
        QApplication::processEvents();
        geometry.highlightCurrentLine();
        const QRectF after = view->highlightLineRect();
        out += QStringLiteral("band_after %1 %2\n").arg(number(after.y() - bar->value()), number(after.height()));
    }
    DevCommand::out(out);
    return 0;
}

DevCommand cmd("textview", kUsage, runTextview);

} // namespace

} // namespace CmdTextview
