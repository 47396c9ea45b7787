/*
 * Shows one document in a bare text view, with no main window around it, and can add the editor's
 * highlighting. takeCommonOptions() picks the shared options from the arguments; open() checks the
 * paths, diverts links and unanswered actions into lists, reads the document and shows it in a
 * plain widget. setUpHighlighter() needs the view and document that open() made, and
 * waitForHighlighter() then runs events until parsing ends. The link backend and the action
 * handler are global and point back to the session, so the destructor takes them out again.
 */
#include "tests/kit/EditorSession.h"

#include "app/AppOwners.h"
#include "app/StorageLocations.h"
#include "external/core/ExternalFolders.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorTextGeometry.h"
#include "editor/KPLMDTextView.h"
#include "app/LibraryRegistry.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/ResourceFolder.h"
#include "platform/TextAttributes.h"
#include "platform/UrlOpener.h"
#include "render/PreviewAssetSnippets.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFontDatabase>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Compares text only, so both paths must be clean and the folder must have no slash at its end.
// Deeper subfolders count as inside; the folder itself and a sibling such as docs2 beside docs do
// not.
bool isInside(const QString &path, const QString &folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

// The least a window controller can be: it hands out the document and answers the rest with false,
// null or nothing.
struct EditorSession::Controller : QObject, KPLBaseWindowControllerInterface {
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    // Turns null by itself when the document is deleted, which the session's destructor does while
    // this controller may still exist.
    QPointer<KPLDocument> doc;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    KPLDocument *document() const override { return doc; }
};

EditorSession::EditorSession() = default;

EditorSession::~EditorSession()
{
    // The highlighter and the geometry were both built on the view, so they go before the window
    // that owns it.
    m_highlighter.reset();
    m_geometry.reset();
    m_window.reset(); // the view goes before its text
    m_document.reset();
    // Both callbacks capture this session and would otherwise be called after its end.
    UrlOpener::resetBackend();
    ActionDispatcher::setUnansweredHandler({});
}

KPLDocument *EditorSession::document() const
{
    return m_document.get();
}

AppDelegate *EditorSession::appDelegate() const
{
    return m_app.get();
}

// "12:5" gives location 12 and length 5; "12" alone gives length 0, a bare insertion point. Signs,
// spaces and numbers too large for an int give no range.
std::optional<TextRange> EditorSession::parseRange(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)(?::(\\d+))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int location = match.captured(1).toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    const int length = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return TextRange{location, length};
}

// Other arguments keep their order and are left for the caller. `args` is replaced only on
// success, but `options` may already hold values read before an error. If an option is repeated,
// the last one wins.
QString EditorSession::takeCommonOptions(QStringList &args, Options *options)
{
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool takesValue = arg == QLatin1String("--lib") || arg == QLatin1String("--size")
            || arg == QLatin1String("--select");
        if (!takesValue) {
            rest << arg;
            continue;
        }
        if (i + 1 >= args.size()) {
            return QStringLiteral("%1 needs a value").arg(arg);
        }
        // The next argument is taken as the value whatever it looks like, even if it starts with
        // dashes.
        const QString value = args[++i];
        if (arg == QLatin1String("--lib")) {
            options->library = value;
        } else if (arg == QLatin1String("--size")) {
            static const QRegularExpression size(QStringLiteral("^(\\d+)x(\\d+)$"));
            const QRegularExpressionMatch m = size.match(value);
            // A number too large for an int converts to 0 and so fails the lower bound as well.
            if (!m.hasMatch() || m.captured(1).toInt() < 50 || m.captured(2).toInt() < 50) {
                return QStringLiteral("--size expects WxH of at least 50x50, not '%1'").arg(value);
            }
            options->size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else {
            options->select = parseRange(value);
            if (!options->select) {
                return QStringLiteral("--select expects LOC or LOC:LEN, not '%1'").arg(value);
            }
        }
    }
    args = rest;
    return {};
}

QString EditorSession::open(const Options &options)
{
    const QString path = options.untitled ? QString() : QFileInfo(options.file).absoluteFilePath();
    if (!options.untitled && !QFileInfo(path).isFile()) {
        return QStringLiteral("no file %1").arg(options.file);
    }
    QUrl library;
    if (!options.library.isEmpty()) {
        const QString dir = QDir::cleanPath(QFileInfo(options.library).absoluteFilePath());
        if (!QFileInfo(dir + QStringLiteral("/mainlib.db")).isFile() || !QFileInfo(dir + QStringLiteral("/docs")).isDir()) {
            return QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(options.library);
        }
        // An untitled document has an empty path, so combining it with a library ends here.
        if (!isInside(QDir::cleanPath(path), dir + QStringLiteral("/docs"))) {
            return QStringLiteral("%1 is not an article of %2").arg(options.file, options.library);
        }
        library = QUrl::fromLocalFile(dir);
    }

    // Nothing is followed: what would be is recorded.
    UrlOpener::Backend recorder;
    recorder.openExternally = [this](const QUrl &url) {
        // Fully encoded, so a space in the address is recorded as %20 and the entry has one fixed
        // form.
        m_opened << QStringLiteral("open ") + url.toString(QUrl::FullyEncoded);
        return true;
    };
    recorder.reveal = [this](const QString &p) {
        m_opened << QStringLiteral("reveal ") + p;
        return true;
    };
    recorder.handToApplication = [this](const QString &link) {
        m_opened << QStringLiteral("open ") + link;
        return true;
    };
    recorder.ask = [this](const QUrl &url, QWidget *) {
        m_opened << QStringLiteral("ask ") + url.toString(QUrl::FullyEncoded);
        return false;
    };
    // Installed before the delegate and the document are made, so whatever those steps try to open
    // is recorded too.
    UrlOpener::setBackend(recorder);
    ActionDispatcher::setUnansweredHandler([this](const QString &selector) {
        QString name = selector;
        // "copy:" is recorded as "copy".
        if (name.endsWith(QLatin1Char(':'))) {
            name.chop(1);
        }
        m_sent << name;
    });

    // The main library is the folder given on the command line.
    m_app.makeForDevRun(library.toLocalFile());
    // The library or the external folders must be known before the file is read, as they decide
    // what kind of document it becomes. An untitled document without a library needs neither.
    if (!library.isEmpty()) {
        m_app.owners().libraries->libraryURLStartAccessingSecurityScopedResourceByURL(library);
    } else if (!options.untitled) {
        // The external folders the user listed, so that a file inside one is their document.
        m_app.owners().externalFolders->fetchExternalTreeDataWithCompletion([] {});
    }
    m_document = std::make_unique<KPLDocument>();
    QString error;
    if (!options.untitled &&
        !m_document->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error)) {
        return error;
    }
    // The test above looked only at the path; here the document itself must have recognised the
    // file as an article.
    if (!library.isEmpty() && !m_document->isLibraryDocument()) {
        return QStringLiteral("%1 is no article of %2 (its name must be its id, above 99999)")
            .arg(options.file, options.library);
    }

    m_window = std::make_unique<QWidget>();
    auto *box = new QVBoxLayout(m_window.get());
    box->setContentsMargins(0, 0, 0, 0);
    // A child of the window and deleted with it; m_view is only a plain pointer. The text it shows
    // belongs to the document.
    m_view = new KPLMDTextView(m_window.get());
    box->addWidget(m_view);
    m_view->setTextStorage(m_document->textStorage());
    m_controller = std::make_unique<Controller>();
    m_controller->doc = m_document.get();
    // Registered before the window is shown, so a lookup made while showing or focusing already
    // finds the controller.
    KPLBaseWindowControllerInterface::setControllerForWindow(m_window.get(), m_controller.get());
    m_window->resize(options.size);
    m_window->show();
    m_view->setFocus();
    QApplication::processEvents();
    if (options.select) {
        // The end of the text is a valid place: with 10 characters, 10 and 8:2 are accepted, while
        // 8:3 would end at 11 and is refused.
        const int length = int(m_view->string().size());
        if (options.select->location > length || options.select->end() > length) {
            return QStringLiteral("--select %1:%2 lies outside the text (%3 characters)")
                .arg(options.select->location)
                .arg(options.select->length)
                .arg(length);
        }
        m_view->setSelectedRange(*options.select);
        m_view->scrollRangeToVisible(*options.select);
    }
    QApplication::processEvents();
    return {};
}

// Returns an error only when the theme file can't be read, and then the view is still unchanged.
// Mistakes inside the theme go to `themeErrors` and don't stop the setup.
QString EditorSession::setUpHighlighter(const QString &styleFile, QStringList *themeErrors)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    QString sheetPath = styleFile;
    // Without a given file, the theme named in the preferences for the current dark or light mode
    // is used, and if that has no file, the built-in one.
    if (sheetPath.isEmpty()) {
        const QString name = prefs->isDarkThemes() ? prefs->editorDarkThemeName() : prefs->editorThemeName();
        sheetPath = m_app.owners().storage->editorThemeFilePathWithName(name);
        if (sheetPath.isEmpty()) {
            sheetPath = ResourceFolder::filePath(QStringLiteral("v3setup/themes/EditorThemes/solarized-light.style"));
        }
    }
    QFile sheetFile(sheetPath);
    if (!sheetFile.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read the editor theme %1: %2").arg(sheetPath, sheetFile.errorString());
    }
    const QString sheet = QString::fromUtf8(sheetFile.readAll());

    // The pane's text geometry and font.
    QFont font = prefs->editorFont().value_or(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // Applies to the system font alone; a font chosen in the preferences keeps its own size.
    if (!prefs->editorFont()) {
        font.setPixelSize(16);
    }
    m_geometry = std::make_unique<KPLEditorTextGeometry>(m_view);
    m_geometry->setPrfsEditorTextInsetsH(prefs->editorTextInsetsH());
    m_geometry->setPrfsEditorTextInsetsV(prefs->editorTextInsetsV());
    m_geometry->setPrfsChangeCurrentLineBGColorState(prefs->changeCurrentLineBGColor());
    m_geometry->setupTextViewContainerInsetWithHeight(PreviewAssetSnippets::theEditorBottomSpaceHeight());
    m_view->setDefaultParagraphStyle(m_geometry->makeTextViewDefaultPraragraphStyle());
    m_view->setFont(font);

    m_highlighter = std::make_unique<HGMarkdownHighlighter>(m_view, 0.1);
    m_highlighter->setEditorDefaultFont(font);
    m_highlighter->setMakeLinksClickable(prefs->isMakeLinksClickableInEditor());
    m_highlighter->setIsLocalPictrueAsTumbnail(prefs->isLocalPictrueAsTumbnail());
    m_highlighter->setIsEnableLaTeX(prefs->isEnableMath());
    m_highlighter->setMediaURL(m_document->mediaSaveURL(nullptr, nullptr));
    m_highlighter->setStyles(std::nullopt);
    // Takes its values from the view, so the font and paragraph style must already be set there.
    m_highlighter->readClearTextStylesFromTextView();
    m_highlighter->applyStylesFromStylesheet(sheet, [themeErrors](const QStringList &errors) {
        if (themeErrors) {
            *themeErrors << errors;
        }
    });
    QApplication::processEvents();
    return {};
}

// True at once when no highlighter was set up. False means a parse was still pending at the
// deadline; with 0 seconds that is answered without running any events.
bool EditorSession::waitForHighlighter(int seconds)
{
    if (!m_highlighter) {
        return true;
    }
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    while (m_highlighter->hasPendingParse()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // One more round for events that the finished parse may have left behind.
    QApplication::processEvents();
    return true;
}

// Alpha comes last, unlike in Qt's own #AARRGGBB form: opaque red is #FF0000FF. Each part is
// padded to two digits, so 10 becomes 0A.
QString EditorSession::colourText(const QColor &colour)
{
    const QColor c = colour.toRgb();
    return QStringLiteral("#%1%2%3%4")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .arg(c.alpha(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Tokens come in a fixed order, so equal attributes give equal lists. Opaque black bold text of
// size 16 gives fg=#000000FF, bold, size=16.
QStringList EditorSession::attributeTokens(const TextAttributes &a)
{
    QStringList tokens;
    if (a.has(TextAttributes::Foreground)) {
        tokens << QStringLiteral("fg=") + colourText(a.foreground());
    }
    if (a.has(TextAttributes::Background)) {
        tokens << QStringLiteral("bg=") + colourText(a.background());
    }
    // Must be both present and true: an attribute set to false gives no token, just like a missing
    // one.
    if (a.has(TextAttributes::Bold) && a.bold()) {
        tokens << QStringLiteral("bold");
    }
    if (a.has(TextAttributes::Italic) && a.italic()) {
        tokens << QStringLiteral("italic");
    }
    if (a.has(TextAttributes::Underline) && a.underline()) {
        tokens << QStringLiteral("underline");
    }
    if (a.has(TextAttributes::Strikethrough) && a.strikethrough()) {
        tokens << QStringLiteral("strike");
    }
    if (a.has(TextAttributes::FontSize)) {
        tokens << QStringLiteral("size=") + QString::number(a.fontSize(), 'g', 6);
    }
    if (a.has(TextAttributes::FontFamily)) {
        tokens << QStringLiteral("family=") + a.fontFamily();
    }
    if (a.has(TextAttributes::Link)) {
        tokens << QStringLiteral("link=") + a.link();
    }
    return tokens;
}
