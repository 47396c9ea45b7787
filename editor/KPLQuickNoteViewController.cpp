/*
 * Runs the quick note's editor, a text view bound to one Markdown file of the quick-note library.
 * The constructor builds the view and its helpers, then createDailyDocument finds or makes the
 * note file and bindDocument puts its text into the view. Typing marks the document edited, and it
 * is saved when the popover closes, at quit and on filing. Filing goes from
 * saveTheQuickNoteAction, after a delay, to saveTheNoteToLib, which hands the text to
 * KPLQuickNoteLibrary::fileNote and empties the note once that succeeds. The number in the file
 * name is the note's id, which also names the article it is filed into.
 */
#include "editor/KPLQuickNoteViewController.h"

#include "core/URLExt.h"
#include "app/SharedServices.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorTextGeometry.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLTextCheckingController.h"
#include "app/KPLAlertPresenter.h"
#include "app/LibraryRegistry.h"
#include "app/SharedWindows.h"
#include "app/StorageLocations.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "core/ImageExt.h"
#include "core/KPLUtilities.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "librarydb/DocumentId.h"
#include "librarydb/LibraryFileNumber.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/TextEncoding.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcQuickNoteView, "vorn.quicknote")

// Filing runs once the popover has closed.
constexpr int kFilingDelayMs = 300;

using URLExt::localPath;

// True for Return or Enter with exactly Shift or exactly Control. Plain Return stays a normal line
// break, and both modifiers together don't match either. Enter on the keypad carries
// KeypadModifier, which is masked out so that Shift+Enter works there too.
bool isLineBreakKey(const QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        return false;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::ShiftModifier || mods == Qt::ControlModifier;
}

} // namespace

// An empty `clock` means the system time. It has to be stored before setupUI runs, because setupUI
// may make a new note file, whose id comes from the clock.
KPLQuickNoteViewController::KPLQuickNoteViewController(QWidget *parent, std::function<QDateTime()> clock)
    : QWidget(parent), m_clock(std::move(clock))
{
    setupUI();
}

// The order matters: observers and the change signal go first, so that taking the view apart can't
// call back into this object or mark the note edited. The highlighter is stopped while its view
// still exists.
KPLQuickNoteViewController::~KPLQuickNoteViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_textView) {
        disconnect(m_textView, &KPLMDTextView::textDidChange, this, nullptr);
    }
    if (m_highlighter) {
        m_highlighter->deactivate();
    }
    if (m_textView) {
        // Left to QWidget's destructor, the view would be deleted after this class's members,
        // m_ownDoc and its text among them. Hence the explicit delete here.
        m_textView->setDelegate(nullptr);
        // The view must not outlive the text it shows.
        delete m_textView;
        m_textView = nullptr;
    }
}

AppDelegate *KPLQuickNoteViewController::appDelegate() const
{
    return m_app.orRunningApplication();
}

// The view already exists by now, since the constructor builds it, so the delegate has to be
// passed on to it here.
void KPLQuickNoteViewController::setAppDelegate(AppDelegate *app)
{
    m_app = app;
    if (m_textView) {
        m_textView->setAppDelegate(app);
    }
}

// Empty when there is no storage or no quick-note library; callers have to check for that before
// building a path. Otherwise the folder is created on demand at each call.
QString KPLQuickNoteViewController::quickNoteDocsFolder() const
{
    StorageLocations *storage = owners().storage;
    const QUrl lib = storage ? storage->libraryQuickNoteLibraryURL() : QUrl();
    if (lib.isEmpty()) {
        return {};
    }
    const QString docs = QDir(localPath(lib)).filePath(QStringLiteral("docs"));
    QDir().mkpath(docs);
    return docs;
}

QDateTime KPLQuickNoteViewController::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// Starts from the current time and counts up until neither docs folder has a file of that number:
// with 1234567890.md in the main library and nothing at the next number, the result is 1234567891.
// The main library counts too because filing writes into the article of the same id, so a fresh
// note must not meet an existing article.
qint64 KPLQuickNoteViewController::newNoteId()
{
    LibraryRegistry *libraries = owners().libraries;
    const QString docs = quickNoteDocsFolder();
    const QUrl main = libraries ? libraries->libraryModeMainURL() : QUrl();
    const QString mainDocs = main.isEmpty() ? QString() : QDir(localPath(main)).filePath(QStringLiteral("docs"));
    qint64 id = 0;
    // An injected clock bypasses the registry, so that ids follow the given time. Milliseconds
    // become fractional seconds: 1500 ms is passed as 1.5.
    if (m_clock) {
        id = DocumentId::fromSeconds(double(now().toMSecsSinceEpoch()) / 1000.0);
    } else {
        id = libraries ? libraries->nowDateUUID() : DocumentId::mint();
    }
    const auto taken = [&](qint64 candidate) {
        const QString name = QStringLiteral("%1.md").arg(candidate);
        return QFileInfo::exists(QDir(docs).filePath(name))
               || (!mainDocs.isEmpty() && QFileInfo::exists(QDir(mainDocs).filePath(name)));
    };
    while (taken(id)) {
        ++id;
    }
    return id;
}

// ---- Set-up ----

void KPLQuickNoteViewController::setupUI()
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    setMinimumSize(360, 300);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 8);
    box->setSpacing(4);

    m_textView = new KPLMDTextView(this);
    box->addWidget(m_textView, 1);
    KPLEditorTextSupport::setupTextView(m_textView);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    m_showAllWinButton = new QPushButton(KPLLocalizedTitle(QStringLiteral("Show All Windows")), this);
    m_saveQuickNoteButton = new QPushButton(KPLLocalizedTitle(QStringLiteral("File Note")), this);
    m_saveQuickNoteButton->setToolTip(KPLLocalizedString(QStringLiteral("Files the note into the library (Shift+Return)")));
    buttons->addWidget(m_showAllWinButton);
    buttons->addStretch(1);
    buttons->addWidget(m_saveQuickNoteButton);
    box->addLayout(buttons);
    connect(m_saveQuickNoteButton, &QPushButton::clicked, this, [this] { saveTheQuickNoteAction(m_saveQuickNoteButton); });
    connect(m_showAllWinButton, &QPushButton::clicked, this, [this] { showAllWindowAction(m_showAllWinButton); });

    // Filled before the geometry and the text support are built, as both take values from it.
    // Later it serves as the record of applied settings that preferencesChangeNotification
    // compares against.
    KPLEditorTextSupport::takeSettings(m_prfs);

    m_geometry = new KPLEditorTextGeometry(m_textView, this);
    // The two callbacks may run before the rest of the set-up is done, which is why the methods
    // they call check their members first.
    m_textSupport = std::make_unique<KPLEditorTextSupport>(
        m_textView, m_geometry, m_prfs, [this] { parseAllTextHihlightNow(); }, [this] { checkIsShowMathChartPreview(); });
    m_geometry->setPrfsChangeCurrentLineBGColorState(m_prfs.changeCurrentLineBGColorState);
    m_textView->setIsEnableTypewriterScrolling(0);
    m_textView->setTextContainerInset(QSizeF(24, 0));
    m_textView->setDefaultParagraphStyle(m_geometry->makeTextViewDefaultPraragraphStyle());
    m_textView->setFont(m_prfs.editorFont);
    m_textSupport->installKeyHook();
    // Qt asks the filter installed last first, so this object sees a key press before filters
    // already on the view and can claim the filing shortcut.
    m_textView->installEventFilter(this);
    m_textView->setContextMenuPolicy(Qt::CustomContextMenu);
    // An image under the pointer brings its own menu; elsewhere the standard one is used, with
    // spelling items placed before its first action. value(0) gives null for a menu without
    // actions instead of reading out of range. The unique_ptr frees either menu once exec returns.
    connect(m_textView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        std::unique_ptr<QMenu> menu(m_textView->imageMenuAt(pos, m_textView));
        if (!menu) {
            menu.reset(m_textView->createStandardContextMenu(pos));
            if (KPLTextCheckingController *checking = m_textSupport->textChecking()) {
                checking->addSpellingItems(menu.get(), menu->actions().value(0),
                                           m_textView->cursorForPosition(pos).position());
            }
        }
        if (menu && !menu->isEmpty()) {
            menu->exec(m_textView->viewport()->mapToGlobal(pos));
        }
    });

    m_highlighter = m_textSupport->makeHighlighter(this);
    m_highlighter->setIsDisableIndentMarkdownTitle(true);
    m_highlighter->setMediaURL(QUrl::fromLocalFile(quickNoteDocsFolder()));
    clearTextViewHighlighterStyle();
    setupHighlighterStyle();
    m_highlighter->activate();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_textSupport->observeSelection(this);
    // Saving on close depends on this mark, since viewDidDisappear skips an unedited document.
    // m_doc is null while a released document is being replaced, so changes to the view's text in
    // that time mark nothing.
    connect(m_textView, &KPLMDTextView::textDidChange, this, [this] {
        if (m_doc) {
            m_doc->updateChangeCount(Document::ChangeDone);
        }
    });
    center.addObserver(this, MyPreferencesDidChangeNotification, prefs,
                       [this](const Notification &) { preferencesChangeNotification(); });
    center.addObserver(this, kKPLMDTextViewDidAddAttachmentNotification, [this](const Notification &n) {
        if (m_doc && n.userInfo.value(QStringLiteral("docURL")).toUrl().fileName() == m_doc->fileURL().fileName()) {
            parseAllTextHihlightNow();
            moveCaretToEndLater(200);
        }
    });

    // A detached popover may still hold unsaved words when the program quits.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { viewDidDisappear(); });

    // The note is loaded last because bindDocument uses the geometry and the highlighter. The
    // background follows, as it also colours the buttons.
    m_textView->hidePreviewContainerView();
    createDailyDocument();
    setupViewBackgroundColor();
}

// Reuses the note file found in the docs folder or makes an empty one, then opens it through the
// shared document controller, or as a document owned here when there is no controller. Returns
// false, without binding a document, if there is no folder or the file can't be made or opened. A
// blank note that is due gets its fresh id right after opening.
bool KPLQuickNoteViewController::createDailyDocument()
{
    const QString docs = quickNoteDocsFolder();
    if (docs.isEmpty()) {
        return false;
    }
    QString path = KPLQuickNoteLibrary::findNoteFile(docs);
    if (path.isEmpty()) {
        path = QDir(docs).filePath(QStringLiteral("%1.md").arg(newNoteId()));
        // NewOnly makes open fail if the file exists, so a note that appeared in the meantime is
        // not truncated. The file is closed at the end of this block, before the document reads
        // it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            qCWarning(lcQuickNoteView) << "The quick note can't be made:" << path << file.errorString();
            return false;
        }
    }
    const QUrl url = QUrl::fromLocalFile(path);
    KPLDocument *opened = nullptr;
    SharedServices *services = owners().services;
    if (KPLDocumentControllerInterface *documents = services ? services->documentController() : nullptr) {
        // `opened` is a local captured by reference and tested right below, so the callback has to
        // run before this call returns.
        documents->openDocumentWithContentsOfURL(url, false, [&opened](KPLDocument *document, bool) {
            opened = document;
        });
    } else {
        auto doc = std::make_unique<KPLDocument>();
        QString error;
        if (doc->readFromURL(url, KPLDocument::markdownTypeName(), &error)) {
            m_ownDoc = std::move(doc);
            opened = m_ownDoc.get();
        }
    }
    if (!opened) {
        return false;
    }
    // Binding comes first: setupDocCanBeRename works on m_doc.
    bindDocument(opened);
    setupDocCanBeRename();
    return true;
}

// Makes `document` the current note and shows its text. The release connection is replaced along
// with it, and the handler gets the document's pointer so that it can ignore one that is no longer
// current.
void KPLQuickNoteViewController::bindDocument(KPLDocument *document)
{
    disconnect(m_docReleased);
    m_doc = document;
    m_docReleased = connect(document, &KPLDocument::aboutToBeReleased, this,
                            [this, document] { noteDocumentReleased(document); });
    document->setIsQuickNoteDocument(true);
    if (StorageLocations *storage = owners().storage) {
        document->setLibraryURL(storage->libraryQuickNoteLibraryURL());
    }
    // The id is read back from the file name, so name and id must change together;
    // renameNoteToFreshId keeps to this.
    document->setLibraryDocumentUUID(LibraryFileNumber::fromFileName(document->fileURL().fileName()));
    m_textView->setAssignDocument(document);
    if (document->textStorage()) {
        m_textView->setTextStorage(document->textStorage());
        m_textView->setFont(m_prfs.editorFont);
        // The view's font was already this one, so setting it again reached no text: the note's
        // text takes it here, as an editor pane's does.
        document->textStorage()->setDefaultFont(m_textView->font());
        m_textView->setSelectedRange({0, 0});
        parseAllTextHihlightNow();
        m_geometry->setIsDocumentReadyToEditing(true);
    }
}

// Swaps a document that is about to go for a freshly opened one of the same note. The caret is
// read first because bindDocument sets it to the start.
void KPLQuickNoteViewController::noteDocumentReleased(KPLDocument *document)
{
    if (!document || document != m_doc) {
        return;
    }
    // The document goes once the event loop comes back, its text with it: the view must not keep
    // showing that text. What was typed is written first, then the note is read again.
    const TextRange caret = m_textView->selectedRange();
    document->saveCurrentDocument();
    disconnect(m_docReleased);
    // Cleared before reopening, so that a failure in createDailyDocument leaves null here and not
    // a pointer to the released document.
    m_doc = nullptr;
    m_textView->setAssignDocument(nullptr);
    if (!createDailyDocument()) {
        qCWarning(lcQuickNoteView) << "The quick note could not be opened again after its document was closed";
        m_geometry->setIsDocumentReadyToEditing(false);
        // An empty text owned by the view takes the place of the released one, and editing stays
        // marked as not ready.
        m_textView->setTextStorage(new QTextDocument(m_textView));
        return;
    }
    const int length = int(m_textView->string().size());
    // The text read back may be shorter than what was shown: a caret at 120 in a text of 100
    // characters lands at 100. A selection shrinks to its start.
    m_textView->setSelectedRange({std::min(caret.location, length), 0});
}

// With type 1, three days, a note made on the 10th at 15:00 becomes due just after midnight at the
// start of the 13th; the hour it was made doesn't count.
bool KPLQuickNoteViewController::checkIsNewNoteWithArtIID(qint64 id) const
{
    return KPLQuickNoteLibrary::isDue(id, MyPreferences::sharedInstance()->dailyQuickNoteNewNoteType(), now());
}

// Both conditions are needed. A due note that still holds text keeps its id, so that the text is
// filed into the article of the period it was written in; saveTheNoteToLib renames it afterwards.
void KPLQuickNoteViewController::setupDocCanBeRename()
{
    if (!m_doc) {
        return;
    }
    const qint64 id = LibraryFileNumber::fromFileName(m_doc->fileURL().fileName());
    if (checkIsNewNoteWithArtIID(id) && m_doc->documentPureMarkdownString().trimmed().isEmpty()) {
        renameNoteToFreshId();
    }
}

// Moves the note file to a new number within its folder. The present file still exists while
// newNoteId searches, so the current id can't come back. The document's id follows once the move
// has succeeded; otherwise both stay as they were. `moved` is read right after the call, so the
// completion has to run before moveToURL returns.
bool KPLQuickNoteViewController::renameNoteToFreshId()
{
    if (!m_doc || !m_doc->fileURL().isLocalFile()) {
        return false;
    }
    const qint64 id = newNoteId();
    const QString folder = QFileInfo(m_doc->fileURL().toLocalFile()).absolutePath();
    bool moved = false;
    m_doc->moveToURL(QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("%1.md").arg(id))),
                     [&moved](bool ok, const QString &error) {
                         moved = ok;
                         if (!ok) {
                             qCWarning(lcQuickNoteView) << "The quick note keeps its id:" << error;
                         }
                     });
    if (moved) {
        m_doc->setLibraryDocumentUUID(id);
    }
    return moved;
}

// ---- Filing ----

void KPLQuickNoteViewController::saveTheQuickNoteAction(QObject *sender)
{
    // Whether the main library is usable is settled before the popover is toggled; the choice
    // between filing and the error message rests on it. `sender` is null when the command comes
    // from the keyboard.
    const AppOwners owners = this->owners();
    const bool valid = owners.libraries && LibraryRegistry::isLibraryFolder(owners.libraries->libraryModeMainURL());
    if (KPLQuickNoteStatusItem *quickNote = owners.services ? owners.services->quickNote() : nullptr) {
        quickNote->toggleQuickNotePopverAction(sender);
    }
    // The controller may be gone when the delay ends, so the timer holds a guarded pointer and
    // then does nothing.
    QPointer<KPLQuickNoteViewController> self(this);
    if (valid) {
        Dispatch::mainAfter(kFilingDelayMs, [self] {
            if (self) {
                self->saveTheNoteToLib();
            }
        });
        return;
    }
    QPointer<QObject> from(sender);
    // This path captures the delegate and not the controller, so the message doesn't depend on the
    // controller's lifetime. Preferences open after 600 ms and the alert follows 500 ms later,
    // about 1.1 s in all; its parent is whichever window is active by then.
    const AppDelegatePointer delegate(appDelegate());
    Dispatch::mainAfter(600, [delegate] {
        if (SharedWindows *windows = delegate.owners().windows) {
            // The Library & Backup pane.
            windows->openPreferencesPane(3);
        }
        Dispatch::mainAfter(500, [delegate] {
            if (SharedServices *services = delegate.owners().services) {
                services->alertPresenter()->showAlertWithTitle(
                    KPLLocalizedString(QStringLiteral("Error:")),
                    KPLLocalizedString(QStringLiteral("You Library has some problem, please fix it for use Quick Note.")),
                    QApplication::activeWindow(), {});
            }
        });
    });
}

// Saves the note, files its text, and empties it if that worked. On failure it returns before the
// text is touched, so the words are not lost and filing can be tried again.
KPLQuickNoteLibrary::Result KPLQuickNoteViewController::saveTheNoteToLib()
{
    KPLQuickNoteLibrary::Result result;
    AppDelegate *app = appDelegate();
    LibraryRegistry *libraries = owners().libraries;
    if (!m_doc || !libraries) {
        result.error = QStringLiteral("there is no quick note");
        return result;
    }
    m_doc->saveDocument(Document::SaveCompletion());
    const qint64 id = LibraryFileNumber::fromFileName(m_doc->fileURL().fileName());
    // Taken from the id the note has now, but acted on at the end. With a one-day period, a note
    // from Monday filed on Tuesday goes into Monday's article, and what is typed afterwards gets a
    // new id.
    const bool due = checkIsNewNoteWithArtIID(id);

    KPLQuickNoteLibrary::Filing filing;
    filing.noteId = id;
    filing.noteText = m_doc->documentPureMarkdownString();
    filing.quickNoteDocs = quickNoteDocsFolder();
    filing.mainLibrary = localPath(libraries->libraryModeMainURL());
    filing.categoryId = MyPreferences::sharedInstance()->dailyQuickNoteStoreCatUUID();
    filing.now = now();
    filing.app = app;
    result = KPLQuickNoteLibrary::fileNote(filing);
    if (!result.ok) {
        // The note keeps its text, its id and its images.
        qCWarning(lcQuickNoteView) << "The quick note was not filed:" << result.error;
        showFilingError(result.error);
        return result;
    }
    QTextDocument *storage = m_doc->textStorage();
    {
        // Removing the text through a cursor keeps the undo history, which setPlainText would
        // clear, and the edit block makes it a single step. The inner scope ends the cursor before
        // the document is saved.
        QTextCursor cursor(storage);
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.endEditBlock();
    }
    // The emptied text has to reach the disk as well. With the old text still in the file, a later
    // opening would show words already filed, and the next filing would store them twice.
    m_doc->updateChangeCount(Document::ChangeDone);
    m_doc->saveDocument(Document::SaveCompletion());
    parseAllTextHihlightNow();
    m_textView->setSelectedRange({0, 0});
    if (due) {
        renameNoteToFreshId();
    }
    return result;
}

// Without services there is no alert; the caller has already logged the error.
void KPLQuickNoteViewController::showFilingError(const QString &message)
{
    SharedServices *services = owners().services;
    if (!services) {
        return;
    }
    const QString text =
        KPLLocalizedString(QStringLiteral("The quick note was not filed, it keeps its text: %1")).arg(message);
    services->alertPresenter()->showErrorAlertWithMessage(text, QApplication::activeWindow());
}

void KPLQuickNoteViewController::showAllWindowAction(QObject *sender)
{
    SharedServices *services = owners().services;
    if (KPLQuickNoteStatusItem *quickNote = services ? services->quickNote() : nullptr) {
        quickNote->toggleQuickNotePopverAction(sender);
        quickNote->quickNoteShowAllWindowAction(sender);
    }
}

// ---- Popover events ----

void KPLQuickNoteViewController::viewDidAppear()
{
    // The caret goes to the end on the first showing, since bindDocument left it at the start.
    // Later showings leave it where it was.
    m_textView->setFocus();
    if (!m_isFirstFocusEditor) {
        m_isFirstFocusEditor = true;
        const int length = int(m_textView->string().size());
        m_textView->setSelectedRange({length, 0});
        m_textView->scrollRangeToVisible({length, 0});
    }
    m_geometry->highlightCurrentLine();
}

// Also connected to the application's aboutToQuit, so it can run without the popover having
// closed. An unedited note is not written again.
void KPLQuickNoteViewController::viewDidDisappear()
{
    if (m_doc && m_doc->isDocumentEdited()) {
        m_doc->saveDocument(Document::SaveCompletion());
    }
}

// The length is measured when the timer fires and not at the call, so text inserted during the
// delay is counted.
void KPLQuickNoteViewController::moveCaretToEndLater(int milliseconds)
{
    QPointer<KPLQuickNoteViewController> self(this);
    Dispatch::mainAfter(milliseconds, [self] {
        if (self && self->m_textView) {
            const int length = int(self->m_textView->string().size());
            self->m_textView->setSelectedRange({length, 0});
            self->m_textView->scrollRangeToVisible({length, 0});
        }
    });
}

// Dropped data goes to the end of the note, wherever the pointer was. The caret is moved once more
// after 100 ms, to end up behind what the drop inserted.
void KPLQuickNoteViewController::performDragWithDraggingInfo(const QMimeData *data)
{
    if (!data || !m_textView) {
        return;
    }
    const int length = int(m_textView->string().size());
    m_textView->setSelectedRange({length, 0});
    m_textView->performDragWithDraggingInfo(data, length);
    moveCaretToEndLater(100);
}

bool KPLQuickNoteViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textView && event->type() == QEvent::KeyPress
        && isLineBreakKey(static_cast<QKeyEvent *>(event))) {
        // The quick note's own command: a line break files the note.
        saveTheQuickNoteAction(nullptr);
        // Consuming the event keeps the line break out of the text about to be filed.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Highlighting and looks ----

void KPLQuickNoteViewController::parseAllTextHihlightNow()
{
    // The text support gets this method as a callback before m_highlighter is assigned, so an
    // early call must do nothing.
    if (!m_textView || !m_highlighter) {
        return;
    }
    m_textSupport->highlightText(m_textView->string().size());
}

void KPLQuickNoteViewController::checkIsShowMathChartPreview()
{
    // This is a callback passed to the support object's own constructor, so the pointer may still
    // be empty when it is called.
    if (m_textSupport) {
        m_textSupport->checkIsShowMathChartPreview(0);
    }
}

void KPLQuickNoteViewController::clearTextViewHighlighterStyle()
{
    m_textSupport->clearTextViewHighlighterStyle();
}

// Without a name, the theme is chosen by dark mode from the names cached in m_prfs, so a caller
// that reacts to a changed setting has to update the cache first.
void KPLQuickNoteViewController::setupHighlighterStyle(const QString &name)
{
    QString theme = name;
    if (theme.isEmpty()) {
        theme = MyPreferences::sharedInstance()->isDarkThemes() ? m_prfs.darkEditorThemeName : m_prfs.editorThemeName;
    }
    // Style errors are the editor pane's to report; the quick note ignores them.
    m_textSupport->applyTheme(theme, owners().storage, [](const QStringList &) {});
}

// A theme without a visible background leaves the present colours alone. A plain QWidget paints
// its palette's Window colour only with autoFillBackground on. tint.name() has the form #rrggbb,
// so the button text colour carries no alpha.
void KPLQuickNoteViewController::setupViewBackgroundColor()
{
    const QColor background = m_textView->backgroundColor();
    if (!background.isValid() || background.alpha() == 0) {
        return;
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
    setAutoFillBackground(true);
    const QColor tint = KPLUtilities::currentLineBackgroundColorByColor(background, 0.25);
    const QString style = QStringLiteral("QPushButton { color: %1; }").arg(tint.name());
    m_saveQuickNoteButton->setStyleSheet(style);
    m_showAllWinButton->setStyleSheet(style);
}

void KPLQuickNoteViewController::preferencesChangeNotification()
{
    // Each block compares a preference with the value last applied, so an unrelated change doesn't
    // restyle the text. The theme blocks store the new value before restyling.
    MyPreferences *p = MyPreferences::sharedInstance();
    const QFont font = KPLEditorTextSupport::currentEditorFont();
    if (font != m_prfs.editorFont) {
        m_textSupport->applyEditorFont(font);
        m_textView->setDefaultParagraphStyle(m_geometry->makeTextViewDefaultPraragraphStyle());
        setupHighlighterStyle();
        parseAllTextHihlightNow();
        m_geometry->highlightCurrentLine();
    }
    m_textSupport->applySettingsChanges();
    if (p->editorThemeName() != m_prfs.editorThemeName) {
        m_prfs.editorThemeName = p->editorThemeName();
        setupHighlighterStyle(m_prfs.editorThemeName);
        parseAllTextHihlightNow();
        setupViewBackgroundColor();
    }
    if (p->editorDarkThemeName() != m_prfs.darkEditorThemeName) {
        m_prfs.darkEditorThemeName = p->editorDarkThemeName();
        setupHighlighterStyle(m_prfs.darkEditorThemeName);
        parseAllTextHihlightNow();
        setupViewBackgroundColor();
    }
    // Comes after the theme names: if the mode and a name change together, both cached names are
    // current here and the theme of the new mode is the one that stays.
    if (p->isDarkThemes() != m_prfs.isDarkMode) {
        m_prfs.isDarkMode = p->isDarkThemes();
        setupHighlighterStyle(m_prfs.isDarkMode ? m_prfs.darkEditorThemeName : m_prfs.editorThemeName);
        parseAllTextHihlightNow();
        setupViewBackgroundColor();
    }
}
